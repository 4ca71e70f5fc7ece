/*
 * Builds menus, actions, image lists, tool bars and status bars in code on a test form, drives
 * them with injected mouse and key input and checks what ran. The fixture supplies one action and
 * a log that click and execute handlers append to, so the order and number of entries show which
 * handlers fired. A test that opens a menu hands WithSteps a function that opens it and a list of
 * steps that inspect or drive it while it is open. Steps copy what they see into locals, because
 * the menu windows are gone by the time the expectations run.
 */
#include "platform/gui/ActnList.h"
#include "platform/gui/Bars.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"

namespace {

// Checks each row in three directions: key and modifiers to text, text to shortcut, and shortcut
// back to key and modifiers. The row with two modifiers also pins their order in the text, Shift
// before Ctrl.
TEST(ShortCuts, TextAndKeysRoundTrip) {
    struct Case {
        uint16_t key;
        TShiftState shift;
        const char* text;
    } cases[] = {
        {'P', {ssCtrl}, "Ctrl+P"},
        {VK_NEXT, {ssCtrl}, "Ctrl+PgDn"},
        {VK_HOME, {ssCtrl}, "Ctrl+Home"},
        {VK_END, {ssShift, ssCtrl}, "Shift+Ctrl+End"},
        {VK_F5, {}, "F5"},
        {VK_DELETE, {ssAlt}, "Alt+Del"},
    };
    for (const Case& c : cases) {
        TShortCut s = ShortCut(c.key, c.shift);
        EXPECT_EQ(ShortCutToText(s), c.text);
        EXPECT_EQ(TextToShortCut(c.text), s) << c.text;
        // Filled in by ShortCutToKey through reference parameters, so neither needs a starting
        // value.
        uint16_t key;
        TShiftState shift;
        ShortCutToKey(s, key, shift);
        EXPECT_EQ(key, c.key);
        EXPECT_TRUE(shift == c.shift) << c.text;
    }
    // Parsing ignores case, so "ctrl+g" gives the same value as 'G' with ssCtrl. A valid modifier
    // does not rescue an unknown key name: "Ctrl+Banana" gives 0 as a whole, not a shortcut made
    // of Ctrl alone.
    EXPECT_EQ(TextToShortCut("ctrl+g"), ShortCut('G', {ssCtrl}));
    EXPECT_EQ(TextToShortCut("Ctrl+Banana"), 0);
    EXPECT_EQ(TextToShortCut(""), 0);
    EXPECT_EQ(ShortCutToText(0), "");
}

// Gives each test a Print action with a caption, a hint, Ctrl+P and a handler that logs "print". A
// test that wants Ctrl+P for something else has to move the action to another shortcut first.
class MenusTest : public WidgetsTest {
protected:
    MenusTest() {
        Actions = new TActionList(Form);
        Print = new TAction(Form);
        Print->SetActionList(Actions);
        Print->SetCaption("&Print");
        Print->SetHint("Print report");
        Print->SetShortCut(ShortCut('P', {ssCtrl}));
        Print->SetOnExecute([this](TObject*) { Ran.push_back("print"); });
    }
    // Appends a new item to parent and returns it, so the caller can go on setting it up. Without
    // a log text the item gets no click handler, which suits separators, parents of sub-menus and
    // items that take an action. The handler keeps the pointer, not a copy of the text, so log
    // must outlive the item; string literals do.
    TMenuItem* AddItem(TMenuItem* parent, const char* caption, const char* log = nullptr) {
        auto* item = new TMenuItem(Form);
        item->SetCaption(caption);
        if (log) item->SetOnClick([this, log](TObject*) { Ran.push_back(log); });
        parent->Add(item);
        return item;
    }
    TActionList* Actions;
    // Created with the form as owner. One test deletes it early and must not use this pointer
    // afterwards.
    TAction* Print;
    // One entry per handler run, in the order they ran. Tests that check several cases clear it
    // between them.
    std::vector<std::string> Ran;
};

TEST_F(MenusTest, ActionsDriveTheirMenuItemsControlsAndShortCuts) {
    auto* menu = new TMainMenu(Form);
    TMenuItem* file = AddItem(menu->GetItems(), "&File");
    TMenuItem* printItem = AddItem(file, "");
    // The item takes its caption and shortcut from the action through this link, as the
    // expectations below show; the test sets neither on the item.
    printItem->SetAction(Print);
    auto* button = new TButton(Form);
    button->SetParent(Form);
    SetControlAction(button, Print);
    EXPECT_EQ(printItem->GetCaption(), "&Print");
    EXPECT_EQ(printItem->GetShortCut(), ShortCut('P', {ssCtrl}));
    EXPECT_EQ(button->GetCaption(), "&Print");
    EXPECT_EQ(button->GetHint(), "Print report");

    // IsFormShortCut runs what it finds as well as reporting it, so this call accounts for the
    // first of the three "print" entries below; the item and the button add the other two.
    EXPECT_TRUE(IsFormShortCut(Form, ShortCut('P', {ssCtrl})));
    printItem->Click();
    button->Click();
    EXPECT_EQ(Ran, (std::vector<std::string>{"print", "print", "print"}));

    // A disabled action disables its clients and ignores its shortcut.
    Print->SetEnabled(false);
    EXPECT_FALSE(printItem->GetEnabled());
    EXPECT_FALSE(button->GetEnabled());
    // Ctrl+P is still assigned but its action is disabled, and Ctrl+Q belongs to nothing. Both
    // give false, and the log stays at three entries.
    EXPECT_FALSE(IsFormShortCut(Form, ShortCut('P', {ssCtrl})));
    EXPECT_FALSE(IsFormShortCut(Form, ShortCut('Q', {ssCtrl})));
    EXPECT_EQ(Ran.size(), 3u);

    // OnUpdate decides the state before a shortcut runs.
    Print->SetOnUpdate([this](TObject*) { Print->SetEnabled(true); });
    // The action is still disabled from the step above, so a true result means that the update
    // handler ran and enabled it before the decision was made. The log grows from 3 to 4.
    EXPECT_TRUE(IsFormShortCut(Form, ShortCut('P', {ssCtrl})));
    EXPECT_EQ(Ran.size(), 4u);

    // An action freed first leaves its clients unlinked.
    delete Print;
    // Both clients report no action now, and clicking them logs nothing, so the count stays at 4.
    // Print dangles from here on and must not be touched.
    EXPECT_EQ(printItem->GetAction(), nullptr);
    EXPECT_EQ(GetControlAction(button), nullptr);
    printItem->Click();
    button->Click();
    EXPECT_EQ(Ran.size(), 4u);
}

// Takes one popup menu through the mouse, the keyboard, a press outside it and a right click on a
// control. The log is carried from the mouse part into the keyboard part, then cleared.
TEST_F(MenusTest, PopupMenuBuiltAtRunTimeOpensSubMenusAndRunsTheClickedItem) {
    auto* popup = new TPopupMenu(Form);
    AddItem(popup->GetItems(), "Zoom &In", "in");
    AddItem(popup->GetItems(), "-");
    TMenuItem* more = AddItem(popup->GetItems(), "&More");
    TMenuItem* wide = AddItem(more, "Fit to Page &Width", "width");
    TMenuItem* disabled = AddItem(popup->GetItems(), "Disabled", "disabled");
    // The item keeps its click handler, so a missing "disabled" entry in the log shows that the
    // click was refused.
    disabled->SetEnabled(false);
    ShowForm();
    int popups = 0;
    popup->SetOnPopup([&](TObject*) { ++popups; });
    size_t openAfterDisabled = 0, openAfterMore = 0;
    int32_t left = 0;
    // The outermost menu comes first in the list and its sub-menu second. Both lambdas look the
    // window up again on each call, since it exists only while its menu is open.
    auto top = [] { return OpenMenuWindows().at(0); };
    auto sub = [] { return OpenMenuWindows().at(1); };
    WithSteps(
        [&] {
            // The window counts are read in steps of their own, after the step that clicks, so
            // that the click has taken effect before the count is taken.
            popup->Popup(200, 200);
            return 0;
        },
        {[&] { left = top()->GetLeft(); }, [&] { InjectClick(Inside(top(), MenuItemRect(top(), disabled))); },
         [&] { openAfterDisabled = OpenMenuWindows().size(); },
         [&] { InjectClick(Inside(top(), MenuItemRect(top(), more))); },
         [&] { openAfterMore = OpenMenuWindows().size(); },
         [&] { InjectClick(Inside(sub(), MenuItemRect(sub(), wide))); }});
    // Opening the sub-menu does not fire OnPopup again: one call to Popup counts once, though two
    // windows were open.
    EXPECT_EQ(popups, 1);
    // The x passed to Popup becomes the left edge of the menu.
    EXPECT_EQ(left, 200);
    EXPECT_EQ(openAfterDisabled, 1u);  // a disabled item does nothing
    EXPECT_EQ(openAfterMore, 2u);
    EXPECT_TRUE(OpenMenuWindows().empty());
    EXPECT_EQ(Ran, std::vector<std::string>{"width"});

    // Down skips the separator and the disabled item; Right opens the sub-menu, Enter runs;
    // Escape closes a level.
    WithSteps(
        [&] {
            // The first Down lands on Zoom In and the second passes the separator to More. Right
            // opens the sub-menu and Escape goes back to More, so the first Enter opens the
            // sub-menu again instead of running anything. Down has only one item to land on there,
            // and the second Enter runs it.
            popup->Popup(200, 200);
            return 0;
        },
        {[] { InjectKeyPress(VK_DOWN); }, [] { InjectKeyPress(VK_DOWN); }, [] { InjectKeyPress(VK_RIGHT); },
         [] { InjectKeyPress(VK_ESCAPE, 0x1B); }, [] { InjectKeyPress(VK_RETURN, '\r'); },
         [] { InjectKeyPress(VK_DOWN); }, [] { InjectKeyPress(VK_RETURN, '\r'); }});
    EXPECT_EQ(Ran, (std::vector<std::string>{"width", "width"}));
    // Emptied here so that the last check of this test covers both the press outside and the right
    // click.
    Ran.clear();

    // A press outside closes the menu without running anything; a right click on a control
    // with the menu opens it there.
    WithSteps(
        [&] {
            popup->Popup(200, 200);
            return 0;
        },
        {[] {
            // Well away from the menu, whose left edge is at 200.
            InjectClick(TPoint{20, 700});
        }});
    EXPECT_TRUE(OpenMenuWindows().empty());
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(10, 10, 100, 50);
    SetPopupMenu(panel, popup);
    // The point lies inside the 100 by 50 panel. It is kept in screen coordinates because both the
    // injected click and the left edge of the menu window are measured on the screen.
    TPoint at = panel->ClientToScreen(TPoint{20, 20});
    WithSteps(
        [&] {
            InjectClick(at, ibRight);
            // The injected click is handled while messages are pumped, and the menu opens from
            // there, so the steps have a menu to look at and close.
            Pump();
            return 0;
        },
        {[&] { left = top()->GetLeft(); }, [] { CloseMenus(); }});
    // The component the menu was opened for can still be read after the menu has closed.
    EXPECT_EQ(popup->GetPopupComponent(), panel);
    EXPECT_EQ(left, at.X);
    EXPECT_TRUE(OpenMenuWindows().empty());
    EXPECT_TRUE(Ran.empty());
}

TEST_F(MenusTest, MainMenuBarOpensItsItemsAndRadioItemsStayExclusive) {
    auto* menu = new TMainMenu(Form);
    TMenuItem* page = AddItem(menu->GetItems(), "&Page");
    TMenuItem* first = AddItem(page, "&First", "first");
    TMenuItem* zoom = AddItem(menu->GetItems(), "&Zoom");
    TMenuItem* fit = AddItem(zoom, "Fit to &Page");
    TMenuItem* width = AddItem(zoom, "Fit to Page &Width");
    // With AutoCheck and a shared group index, clicking one of these items checks it and unchecks
    // the other.
    for (TMenuItem* i : {fit, width}) {
        i->SetRadioItem(true);
        i->SetAutoCheck(true);
        i->SetGroupIndex(1);
    }
    // Loaded is normally called by the streaming system after a form has been read. These items
    // are added by hand, so the test calls it itself once the last one is in.
    menu->Loaded();
    ShowForm();
    TCustomControl* bar = menu->GetBar();
    // The bar is dereferenced right below, so the test has to stop here if there is none.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetTop(), 0);
    EXPECT_EQ(bar->GetWidth(), Form->GetClientWidth());
    auto top = [] { return OpenMenuWindows().at(0); };
    size_t opened = 0;
    WithSteps(
        [&] {
            InjectClick(Inside(bar, MenuItemRect(bar, page)));
            Pump();
            return 0;
        },
        {[&] { opened = OpenMenuWindows().size(); }, [&] { InjectClick(Inside(top(), MenuItemRect(top(), first))); }});
    EXPECT_EQ(opened, 1u);
    EXPECT_EQ(Ran, std::vector<std::string>{"first"});
    // Fit is clicked first so that it has a check to lose when width is clicked.
    fit->Click();
    width->Click();
    EXPECT_FALSE(fit->GetChecked());
    EXPECT_TRUE(width->GetChecked());
    // Keys steer an open menu; items removed while it shows close it.
    WithSteps(
        [&] {
            // A menu opened with the mouse has no item highlighted yet, so the first Down lands on
            // fit. Width holds the check at this point, so finding fit checked shows that Enter
            // ran the item.
            InjectClick(Inside(bar, MenuItemRect(bar, zoom)));
            Pump();
            return 0;
        },
        {[] { InjectKeyPress(VK_DOWN); }, [] { InjectKeyPress(VK_RETURN, '\r'); }});
    EXPECT_TRUE(fit->GetChecked());
    WithSteps(
        [&] {
            InjectClick(Inside(bar, MenuItemRect(bar, zoom)));
            Pump();
            return 0;
        },
        {[&] { opened = OpenMenuWindows().size(); },
         [&] {
             // Takes the items away while their menu is on the screen; the step before has already
             // recorded that it was open. Zoom must not be used after this step.
             zoom->Clear();
             delete zoom;
         }});
    EXPECT_EQ(opened, 1u);
    EXPECT_TRUE(OpenMenuWindows().empty());
}

// A key that closes the menus is theirs whole: its character never reaches the form below them, where Escape may
// close the form, nor a dialog the chosen item opens, where Enter presses the default button.
TEST_F(MenusTest, TheCharacterOfAKeyThatClosesTheMenusStaysWithTheMenus) {
    auto* menu = new TMainMenu(Form);
    TMenuItem* file = AddItem(menu->GetItems(), "&File");
    AddItem(file, "&Print", "print");
    menu->Loaded();
    std::string typed;
    // Key preview gives the form the characters first, so any character that slips past the menus
    // ends up in typed.
    Form->SetKeyPreview(true);
    Form->SetOnKeyPress([&](TObject*, char& key) { typed += key; });
    ShowForm();
    TCustomControl* bar = menu->GetBar();
    const struct {
        uint16_t Key;
        char Char;
        // The expected log of the case; the bare Ran in the loop is the log of the fixture.
        std::vector<std::string> Ran;
    } cases[] = {{VK_ESCAPE, 0x1B, {}}, {VK_RETURN, '\r', {"print"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        Ran.clear();
        typed.clear();
        WithSteps(
            [&] {
                InjectClick(Inside(bar, MenuItemRect(bar, file)));
                Pump();
                return 0;
            },
            {[] { InjectKeyPress(VK_DOWN); }, [&] { InjectKeyPress(c.Key, uint8_t(c.Char)); }});
        // A leftover character would still be waiting in the queue, so it is emptied before typed
        // is checked.
        Pump();
        EXPECT_TRUE(OpenMenuWindows().empty());
        EXPECT_EQ(Ran, c.Ran);
        EXPECT_EQ(typed, "");
        // The next key is the form's again.
        InjectKeyPress('A', 'a');
        Pump();
        // Also shows that the form's handler works, without which the empty result above would
        // prove nothing.
        EXPECT_EQ(typed, "a");
    }
}

// The bar's menus work from the keyboard as desktop menus do: Alt with an underlined letter or F10 opens a menu with
// its first item highlighted, Left and Right go round the bar, Up and Down move, a letter or Enter runs an item,
// Right or a letter opens a sub-menu, Escape and F10 close. The control with the focus sees none of it.
TEST_F(MenusTest, TheBarsMenusOpenAndRunFromTheKeyboard) {
    auto* menu = new TMainMenu(Form);
    TMenuItem* file = AddItem(menu->GetItems(), "&File");
    AddItem(file, "&Print", "print");
    AddItem(file, "-");
    AddItem(file, "E&xit", "exit");
    TMenuItem* page = AddItem(menu->GetItems(), "&Page");
    AddItem(page, "&First", "first");
    AddItem(page, "&Last", "last");
    // Stands between Page and Zoom, so Right from Page has to pass over it.
    AddItem(menu->GetItems(), "&Help")->SetEnabled(false);
    TMenuItem* zoom = AddItem(menu->GetItems(), "&Zoom");
    AddItem(zoom, "Zoom &In", "in");
    AddItem(zoom, "Zoom &Out", "out");
    TMenuItem* fit = AddItem(zoom, "&Fit");
    AddItem(fit, "Fit to &Page", "page");
    AddItem(fit, "Fit to Page &Width", "width");
    menu->Loaded();
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 40, 150, 21);
    std::string typed;
    edit->SetOnKeyPress([&](TObject*, char& ch) { typed += ch; });
    ShowForm();
    // The cases below expect the edit to stay empty, which means something only if it has the
    // focus and would otherwise receive the keys.
    ASSERT_TRUE(edit->Focused());

    using TKeys = std::function<void()>;
    // Takes an upper-case letter, which doubles as the key code, and sends the lower-case
    // character with it: 'Z' - 'A' + 'a' is 'z'. Alt is held down around the key press.
    auto alt = [](char letter) -> TKeys {
        return [letter] {
            InjectKey(VK_MENU, true);
            InjectKeyPress(uint16_t(letter), uint8_t(letter - 'A' + 'a'));
            InjectKey(VK_MENU, false);
        };
    };
    // A character of 0 is for keys that type nothing, such as the arrows and F10.
    auto key = [](uint16_t vk, uint8_t ch = 0) -> TKeys { return [vk, ch] { InjectKeyPress(vk, ch); }; };
    const TKeys f10 = key(VK_F10), enter = key(VK_RETURN, '\r'), escape = key(VK_ESCAPE, 0x1B);
    const TKeys up = key(VK_UP), down = key(VK_DOWN), left = key(VK_LEFT), right = key(VK_RIGHT);
    // A menu opened from the keyboard starts on its first item, and the cases count from there.
    // Alt+F, Up goes round from Print to Exit. Alt+F, Left goes round the bar to Zoom and starts
    // on Zoom In, so Down then reaches Zoom Out.
    const struct {
        const char* Name;
        std::vector<TKeys> Keys;  // the first opens a menu; the others are typed while menus show
        std::vector<std::string> Ran;
    } cases[] = {
        {"Alt+Z runs the first item with Enter", {alt('Z'), enter}, {"in"}},
        {"Alt+P and Down", {alt('P'), down, enter}, {"last"}},
        {"Up goes round and skips the separator", {alt('F'), up, enter}, {"exit"}},
        {"F10 opens the first menu", {f10, enter}, {"print"}},
        {"Right passes the disabled menu", {alt('P'), right, enter}, {"in"}},
        {"Right on the last menu goes round", {alt('Z'), right, enter}, {"print"}},
        {"Left on the first menu goes round", {alt('F'), left, down, enter}, {"out"}},
        {"a letter runs its item", {alt('Z'), key('O', 'o')}, {"out"}},
        {"Right opens a sub-menu, Left closes it", {alt('Z'), key('F', 'f'), left, right, down, enter}, {"width"}},
        {"Enter opens a sub-menu", {alt('Z'), up, enter, key('W', 'w')}, {"width"}},
        {"Escape closes", {alt('Z'), escape}, {}},
        {"F10 closes", {alt('Z'), f10}, {}},
        {"a letter of no item does nothing", {alt('Z'), key('Q', 'q'), escape}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Ran.clear();
        typed.clear();
        size_t opened = 0;
        // Records the number of open menus before any other key is sent, so a case whose first key
        // opens nothing fails on the count.
        std::vector<std::function<void()>> steps{[&] { opened = OpenMenuWindows().size(); }};
        // The first key is left out because the opening function below sends it.
        steps.insert(steps.end(), c.Keys.begin() + 1, c.Keys.end());
        WithSteps(
            [&] {
                c.Keys[0]();
                Pump();
                return 0;
            },
            steps);
        Pump();
        EXPECT_EQ(opened, 1u);
        EXPECT_EQ(Ran, c.Ran);
        EXPECT_TRUE(OpenMenuWindows().empty());
        // Checked along with the text of the edit, since a character can reach the handler without
        // changing the text.
        EXPECT_EQ(typed, "");
        EXPECT_EQ(edit->GetText(), "");
        // The keys released while the menus showed are up for the handlers after them.
        EXPECT_GE(GetKeyState(VK_MENU), 0);
    }
    // Alt with a letter no menu has opens none, and the edit has the keys again once the menus closed.
    alt('Q')();
    Pump();
    EXPECT_TRUE(OpenMenuWindows().empty());
    InjectKeyPress('A', 'a');
    Pump();
    EXPECT_EQ(edit->GetText(), "a");
}

// Follows each key from the menu and the action through the form's key preview to the edit, and
// checks who saw it and in what order.
TEST_F(MenusTest, ShortCutsRunBeforeTheFocusedControlSeesTheKey) {
    auto* menu = new TMainMenu(Form);
    TMenuItem* file = AddItem(menu->GetItems(), "&File");
    AddItem(file, "&Print", "menu print")->SetShortCut(ShortCut('P', {ssCtrl}));
    TMenuItem* open = AddItem(file, "&Open", "open");
    open->SetShortCut(ShortCut('O', {ssCtrl}));
    open->SetEnabled(false);
    // Moves the action off the Ctrl+P it got from the fixture, so that only the menu item answers
    // to that key.
    Print->SetShortCut(ShortCut(VK_F5, {}));
    menu->Loaded();
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 40, 150, 21);
    std::vector<std::string> seen;
    edit->SetOnKeyDown([&](TObject*, uint16_t& key, TShiftState) {
        // Holding Ctrl down sends a key of its own, which would clutter the log on each chord.
        if (key != VK_CONTROL) seen.push_back("edit key " + std::to_string(key));
    });
    edit->SetOnKeyPress([&](TObject*, char& ch) { seen.push_back("edit char " + std::to_string(ch)); });
    Form->SetKeyPreview(true);
    Form->SetOnKeyDown([&](TObject*, uint16_t& key, TShiftState) {
        if (key != VK_CONTROL) seen.push_back("form key " + std::to_string(key));
    });
    ShowForm();
    ASSERT_TRUE(edit->Focused());
    // Ctrl with a letter types a control character, the letter's place in the alphabet: 'P' - 'A'
    // + 1 is 16, and 'O' gives 15.
    auto ctrl = [this](char letter) {
        InjectKey(VK_CONTROL, true);
        InjectKeyPress(static_cast<uint16_t>(letter), static_cast<uint8_t>(letter - 'A' + 1));
        InjectKey(VK_CONTROL, false);
        Pump();
    };

    // The menu item takes Ctrl+P: neither the key preview nor the edit sees the key or its
    // character.
    ctrl('P');
    EXPECT_EQ(Ran, std::vector<std::string>{"menu print"});
    EXPECT_TRUE(seen.empty());
    // An action's shortcut runs the same way.
    InjectKeyPress(VK_F5);
    Pump();
    EXPECT_EQ(Ran, (std::vector<std::string>{"menu print", "print"}));
    EXPECT_TRUE(seen.empty());
    // A disabled item leaves its key to the form and the control; plain keys type.
    ctrl('O');
    InjectKeyPress('P', 'p');
    Pump();
    EXPECT_EQ(Ran.size(), 2u);
    // Key preview puts the form ahead of the edit for each key. 79 and 80 are the key codes of O
    // and P, 15 is the character of Ctrl+O and 112 is 'p'. The form has no OnKeyPress handler, so
    // characters show up for the edit alone.
    EXPECT_EQ(seen, (std::vector<std::string>{"form key 79", "edit key 79", "edit char 15", "form key 80",
                                              "edit key 80", "edit char 112"}));
    // Character 15 reached the handler of the edit but put nothing into its text.
    EXPECT_EQ(edit->GetText(), "p");
}

TEST_F(MenusTest, ImageListCutsMasksAndDrawsImages) {
    // Two cells of 16 by 16, each with an 8 by 8 square that starts 4 pixels in: red in the first,
    // blue in the second. The fuchsia around them is the mask colour.
    TBitmap strip(32, 16);
    strip.GetCanvas()->FillSolid(TRect{0, 0, 32, 16}, clFuchsia);
    strip.GetCanvas()->FillSolid(TRect{4, 4, 12, 12}, clRed);
    strip.GetCanvas()->FillSolid(TRect{20, 4, 28, 12}, clBlue);
    // Lives on the stack, so it is given no owner that would delete it as well.
    TImageList images(nullptr);
    // Returns the index of the first image added. The 32-pixel strip is cut into two images, since
    // a new list holds images 16 pixels wide.
    EXPECT_EQ(images.AddMasked(&strip, clFuchsia), 0);
    EXPECT_EQ(images.GetCount(), 2);
    TBitmap target(40, 20);
    target.GetCanvas()->FillSolid(TRect{0, 0, 40, 20}, clLime);
    images.Draw(target.GetCanvas(), 2, 2, 1);
    // The last argument draws the image as disabled.
    images.Draw(target.GetCanvas(), 20, 2, 0, false);
    images.Draw(target.GetCanvas(), 0, 0, 7);  // out of range: nothing
    // Image 1 was drawn at (2, 2), so this is pixel (8, 8) of its cell, inside the blue square.
    // The next check reads pixel (1, 1), which is masked and leaves the lime background.
    EXPECT_EQ(target.GetCanvas()->GetPixel(2 + 8, 2 + 8), clBlue);
    EXPECT_EQ(target.GetCanvas()->GetPixel(2 + 1, 2 + 1), clLime);  // masked pixel
    // GetPixel returns a plain RGB value, so the system colour has to be converted before the two
    // can be compared.
    EXPECT_EQ(target.GetCanvas()->GetPixel(20 + 8, 2 + 8), ColorToRGB(clBtnShadow));
    images.SetWidth(20);  // a new size empties the list
    EXPECT_EQ(images.GetCount(), 0);
}

TEST_F(MenusTest, ToolBarLinesUpButtonsAndControlsAndStatusBarSplitsPanels) {
    auto* bar = new TToolBar(Form);
    bar->SetParent(Form);
    bar->SetButtonWidth(24);
    auto* open = new TToolButton(Form);
    open->SetParent(bar);
    auto* sep = new TToolButton(Form);
    sep->SetStyle(tbsSeparator);
    sep->SetParent(bar);
    auto* pageEdit = new TEdit(Form);
    pageEdit->SetWidth(40);
    pageEdit->SetParent(bar);
    auto* fit = new TToolButton(Form);
    fit->SetStyle(tbsCheck);
    // Grouped check buttons next to each other release one another, so the click on fitWidth below
    // lets fit up again.
    fit->SetGrouped(true);
    fit->SetParent(bar);
    auto* fitWidth = new TToolButton(Form);
    fitWidth->SetStyle(tbsCheck);
    fitWidth->SetGrouped(true);
    fitWidth->SetParent(bar);
    open->SetAction(Print);
    auto* status = new TStatusBar(Form);
    status->SetParent(Form);
    status->AddPanel()->SetWidth(120);
    status->AddPanel()->SetText("Page 1 of 3");
    ShowForm();
    // The separator counts as a button; the edit does not.
    EXPECT_EQ(bar->GetButtonCount(), 4);
    // Each control starts where the one before it ends, after a margin of 2: 2 + 24 = 26 for the
    // separator, which is 8 wide, 34 for the edit, 34 + 40 = 74 for fit and 74 + 24 = 98 for
    // fitWidth.
    EXPECT_EQ(open->GetLeft(), 2);
    EXPECT_EQ(sep->GetLeft(), 26);
    EXPECT_EQ(pageEdit->GetLeft(), 34);
    EXPECT_EQ(fit->GetLeft(), 74);
    EXPECT_EQ(fitWidth->GetLeft(), 98);
    EXPECT_EQ(open->GetHint(), "Print report");
    InjectClick(Center(open));
    InjectClick(Center(fit));
    InjectClick(Center(fitWidth));
    Pump();
    EXPECT_EQ(Ran, std::vector<std::string>{"print"});
    EXPECT_FALSE(fit->GetDown());
    EXPECT_TRUE(fitWidth->GetDown());
    EXPECT_EQ(status->GetTop() + status->GetHeight(), Form->GetClientHeight());
    EXPECT_EQ(status->PanelRect(0).Left, 0);
    // The second panel starts where the 120 pixels of the first end. It has no width set and,
    // being the last, stretches to 2 pixels short of the right edge.
    EXPECT_EQ(status->PanelRect(1).Left, 120);
    EXPECT_EQ(status->PanelRect(1).Right, status->GetClientWidth() - 2);
}

}  // namespace
