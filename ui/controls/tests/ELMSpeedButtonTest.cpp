// Speed buttons: the state machine driven by headless mouse input, groups, repeated clicks,
// drop-down menus, accelerators, and the faces of every style.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

// A menu that records where it was opened instead of tracking.
class TRecordingMenu : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    // Returns at once, so a test goes on without a menu loop waiting for input. OnOpen may be left
    // empty and is then skipped.
    void Popup(int32_t X, int32_t Y) override {
        Points.push_back(TPoint{X, Y});
        if (OnOpen) OnOpen();
    }
    std::vector<TPoint> Points;
    std::function<void()> OnOpen;
};

// Swallows CM_MOUSELEAVE and passes every other message on, so that only the button's own polling
// can notice that the cursor has gone.
class TLostLeaveButton : public TELMSpeedButton {
public:
    using TELMSpeedButton::TELMSpeedButton;
    void WndProc(TMessage& Message) override {
        if (Message.Msg != CM_MOUSELEAVE) TELMSpeedButton::WndProc(Message);
    }
};

// Shows a real form at a known place and drives its buttons through injected input. Clicks records
// the sender of every click in order, and the tests count entries in it rather than look at the
// handlers.
class ELMSpeedButtonTest : public ELMTest {
protected:
    ELMSpeedButtonTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 400, 300);
        Form->Show();
        // The form has to finish showing before a test converts client points to screen points or
        // injects input at them.
        Application->ProcessMessages();
    }
    // Makes a 40 by 30 button owned by the form. Group 0 means ungrouped, so the button cannot
    // stay pressed. The handler captures the fixture and the button itself, which is how ClicksOf
    // tells buttons apart.
    TELMSpeedButton* Add(int32_t x, int32_t y, int32_t group = 0) {
        auto* b = new TELMSpeedButton(Form);
        b->SetParent(Form);
        b->SetBounds(x, y, 40, 30);
        b->SetGroupIndex(group);
        b->SetOnClick([this, b](TObject*) { Clicks.push_back(b); });
        return b;
    }
    // Screen point of a client point of the control.
    static TPoint At(TControl* c, int32_t x, int32_t y) { return c->ClientToScreen(TPoint{x, y}); }
    void Press(TControl* c, int32_t x = 10, int32_t y = 10) {
        // The cursor is moved first so that the button is already under it when the press arrives.
        // Input is only queued until ProcessMessages delivers it.
        InjectMouseMove(At(c, x, y));
        InjectMouseButton(At(c, x, y), ibLeft, true);
        Application->ProcessMessages();
    }
    // The point is in client coordinates of c but may lie outside it, as in a release after
    // dragging away. No move is injected here, so a caller that drags must move the mouse itself.
    void Release(TControl* c, int32_t x = 10, int32_t y = 10) {
        InjectMouseButton(At(c, x, y), ibLeft, false);
        Application->ProcessMessages();
    }
    void Click(TControl* c, int32_t x = 10, int32_t y = 10) {
        Press(c, x, y);
        Release(c, x, y);
    }
    int ClicksOf(TControl* c) const { return int(std::count(Clicks.begin(), Clicks.end(), c)); }

    TForm* Form;
    std::vector<TControl*> Clicks;
};

TEST_F(ELMSpeedButtonTest, DefaultsAndUngroupedButtonsNeverStayPressed) {
    TELMSpeedButton fresh(nullptr);
    EXPECT_EQ(fresh.GetWidth(), 23);
    EXPECT_EQ(fresh.GetHeight(), 22);
    EXPECT_EQ(fresh.GetButtonStyle(), ubsWin40);
    EXPECT_EQ(fresh.GetRepeatingDelay(), 500);
    EXPECT_EQ(fresh.GetRepeatingInterval(), 100);
    EXPECT_EQ(fresh.GetDropDownComboWidth(), 12);

    TELMSpeedButton* b = Add(10, 10);
    // In group 0 a request to stay pressed is dropped without an error.
    b->SetPressed(true);
    EXPECT_FALSE(b->GetPressed());
    Press(b);
    EXPECT_EQ(b->GetState(), gbsPushed);
    Release(b);
    EXPECT_FALSE(b->GetPressed());
    EXPECT_EQ(b->GetState(), gbsHot);  // the mouse is still over it
    EXPECT_EQ(ClicksOf(b), 1);
    // Released outside: up and no click.
    Press(b);
    // Client point (100, 100) is well outside the 40 by 30 button. The button goes up while the
    // mouse button is still held, before any release.
    InjectMouseMove(At(b, 100, 100));
    Application->ProcessMessages();
    EXPECT_EQ(b->GetState(), gbsUp);
    Release(b, 100, 100);
    EXPECT_EQ(ClicksOf(b), 1);
}

