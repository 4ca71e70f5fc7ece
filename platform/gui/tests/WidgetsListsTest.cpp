/*
 * Checks list boxes, combo boxes and the file list box: hit testing, scrolling, selection notices,
 * drop-down size and border, and file masks. The combo fixture records two things side by side,
 * the selection notices that reach the window procedure and the OnChange and OnSelect events, so a
 * test can tell which user action raises which. The file list fixture creates a small folder with
 * names in mixed case and one hidden file. Injected input is pumped before its effect is read.
 */
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/gui/ComboBox.h"
#include "platform/gui/FileListBox.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"
#include "platform/os/FileUtils.h"

namespace {

class ListsTest : public WidgetsTest {};

TEST_F(ListsTest, ListBoxItemAtPosAnswersItemsPastTheEndAndOutside) {
    auto* list = new TListBox(Form);
    list->SetParent(Form);
    list->SetBounds(10, 10, 120, 100);
    list->SetItemHeight(20);
    for (const char* s : {"Communication", "Mathematics", "Physical"}) list->GetItems()->Add(s);
    ShowForm();
    // Three items of 20 pixels fill y 0 to 60: y = 45 is item 2 and y = 65 lies past the end. A
    // miss gives -1 when an existing item is asked for, and otherwise the item count, 3, even for
    // a point left of the list.
    struct Case {
        TPoint p;
        bool existing;
        int32_t expected;
    } cases[] = {
        {{5, 5}, true, 0},   {{5, 45}, true, 2},  {{5, 65}, true, -1},
        {{5, 65}, false, 3}, {{-1, 5}, true, -1}, {{-1, 5}, false, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list->ItemAtPos(c.p, c.existing), c.expected) << c.p.X << "," << c.p.Y << " " << c.existing;

    int clicks = 0;
    list->SetOnClick([&](TObject*) { ++clicks; });
    InjectClick(list->ClientToScreen(TPoint{10, 25}));
    Pump();
    EXPECT_EQ(list->GetItemIndex(), 1);
    InjectKeyPress(VK_DOWN);
    InjectKeyPress(VK_DOWN);  // stops at the last item
    Pump();
    EXPECT_EQ(list->GetItemIndex(), 2);
    // The mouse click and the first Down count. The second Down finds the last item already
    // selected and fires nothing.
    EXPECT_EQ(clicks, 2);
    // Removing the selected item leaves no selection.
    list->GetItems()->Delete(2);
    EXPECT_EQ(list->GetItemIndex(), -1);
}

TEST_F(ListsTest, ListBoxScrollsToKeepTheSelectionInView) {
    auto* list = new TListBox(Form);
    list->SetParent(Form);
    // A height of 64 has room for three whole rows of 20.
    list->SetBounds(10, 10, 120, 64);
    list->SetItemHeight(20);
    for (int i = 0; i < 10; ++i) list->GetItems()->Add("Item " + std::to_string(i));
    ShowForm();
    EXPECT_EQ(list->VisibleRows(), 3);
    list->SetItemIndex(9);
    // The list scrolls just far enough to bring item 9 into the bottom row, so the three rows show
    // 7, 8 and 9.
    EXPECT_EQ(list->GetTopIndex(), 7);
    // A click on the scroll bar's up arrow scrolls one row.
    InjectClick(list->ClientToScreen(TPoint{list->GetClientWidth() - 4, 3}));
    Pump();
    EXPECT_EQ(list->GetTopIndex(), 6);
}

class TWatchedCombo : public TComboBox {
public:
    using TComboBox::TComboBox;
    // The item index at the time of each selection notice, in order.
    std::vector<int32_t> SelChanges;

protected:
    void WndProc(TMessage& m) override {
        // The notice code is in the high word of WParam. The index is read before the base class
        // handles the message, so it must already be the new one. The message is passed on in any
        // case, or the combo's own events would not fire.
        if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == CBN_SELCHANGE) SelChanges.push_back(GetItemIndex());
        TComboBox::WndProc(m);
    }
};

class ComboTest : public WidgetsTest {
protected:
    ComboTest() {
        Combo = new TWatchedCombo(Form);
        Combo->SetParent(Form);
        Combo->SetBounds(20, 20, 150, 21);
        for (const char* s : {"Autumn", "Minibeasts", "Space", "Water"}) Combo->GetItems()->Add(s);
        // Both events write to the same log with the text at that moment, so their order and the
        // text they see can be checked together.
        Combo->SetOnChange([this](TObject*) { Log.push_back("change:" + Combo->GetText()); });
        Combo->SetOnSelect([this](TObject*) { Log.push_back("select:" + Combo->GetText()); });
        ShowForm();
    }
    TWatchedCombo* Combo;
    std::vector<std::string> Log;
};

TEST_F(ComboTest, ChoosingFromTheDroppedListNotifiesTheComboAndSetsTheText) {
    Combo->SetStyle(csDropDownList);
    InjectClick(Center(Combo));
    Pump();
    ASSERT_TRUE(Combo->GetDroppedDown());
    TCustomListBox* list = Combo->GetListBox();
    // Four items and a drop-down count of 8: the list is exactly as high as its items.
    EXPECT_EQ(list->GetHeight(), 4 * Combo->GetItemHeight() + 2);
    // Inside gives a point 3 pixels into the row of item 2, clear of its edges.
    InjectClick(Inside(list, list->ItemRect(2)));
    Pump();
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetItemIndex(), 2);
    EXPECT_EQ(Combo->GetText(), "Space");
    EXPECT_EQ(Combo->SelChanges, std::vector<int32_t>{2});
    // Picking from the list raises OnSelect but not OnChange; typing, in a later test, raises
    // OnChange.
    EXPECT_EQ(Log, std::vector<std::string>{"select:Space"});

    // Up and Down on the closed list step through the items without wrapping.
    Combo->SetFocus();
    for (uint16_t key : {VK_DOWN, VK_DOWN, VK_DOWN}) InjectKeyPress(key);
    Pump();
    EXPECT_EQ(Combo->GetText(), "Water");
    // Of the three presses just the first moves, from 2 to 3. The others stay at the last item and
    // send no notice.
    EXPECT_EQ(Combo->SelChanges, (std::vector<int32_t>{2, 3}));
    // A letter jumps to the item that starts with it, whatever its case.
    InjectKeyPress('M', 'm');
    Pump();
    EXPECT_EQ(Combo->GetText(), "Minibeasts");

    // A press outside closes the list without a choice.
    Combo->SetDroppedDown(true);
    InjectClick(Form->ClientToScreen(TPoint{400, 300}));
    Pump();
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetItemIndex(), 1);
    Combo->SetItemIndex(-1);
    EXPECT_EQ(Combo->GetText(), "");
}

// A drop-down is a top-level window without a caption: the border its style asks for is drawn around its items.
TEST_F(ComboTest, TheDroppedListHasItsBorder) {
    Combo->SetStyle(csDropDownList);
    Combo->SetDroppedDown(true);
    Pump();
    TCustomListBox* list = Combo->GetListBox();
    ASSERT_TRUE(list->HandleAllocated());
    // One pixel of border on each side makes the client area 2 smaller in both directions.
    EXPECT_EQ(list->GetClientWidth(), list->GetWidth() - 2);
    EXPECT_EQ(list->GetClientHeight(), list->GetHeight() - 2);
    TBitmap image;
    ASSERT_TRUE(CaptureWindowImage(list->GetHandle(), image));
    const int32_t w = image.GetWidth(), h = image.GetHeight();
    // The top left corner and the middle of all four edges: top, left, right and bottom.
    for (TPoint p : {TPoint{0, 0}, TPoint{w / 2, 0}, TPoint{0, h / 2}, TPoint{w - 1, h / 2}, TPoint{w / 2, h - 1}})
        EXPECT_EQ(ColorToRGB(image.GetCanvas()->GetPixel(p.X, p.Y)), ColorToRGB(clWindowFrame)) << p.X << "," << p.Y;
    // One pixel in from the bottom right corner is background already, so the border is a single
    // pixel thick.
    EXPECT_EQ(ColorToRGB(image.GetCanvas()->GetPixel(w - 2, h - 2)), ColorToRGB(clWindow));
    Combo->SetDroppedDown(false);
}

TEST_F(ComboTest, TypingFiresOnChangeAndEnterAcceptsTheDroppedSelection) {
    ASSERT_NE(Combo->GetEdit(), nullptr);
    Combo->SetFocus();
    Pump();
    // The focus given to the combo ends up in its inner edit, which is where the typed keys must
    // arrive.
    ASSERT_TRUE(Combo->GetEdit()->Focused());
    InjectKeyPress('S', 's');
    Pump();
    EXPECT_EQ(Combo->GetText(), "s");
    // Typing does not pick an item, although "Space" starts with that letter.
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    EXPECT_EQ(Log, std::vector<std::string>{"change:s"});
    InjectKey(VK_MENU, true);
    InjectKeyPress(VK_DOWN);
    InjectKey(VK_MENU, false);
    Pump();
    ASSERT_TRUE(Combo->GetDroppedDown());
    // Nothing was selected, so Down goes to the first item, and Enter takes it and closes the
    // list.
    InjectKeyPress(VK_DOWN);
    InjectKeyPress(VK_RETURN, '\r');
    Pump();
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetText(), "Autumn");
}