TEST_F(ELMSpeedButtonTest, GroupsLatchOneButtonAndShareAllowAllUp) {
    TELMSpeedButton* a = Add(10, 10, 1);
    TELMSpeedButton* b = Add(60, 10, 1);
    TELMSpeedButton* other = Add(110, 10, 2);
    // Pressed in group 2 from the start, so that the later checks can show group 1 leaving it
    // alone.
    other->SetPressed(true);

    Click(a);
    EXPECT_TRUE(a->GetPressed());
    EXPECT_EQ(a->GetState(), gbsDown);
    EXPECT_EQ(ClicksOf(a), 1);
    // A second click neither releases it nor clicks.
    Click(a);
    EXPECT_TRUE(a->GetPressed());
    EXPECT_EQ(ClicksOf(a), 1);
    // Without AllowAllUp a group keeps its pressed member, so code cannot release it this way
    // either; only pressing another member does.
    a->SetPressed(false);
    EXPECT_TRUE(a->GetPressed());

    // Pressing another member releases the first; other groups stay.
    Click(b);
    EXPECT_TRUE(b->GetPressed());
    EXPECT_FALSE(a->GetPressed());
    EXPECT_EQ(a->GetState(), gbsUp);
    EXPECT_TRUE(other->GetPressed());

    // AllowAllUp set on one member reaches the group; a click then toggles up and clicks.
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->GetAllowAllUp());
    EXPECT_FALSE(other->GetAllowAllUp());
    Click(b);
    EXPECT_FALSE(b->GetPressed());
    // The first of these two clicks came from latching b, the second from toggling it up.
    EXPECT_EQ(ClicksOf(b), 2);
    EXPECT_FALSE(a->GetPressed());
}

TEST_F(ELMSpeedButtonTest, TheRightAndBottomEdgesAreInside) {
    TELMSpeedButton* b = Add(10, 10);
    Press(b);
    struct Case {
        // Width and height themselves still count as inside: x runs from 0 to 40 and y from 0 to
        // 30, one more than the pixels drawn. So (40, 30) is pushed, while x = 41, y = 31 and x =
        // -1 put the button up.
        int32_t x, y;
        uint8_t state;
    } cases[] = {{40, 30, gbsPushed}, {41, 15, gbsUp}, {20, 31, gbsUp}, {0, 0, gbsPushed}, {-1, 5, gbsUp}};
    for (const Case& c : cases) {
        // Sent straight to the control with client coordinates, so the real cursor does not move
        // and exact edge points can be tested. MK_LBUTTON tells the button that the drag is still
        // on.
        b->Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(TPoint{c.x, c.y}));
        EXPECT_EQ(b->GetState(), c.state) << c.x << "," << c.y;
    }
    // The last case left the button up, so it is the point of the release itself, on the far
    // corner, that makes this a click.
    b->Perform(WM_LBUTTONUP, 0, PointToLParam(TPoint{40, 30}));
    EXPECT_EQ(ClicksOf(b), 1);
}

TEST_F(ELMSpeedButtonTest, RepeatedClicksWhileHeld) {
    TELMSpeedButton* b = Add(10, 10);
    b->SetRepeatedClick(true);
    Press(b);
    EXPECT_EQ(ClicksOf(b), 1);  // at once
    // Stops just short of the 500 ms delay; the next 20 ms cross it at 510 ms in total.
    Run(490);
    EXPECT_EQ(ClicksOf(b), 1);
    Run(20);
    EXPECT_EQ(ClicksOf(b), 2);  // after 500 ms
    // Brings the held time to 810 ms, with ticks at 500, 600, 700 and 800 ms. Together with the
    // click on pressing that makes 5.
    Run(300);
    EXPECT_EQ(ClicksOf(b), 5);  // then every 100 ms
    // Outside the ticks stop; back inside they go on; the release adds none.
    InjectMouseMove(At(b, 100, 100));
    Run(300);
    EXPECT_EQ(ClicksOf(b), 5);
    InjectMouseMove(At(b, 10, 10));
    // One interval of 100 ms inside the button gives one more click, without waiting for the
    // initial delay again.
    Run(100);
    EXPECT_EQ(ClicksOf(b), 6);
    Release(b);
    Run(300);
    EXPECT_EQ(ClicksOf(b), 6);
}

TEST_F(ELMSpeedButtonTest, DropDownMenuOnTheWholeButtonOrOnTheComboPart) {
    auto* menu = new TRecordingMenu(Form);
    menu->GetItems()->Add(new TMenuItem(menu));
    TELMSpeedButton* b = Add(10, 10);
    int dropDowns = 0;
    b->SetOnDropDown([&](TObject*) {
        ++dropDowns;
        // The event fires while the button is in its menu state, before the menu is opened; once
        // the menu returns the state is hot again because the cursor is still over the button.
        EXPECT_EQ(b->GetState(), gbsMenu);
    });
    b->SetDropDownMenu(menu);
    b->SetDropDownIndent(4);
    Click(b, 30, 10);
    // A fatal check, since the next line reads the first point.
    ASSERT_EQ(menu->Points.size(), 1u);
    EXPECT_EQ(menu->Points[0], At(b, 4, 30));  // bottom-left moved right by the indent
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(ClicksOf(b), 0);
    EXPECT_EQ(b->GetState(), gbsHot);

    b->SetDropDownRight(true);
    // The indent of 4 now applies downwards: the menu opens at x = 40, the right edge, and y = 4.
    Click(b, 5, 5);
    EXPECT_EQ(menu->Points.back(), At(b, 40, 4));  // top-right moved down

    // With a combo part only its 12 right pixels open the menu.
    b->SetDropDownCombo(true);
    // Turning the combo part on widens the button instead of taking space from its face: 40 + 12 =
    // 52.
    EXPECT_EQ(b->GetWidth(), 52);
    EXPECT_TRUE(b->GetComboActive());
    // x = 45 lies in the combo part, which covers the pixels from 40 on. x = 20 below lies in the
    // main part, so it clicks and leaves the menu alone.
    Click(b, 45, 10);
    EXPECT_EQ(menu->Points.size(), 3u);
    EXPECT_EQ(ClicksOf(b), 0);
    Click(b, 20, 10);
    EXPECT_EQ(menu->Points.size(), 3u);
    EXPECT_EQ(ClicksOf(b), 1);
    b->SetDropDownComboWidth(20);
    // Only the combo part changes, so the face keeps its 40 pixels: 40 + 20 = 60.
    EXPECT_EQ(b->GetWidth(), 60);

    // A freed menu is forgotten.
    delete menu;
    EXPECT_EQ(b->GetDropDownMenu(), nullptr);
    EXPECT_FALSE(b->GetComboActive());
}