TEST_F(ComboTest, DroppedWidthOwnerDrawingAndItemsSurviveWindowRecreation) {
    Combo->SetStyle(csOwnerDrawFixed);
    Combo->SetItemHeight(15);
    std::vector<int32_t> drawn;
    Combo->SetOnDrawItem([&](TWinControl* c, int32_t index, TRect r, TOwnerDrawState state) {
        // The same handler draws the closed combo's own field, marked by odComboBoxEdit. Leaving
        // that out keeps the record to the rows of the list.
        if (!state.Contains(odComboBoxEdit)) drawn.push_back(index);
        auto* combo = static_cast<TComboBox*>(c);
        combo->GetCanvas()->FillRect(r);
        combo->GetCanvas()->TextOut(r.Left + 3, r.Top + 1, combo->GetItems()->Get(index));
    });
    Combo->Perform(CB_SETDROPPEDWIDTH, 250);
    EXPECT_EQ(Combo->Perform(CB_GETDROPPEDWIDTH), 250);
    Combo->SetItemIndex(1);
    // The window is destroyed and made anew, so items, selection and dropped width have to be
    // carried over to the new one.
    Combo->RecreateWnd();
    Pump();
    EXPECT_EQ(Combo->GetItems()->GetCount(), 4);
    EXPECT_EQ(Combo->GetItemIndex(), 1);
    EXPECT_EQ(Combo->GetText(), "Minibeasts");
    // Forgets what was drawn so far; after the drop each row must appear once, from top to bottom.
    drawn.clear();
    Combo->SetDroppedDown(true);
    Pump();
    EXPECT_EQ(Combo->GetListBox()->GetWidth(), 250);
    EXPECT_EQ(Combo->GetListBox()->GetHeight(), 4 * 15 + 2);
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 1, 2, 3}));
    Combo->SetDroppedDown(false);
}

class FileListTest : public WidgetsTest {
protected:
    FileListTest() {
        Folder = ::testing::TempDir() + "kelbor_files_" + std::to_string(getpid());
        ForceDirectories(Folder + "/Sub");
        // The names cover an extension in both cases, a different extension, and a hidden file,
        // marked by its leading dot.
        for (const char* name : {"Farm.OAK", "beach.oak", "notes.txt", ".hidden.OAK"})
            std::ofstream(Folder + "/" + name) << "x";
    }
    ~FileListTest() override {
        for (const char* name : {"Farm.OAK", "beach.oak", "notes.txt", ".hidden.OAK"}) DeleteFile(Folder + "/" + name);
        RemoveDir(Folder + "/Sub");
        RemoveDir(Folder);
    }
    static std::vector<std::string> Items(TFileListBox* box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->GetItems()->GetCount(); ++i) items.push_back(box->GetItems()->Get(i));
        return items;
    }
    AnsiString Folder;
};

TEST_F(FileListTest, ListsAFoldersFilesByMask) {
    auto* box = new TFileListBox(Form);
    box->SetParent(Form);
    // The box is hidden and the form is not shown either: listing files must work without anything
    // on screen.
    box->SetVisible(false);
    box->SetDirectory(Folder);
    // The order is by character code, so "Farm" with its capital comes before "beach". The folder
    // Sub and the hidden file are left out.
    EXPECT_EQ(Items(box), (std::vector<std::string>{"Farm.OAK", "beach.oak", "notes.txt"}));
    box->SetMask("*.oak");
    EXPECT_EQ(Items(box), (std::vector<std::string>{"Farm.OAK", "beach.oak"}));
    // A name needs to match just one of the masks, and the result is sorted by name, not by mask.
    // Case is ignored, as the *.oak mask above shows.
    box->SetMask("*.txt;F*");
    EXPECT_EQ(Items(box), (std::vector<std::string>{"Farm.OAK", "notes.txt"}));
    box->SetFileType(TFileType{ftNormal, ftHidden});
    box->SetMask("*.OAK");
    EXPECT_EQ(Items(box), (std::vector<std::string>{".hidden.OAK", "Farm.OAK", "beach.oak"}));
    box->SetItemIndex(1);
    EXPECT_EQ(box->GetFileName(), Folder + "/Farm.OAK");
    // A path written with backslashes names the same folder; a missing folder lists nothing.
    AnsiString windowsStyle = Folder;
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    box->SetDirectory(windowsStyle + "\\");
    EXPECT_EQ(box->GetDirectory(), Folder);
    // The mask and the file types stay in force when the folder changes, so the hidden file is
    // counted: three names end in .oak.
    EXPECT_EQ(box->GetItems()->GetCount(), 3);
    box->SetDirectory(Folder + "/missing");
    EXPECT_EQ(box->GetItems()->GetCount(), 0);
    // With nothing listed there is no selected item, and the file name is empty rather than the
    // bare folder.
    EXPECT_EQ(box->GetFileName(), "");
}

}  // namespace