TEST_F(ELMSpeedButtonTest, Accelerators) {
    TELMSpeedButton* plain = Add(10, 10);
    plain->SetCaption("&Print");
    TELMSpeedButton* grouped = Add(60, 10, 1);
    grouped->SetCaption("&Topic Plan");
    TELMSpeedButton* hidden = Add(110, 10);
    hidden->SetCaption("&Hidden");
    hidden->SetVisible(false);

    // The form offers the character to its controls and returns 1 when one of them takes it. Lower
    // case 'p' matches "&Print", so case does not matter.
    EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 'p'), 1);
    EXPECT_EQ(ClicksOf(plain), 1);
    Form->Perform(CM_DIALOGCHAR, 't');
    EXPECT_TRUE(grouped->GetPressed());
    EXPECT_EQ(grouped->GetState(), gbsDown);
    EXPECT_EQ(ClicksOf(grouped), 1);
    // Down without AllowAllUp: nothing.
    EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 't'), 1);
    EXPECT_TRUE(grouped->GetPressed());
    EXPECT_EQ(ClicksOf(grouped), 1);
    grouped->SetAllowAllUp(true);
    Form->Perform(CM_DIALOGCHAR, 't');
    EXPECT_FALSE(grouped->GetPressed());
    EXPECT_EQ(grouped->GetState(), gbsUp);
    // Releasing through the accelerator adds no click, unlike a mouse click that toggles a pressed
    // button up.
    EXPECT_EQ(ClicksOf(grouped), 1);

    // A hidden button, and below a disabled one, does not claim its letter, so the form reports it
    // as unhandled.
    EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 'h'), 0);
    plain->SetEnabled(false);
    EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 'p'), 0);
    EXPECT_EQ(ClicksOf(plain), 1);

    // Alt+letter typed on the keyboard reaches the button too.
    plain->SetEnabled(true);
    // Alt has to stay down around the letter, otherwise the key would not be turned into an
    // accelerator.
    InjectKey(VK_MENU, true);
    InjectKeyPress('P', 'p');
    InjectKey(VK_MENU, false);
    Application->ProcessMessages();
    EXPECT_EQ(ClicksOf(plain), 2);
}

TEST_F(ELMSpeedButtonTest, LeavePollAndInactiveApplication) {
    // A button whose leave message gets lost: the 100 ms poll sets it up.
    auto* b = new TLostLeaveButton(Form);
    b->SetParent(Form);
    b->SetBounds(10, 10, 40, 30);
    InjectMouseMove(At(b, 10, 10));
    Application->ProcessMessages();
    EXPECT_EQ(b->GetState(), gbsHot);
    // Puts the cursor off the form, which starts at (100, 100). The leave message is dropped, so
    // after 60 ms the button is still hot, and by 120 ms the poll has run and set it up.
    SetCursorPos(5, 5);
    Run(60);
    EXPECT_EQ(b->GetState(), gbsHot);
    Run(60);
    EXPECT_EQ(b->GetState(), gbsUp);

    // On a form of style 1 or 2 an inactive application ignores state requests.
    Application->SetMainForm(Form);
    Form->SetFormStyle(fsMDIChild);
    NativeActivated(Form->GetHandle(), false);
    ASSERT_FALSE(GetApplicationActive());
    b->SetState(gbsHot);
    EXPECT_EQ(b->GetState(), gbsUp);
    Form->SetFormStyle(fsNormal);
    b->SetState(gbsHot);
    EXPECT_EQ(b->GetState(), gbsHot);
}

TEST_F(ELMSpeedButtonTest, EnablingFollowsPressed) {
    TELMSpeedButton* b = Add(10, 10, 3);
    // Needs a group other than 0, or the pressed state would be refused and disabling would give
    // gbsDisabled.
    b->SetPressed(true);
    b->SetEnabled(false);
    EXPECT_EQ(b->GetState(), gbsDisabledDown);
    b->SetEnabled(true);
    EXPECT_EQ(b->GetState(), gbsDown);
    TELMSpeedButton* c = Add(60, 10);
    c->SetEnabled(false);
    EXPECT_EQ(c->GetState(), gbsDisabled);
    // The input is injected as usual; the disabled button ignores it.
    Click(c);
    EXPECT_EQ(ClicksOf(c), 0);
}

TEST_F(ELMSpeedButtonTest, StylesForceTransparentAndFlatGlyphs) {
    TELMSpeedButton* b = Add(10, 10);
    struct Case {
        TELMUserButtonStyle style;
        bool transparent;
    } cases[] = {{ubsExplorer, true}, {ubsWin40, false}, {ubsExplorerColored, true}, {ubsOfficeTransp, true},
                 {ubsOffice, false},  {ubsFlat, false},  {ubsNavigator, false},      {ubsWin31, false}};
    for (const Case& c : cases) {
        b->SetButtonStyle(c.style);
        EXPECT_EQ(b->GetTransparent(), c.transparent) << int(c.style);
        b->SetTransparent(false);
        // In a style that forces transparency the request for false has no effect. csOpaque must
        // be the opposite of the result, because a transparent button needs its parent painted
        // behind it.
        EXPECT_EQ(b->GetTransparent(), c.transparent) << int(c.style);
        EXPECT_EQ(b->GetControlStyle().Contains(csOpaque), !c.transparent) << int(c.style);
    }
    // A transparent button chosen by the user stays so in a style that does not force it.
    b->SetTransparent(true);
    b->SetButtonStyle(ubsFlat);
    EXPECT_TRUE(b->GetTransparent());
}

// The form's window image and pixels of a control in it.
class ELMSpeedButtonFaces : public ELMSpeedButtonTest {
protected:
    using TImage = std::unique_ptr<TBitmap>;
    // Invalidates every control and forces the painting before capturing, so the image shows the
    // current states and not an earlier frame. The capture is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    TImage Shot() {
        for (int i = 0; i < Form->GetControlCount(); ++i) Form->GetControl(i)->Invalidate();
        UpdateAllWindows();
        auto image = std::make_unique<TBitmap>();
        EXPECT_TRUE(CaptureWindowImage(Form->GetHandle(), *image));
        return image;
    }
    // The image starts at the form's outer corner, so the form's position is subtracted from the
    // screen point. With the form at (100, 100), screen point (115, 120) is image point (15, 20).
    TPoint InImage(TControl* c, int32_t x, int32_t y) const {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return TPoint{p.X - Form->GetLeft(), p.Y - Form->GetTop()};
    }
    TColor Px(const TImage& image, TControl* c, int32_t x, int32_t y) const {
        const TPoint p = InImage(c, x, y);
        return image->GetCanvas()->GetPixel(p.X, p.Y);
    }
};

// The order is also the order of the sheet's columns, and the test relies on it: column 0 is the
// reference, column 2 gets the cursor and column 6 needs a grouped button.
constexpr uint8_t kSheetStates[] = {gbsUp, gbsDisabled, gbsHot, gbsDown, gbsPushed, gbsMenu, gbsDisabledDown};

TEST_F(ELMSpeedButtonFaces, EveryStyleInEveryStateAsOneSheet) {
    std::vector<TELMSpeedButton*> row;
    for (int i = 0; i < 7; ++i) {
        // Only the last button is in a group, as it alone has to stay pressed for gbsDisabledDown.
        // Steps of 50 leave gaps of 10 pixels between the buttons.
        TELMSpeedButton* b = Add(5 + i * 50, 5, i == 6 ? 9 : 0);
        b->SetCaption("Ok");
        row.push_back(b);
    }
    const int32_t cellW = 40, cellH = 30;
    // Styles run down and states across, in cells of 40 by 30. Style 2 in state column 3 lands at
    // (120, 60).
    TBitmap sheet(7 * cellW, 14 * cellH);
    for (int s = 0; s <= ubsWin40Ext; ++s) {
        for (int i = 0; i < 7; ++i) {
            TELMSpeedButton* b = row[size_t(i)];
            b->SetButtonStyle(TELMUserButtonStyle(s));
            // The buttons are reused for each style and two of them were left disabled by the
            // previous round, so they are enabled before the new state is set.
            b->SetEnabled(true);
            if (kSheetStates[i] == gbsDisabledDown) {
                // Pressing comes before disabling, since the disabled state is chosen from the
                // pressed flag.
                b->SetPressed(true);
                b->SetEnabled(false);
            } else if (kSheetStates[i] == gbsDisabled) {
                b->SetEnabled(false);
            } else {
                b->SetState(kSheetStates[i]);
            }
            ASSERT_EQ(b->GetState(), kSheetStates[i]);
        }
        // Some styles draw their hot look only with the real cursor over the button, so setting
        // the state alone would not be enough for the picture.
        SetCursorPos(At(row[2], 20, 15).X, At(row[2], 20, 15).Y);
        const TImage image = Shot();
        for (int i = 0; i < 7; ++i) {
            const TPoint p = InImage(row[size_t(i)], 0, 0);
            sheet.GetCanvas()->CopyRect(Bounds(i * cellW, s * cellH, cellW, cellH), image->GetCanvas(),
                                        Bounds(p.X, p.Y, cellW, cellH));
        }
        // Each state of a style looks different from up, but hot in the styles without a hot look.
        const TPoint up = InImage(row[0], 0, 0);
        // Compares columns 3 and 4, gbsDown and gbsPushed, with the up face. The scan stops at the
        // first pixel that differs, as one is enough.
        for (int i = 3; i < 5; ++i) {
            const TPoint p = InImage(row[size_t(i)], 0, 0);
            bool differs = false;
            for (int32_t y = 0; y < cellH && !differs; ++y)
                for (int32_t x = 0; x < cellW && !differs; ++x)
                    differs = image->GetCanvas()->GetPixel(up.X + x, up.Y + y) !=
                              image->GetCanvas()->GetPixel(p.X + x, p.Y + y);
            EXPECT_TRUE(differs) << "style " << s << " state " << int(kSheetStates[i]);
        }
    }
    // The sheet is written only when the environment variable names a directory; normal runs leave
    // no file.
    if (const char* dir = std::getenv("KELBOR_SHOT_DIR")) sheet.SaveToPNGFile(AnsiString(dir) + "/speed-buttons.png");
}

TEST_F(ELMSpeedButtonFaces, RaisedAndFlatStylesByPixels) {
    TELMSpeedButton* b = Add(10, 10);
    // Sets the face to a known system colour, so that the centre pixel can be compared exactly.
    b->SetColor(clBtnFace);
    const TColor face = ColorToRGB(clBtnFace);
    // The raised style: light top-left and dark bottom-right when up, a black frame when down.
    TImage image = Shot();
    EXPECT_EQ(Px(image, b, 0, 0), ColorToRGB(clBtnHighlight));
    // (39, 29) is the last pixel of the 40 by 30 button, here the outer corner of its dark edge.
    EXPECT_EQ(Px(image, b, 39, 29), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(Px(image, b, 20, 15), face);
    b->SetState(gbsPushed);
    image = Shot();
    EXPECT_EQ(Px(image, b, 0, 0), ColorToRGB(clBlack));
    EXPECT_EQ(Px(image, b, 1, 1), TColor(RGB(128, 128, 128)));

    // The flat style: no frame when up, a raised edge only under the cursor, sunken when down.
    b->SetButtonStyle(ubsFlat);
    b->SetState(gbsUp);
    image = Shot();
    EXPECT_EQ(Px(image, b, 0, 0), face);
    b->SetState(gbsHot);
    image = Shot();
    EXPECT_EQ(Px(image, b, 0, 0), face);  // the cursor is elsewhere
    // The state stays gbsHot and only the cursor moves, so the highlight that appears comes from
    // the cursor check made while painting.
    SetCursorPos(At(b, 20, 15).X, At(b, 20, 15).Y);
    image = Shot();
    EXPECT_EQ(Px(image, b, 0, 0), ColorToRGB(clBtnHighlight));
    b->SetState(gbsPushed);
    image = Shot();
    EXPECT_EQ(Px(image, b, 0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(Px(image, b, 39, 29), ColorToRGB(clBtnHighlight));
}

TEST_F(ELMSpeedButtonFaces, MultiLineCaptionsTakeTwoLines) {
    TELMSpeedButton* b = Add(10, 10);
    // At 60 pixels wide the caption is too long for a single line, so it has to wrap once
    // MultiLine is on.
    b->SetBounds(10, 10, 60, 50);
    b->SetCaption("Topic Plan Notes");
    b->GetFont()->SetQuality(fqNonAntialiased);  // ink pixels are exactly the text colour
    // Measures the height of the text from its first to its last row with ink. The scan leaves out
    // 3 pixels on each side to keep the frame out of it. With no ink found the result is -1 - (-1)
    // + 1 = 1, which the check against 5 below rejects.
    auto textRows = [&] {
        const TImage image = Shot();
        int32_t top = -1, bottom = -1;
        for (int32_t y = 3; y < 47; ++y)
            for (int32_t x = 3; x < 57; ++x)
                if (Px(image, b, x, y) == TColor(ColorToRGB(clBtnText))) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return bottom - top + 1;
    };
    const int32_t single = textRows();
    b->SetMultiLine(true);
    const int32_t multi = textRows();
    EXPECT_GT(single, 5);
    // A height more than half as large again can only come from a second line: a single line of 10
    // rows asks for more than 15.
    EXPECT_GT(multi, single * 3 / 2);
}

}  // namespace
