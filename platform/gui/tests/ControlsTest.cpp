/*
 * Checks how controls with a window of their own and window-less ones work together on one form:
 * painting order, hit testing, capture, focus, keys, Tab order, exceptions and alignment. The
 * fixture builds a small nested layout and shows it; most tests then inject input at screen
 * points, pump the messages, and compare the outcome with Log(), to which the test controls add
 * paint, mouse and key entries, or with pixels of the form's image. Log() does not belong to one
 * fixture object, so the constructor clears it, and tests clear it again just before a step whose
 * entries they compare.
 */
#include <algorithm>

#include "testing/gui/GuiFixture.h"

namespace {

// The form of most tests, at (100, 100), 300 x 200:
//   panelA (windowed, red) holding boxA1 (window-less, green) and panelA2 (windowed, blue)
//   that covers part of boxA1; boxF (window-less, yellow) partly under panelB (windowed, navy).
class ControlsTest : public GuiTest {
protected:
    ControlsTest() {
        Log().clear();
        Form = new TForm(Application);
        Form->SetName("Form");
        Form->SetBounds(100, 100, 300, 200);
        // A child's bounds are relative to its parent: panelA at (10, 10) and boxA1 at (5, 5)
        // inside it put the box's corner at (15, 15) of the form.
        PanelA = new TTestPanel(Form, "panelA", Form, Bounds(10, 10, 150, 100), clRed);
        BoxA1 = new TTestBox(Form, "boxA1", PanelA, Bounds(5, 5, 40, 40), clGreen);
        PanelA2 = new TTestPanel(Form, "panelA2", PanelA, Bounds(20, 20, 60, 60), clBlue);
        BoxF = new TTestBox(Form, "boxF", Form, Bounds(160, 10, 60, 60), clYellow);
        PanelB = new TTestPanel(Form, "panelB", Form, Bounds(180, 30, 100, 100), clNavy);
        // The key and Tab tests need panels that are tab stops and take the focus when clicked.
        for (TTestPanel* p : {PanelA, PanelA2, PanelB}) {
            p->SetTabStop(true);
            p->FocusOnClick = true;
        }
        Form->Show();
        Pump();
    }

    // The colour of the form's image at a client point, as a TColorRef.
    TColorRef Pixel(int32_t x, int32_t y) {
        uint32_t p = GetWindowImage(Form->GetHandle())->PixelAt(x, y);
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    // Turns a point of the form into a screen point by adding the form's position. This takes the
    // client area to start right at the form's corner, and must change together with the SetBounds
    // call above.
    static TPoint Screen(int32_t x, int32_t y) { return TPoint{100 + x, 100 + y}; }
    static size_t IndexOf(const std::string& entry) {
        // Finds the first matching entry only; SIZE_MAX means there is none.
        auto it = std::find(Log().begin(), Log().end(), entry);
        return it == Log().end() ? SIZE_MAX : static_cast<size_t>(it - Log().begin());
    }

    TForm* Form;
    TTestPanel *PanelA, *PanelA2, *PanelB;
    TTestBox *BoxA1, *BoxF;
};

TEST_F(ControlsTest, PaintsParentsFirstAndWindowlessControlsUnderWindows) {
    // Presence has to be checked apart from order: a missing entry counts as SIZE_MAX, so as the
    // right-hand side of the comparisons below it would let them pass.
    for (const char* name : {"paint:panelA", "paint:boxA1", "paint:panelA2", "paint:boxF", "paint:panelB"})
        EXPECT_NE(IndexOf(name), SIZE_MAX) << name;
    EXPECT_LT(IndexOf("paint:panelA"), IndexOf("paint:boxA1"));
    EXPECT_LT(IndexOf("paint:boxF"), IndexOf("paint:panelB"));

    // The points follow from the nested bounds. In the form, boxA1 spans (15, 15) to (55, 55) and
    // panelA2 (30, 30) to (90, 90), so (45, 45) lies in both and must show the window, while (16,
    // 16) is in the box alone.
    struct Case {
        int32_t x, y;
        TColor color;
    } cases[] = {
        {5, 5, clBtnFace},      // form background
        {12, 80, clRed},        // panelA
        {16, 16, clGreen},      // boxA1 where nothing covers it
        {45, 45, clBlue},       // panelA2 over boxA1
        {165, 15, clYellow},    // boxF
        {200, 50, clNavy},      // panelB over boxF
        {290, 150, clBtnFace},  // beyond panelB
    };
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), ColorToRGB(c.color)) << c.x << "," << c.y;
}

TEST_F(ControlsTest, InvalidatingOneControlRepaintsOnlyWhatItCovers) {
    Log().clear();
    BoxA1->SetColor(clFuchsia);
    Pump();
    EXPECT_NE(IndexOf("paint:boxA1"), SIZE_MAX);
    // panelB does not touch boxA1, so an entry for it would mean that more than the changed area
    // was painted.
    EXPECT_EQ(IndexOf("paint:panelB"), SIZE_MAX);
    EXPECT_EQ(Pixel(16, 16), ColorToRGB(clFuchsia));
    // The repainted box must not draw over panelA2, which covers it here.
    EXPECT_EQ(Pixel(45, 45), ColorToRGB(clBlue));

    // Hiding a windowed control uncovers what lay beneath.
    PanelB->Hide();
    Pump();
    // boxF reaches to (220, 70), so it shows at (200, 50), while (250, 120) had only the form
    // beneath the panel.
    EXPECT_EQ(Pixel(200, 50), ColorToRGB(clYellow));
    EXPECT_EQ(Pixel(250, 120), ColorToRGB(clBtnFace));
}

TEST_F(ControlsTest, ClicksReachTheControlUnderThePointInItsCoordinates) {
    int clicks = 0;
    BoxA1->SetOnClick([&](TObject*) { ++clicks; });
    InjectClick(Screen(10 + 5 + 3, 10 + 5 + 4));      // boxA1 at (3, 4)
    InjectClick(Screen(10 + 20 + 30, 10 + 20 + 31));  // panelA2
    InjectClick(Screen(200, 50));                     // panelB over boxF
    InjectClick(Screen(165, 15));                     // boxF alone
    Pump();
    // The log gives coordinates relative to the control that was hit: (200, 50) less panelB's
    // corner at (180, 30) is 20,20.
    std::vector<std::string> expected = {"down:boxA1@3,4",   "up:boxA1@3,4",      "down:panelA2@30,31",
                                         "up:panelA2@30,31", "down:panelB@20,20", "up:panelB@20,20",
                                         "down:boxF@5,5",    "up:boxF@5,5"};
    std::vector<std::string> got;
    for (auto& e : Log()) {
        // Only presses and releases are compared; other entries, such as paints, may be in the log
        // as well.
        if (e.rfind("down:", 0) == 0 || e.rfind("up:", 0) == 0) got.push_back(e);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, DoubleClickNeedsTwoQuickPressesOnOneSpot) {
    int doubles = 0;
    PanelB->SetOnDblClick([&](TObject*) { ++doubles; });
    InjectClick(Screen(200, 50));
    InjectClick(Screen(200, 50));
    Pump();
    EXPECT_EQ(doubles, 1);
    // The clock is moved a full second before each of the next two presses, so neither can pair
    // with the press before it and the count stays at 1.
    FClock.Advance(1000);
    InjectClick(Screen(200, 50));
    FClock.Advance(1000);
    InjectClick(Screen(200, 50));
    Pump();
    EXPECT_EQ(doubles, 1);
}

TEST_F(ControlsTest, CaptureKeepsTheMouseWithTheControlThatWasPressed) {
    int clicks = 0;
    BoxA1->SetOnClick([&](TObject*) { ++clicks; });
    InjectMouseMove(Screen(20, 20));
    InjectMouseButton(Screen(20, 20), ibLeft, true);
    Pump();
    // boxA1 has no window, so the control itself is asked; GetCapture can only name a window.
    EXPECT_TRUE(BoxA1->GetMouseCapture());
    Log().clear();
    InjectMouseMove(Screen(250, 150));  // over panelB's area, then off the form
    InjectMouseMove(TPoint{900, 700});
    InjectMouseButton(TPoint{900, 700}, ibLeft, false);
    Pump();
    // boxA1's corner is at screen (115, 115). The form point (250, 150) is screen (350, 250) and
    // arrives as 235,135, and (900, 700) arrives as 785,585. Captured input keeps the control's
    // own coordinates even off the form.
    EXPECT_EQ(Log(), (std::vector<std::string>{"move:boxA1@235,135", "move:boxA1@785,585", "up:boxA1@785,585"}));
    EXPECT_EQ(clicks, 0);  // released outside
    EXPECT_FALSE(BoxA1->GetMouseCapture());
    EXPECT_EQ(GetCapture(), 0u);

    // Releasing over the control clicks it.
    InjectClick(Screen(20, 20));
    Pump();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, CancelModeEndsCapture) {
    // No release is ever injected here, so the cancel message alone has to end the capture.
    InjectMouseButton(Screen(200, 50), ibLeft, true);
    Pump();
    ASSERT_EQ(GetCapture(), PanelB->GetHandle());
    SendMessage(GetCapture(), WM_CANCELMODE);
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(ControlsTest, MouseEnterAndLeaveFollowTheControlUnderTheCursor) {
    std::vector<std::string> events;
    for (TControl* c : std::initializer_list<TControl*>{BoxF, PanelB, BoxA1}) {
        // The control is captured by value because the loop variable is gone by the time the
        // handler runs, while events must be a reference for all handlers to fill one list.
        c->SetOnMouseEnter([&events, c](TObject*) { events.push_back("enter:" + c->GetName()); });
        c->SetOnMouseLeave([&events, c](TObject*) { events.push_back("leave:" + c->GetName()); });
    }
    InjectMouseMove(Screen(165, 15));
    Pump();
    InjectMouseMove(Screen(200, 50));
    Pump();
    InjectMouseMove(Screen(16, 16));
    Pump();
    InjectMouseMove(TPoint{5, 5});  // off every window
    Pump();
    // The cursor goes from a window-less control to a windowed one, then to a window-less one
    // inside another window, then off the form. Each time the old control is left before the new
    // one is entered.
    EXPECT_EQ(events, (std::vector<std::string>{"enter:boxF", "leave:boxF", "enter:panelB", "leave:panelB",
                                                "enter:boxA1", "leave:boxA1"}));
}

TEST_F(ControlsTest, KeysGoToTheFocusedControl) {
    InjectClick(Screen(12, 80));  // panelA takes the focus on click
    Pump();
    ASSERT_TRUE(PanelA->Focused());
    EXPECT_EQ(Form->GetActiveControl(), PanelA);
    Log().clear();
    InjectKeyPress('A', 'a');
    Pump();
    // Key entries hold the virtual key as a number, 65 for 'A', and char entries hold the
    // character itself.
    EXPECT_EQ(Log(), (std::vector<std::string>{"key:panelA:65", "char:panelA:a"}));
}

TEST_F(ControlsTest, KeyPreviewLetsTheFormSeeKeysFirst) {
    PanelB->SetFocus();
    Form->SetKeyPreview(true);
    Form->SetOnKeyDown([](TObject*, uint16_t& key, TShiftState) {
        Log().push_back("form:" + std::to_string(key));
        // The key comes by reference, and setting it to 0 swallows it: panelB never sees 88, but
        // gets 89 after the form has.
        if (key == 'X') key = 0;
    });
    Log().clear();
    InjectKeyPress('X');
    InjectKeyPress('Y');
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"form:88", "form:89", "key:panelB:89"}));
}

TEST_F(ControlsTest, TabMovesFocusInTabOrderAndEntersAndExits) {
    std::vector<std::string> events;
    for (TTestPanel* p : {PanelA, PanelA2, PanelB}) {
        p->SetOnEnter([&events, p](TObject*) { events.push_back("enter:" + p->GetName()); });
        p->SetOnExit([&events, p](TObject*) { events.push_back("exit:" + p->GetName()); });
    }
    PanelA->SetFocus();  // the form gave it the focus when shown, before the handlers were set
    auto tab = [&](bool shift) {
        // Shift goes down before Tab and up after it, so it does not stay pressed for the next
        // call.
        if (shift) InjectKey(VK_SHIFT, true);
        InjectKeyPress(VK_TAB, '\t');
        if (shift) InjectKey(VK_SHIFT, false);
        Pump();
    };
    tab(false);
    EXPECT_TRUE(PanelA2->Focused());
    tab(false);
    EXPECT_TRUE(PanelB->Focused());
    tab(false);
    EXPECT_TRUE(PanelA->Focused());  // wraps
    tab(true);
    EXPECT_TRUE(PanelB->Focused());
    // panelA2 sits inside panelA, so moving into it enters the child without leaving the parent.
    // Moving on to panelB leaves both, the inner one first.
    EXPECT_EQ(events, (std::vector<std::string>{"enter:panelA2", "exit:panelA2", "exit:panelA", "enter:panelB",
                                                "exit:panelB", "enter:panelA", "exit:panelA", "enter:panelB"}));

    // Tab order changes the sequence; a control that wants Tab keeps it; disabled ones are skipped.
    PanelB->SetTabOrder(0);
    // A disabled panelA also keeps its child panelA2 from taking the focus, so Tab finds no other
    // stop and ends on panelB again.
    PanelA->SetEnabled(false);
    PanelB->SetFocus();
    tab(false);
    EXPECT_TRUE(PanelB->Focused());
    PanelA->SetEnabled(true);
    tab(false);
    EXPECT_TRUE(PanelA->Focused());
    // By asking for Tab in its dialog code, panelA receives it as plain key 9 and a character, and
    // the focus stays where it is.
    PanelA->DlgCode = DLGC_WANTTAB;
    Log().clear();
    tab(false);
    EXPECT_TRUE(PanelA->Focused());
    EXPECT_EQ(Log(), (std::vector<std::string>{"key:panelA:9", "char:panelA:\t"}));
}

TEST_F(ControlsTest, ExceptionInAHandlerReachesTheApplicationAndTheLoopGoesOn) {
    PanelB->SetOnClick([](TObject*) { throw EConvertError("'x' is not a valid integer value"); });
    int later = 0;
    BoxF->SetOnClick([&](TObject*) { ++later; });
    // Both clicks are injected before pumping, so the second is handled only if the loop survives
    // the exception thrown by the first.
    InjectClick(Screen(200, 50));
    InjectClick(Screen(165, 15));
    Pump();
    EXPECT_EQ(Exceptions, std::vector<std::string>{"'x' is not a valid integer value"});
    EXPECT_EQ(later, 1);

    // EAbort is silent.
    PanelB->SetOnClick([](TObject*) { throw EAbort("quiet"); });
    InjectClick(Screen(200, 50));
    Pump();
    // The one entry is the conversion error from before; EAbort must add nothing.
    EXPECT_EQ(Exceptions.size(), 1u);
}

TEST_F(ControlsTest, AlignedChildrenFillTheirParentInOrder) {
    auto* host = new TTestPanel(Form, "host", Form, Bounds(0, 0, 200, 100), clWhite);
    auto* top = new TTestBox(Form, "top", host, Bounds(0, 0, 10, 20), clRed);
    auto* left = new TTestBox(Form, "left", host, Bounds(0, 0, 30, 10), clRed);
    auto* client = new TTestBox(Form, "client", host, Bounds(0, 0, 10, 10), clRed);
    top->SetAlign(alTop);
    left->SetAlign(alLeft);
    client->SetAlign(alClient);
    // The top box keeps its height of 20 and takes the full width, the left one keeps its width of
    // 30 and gets the remaining 80 of height, and the client box fills the rest, 170 by 80.
    EXPECT_EQ(top->GetBoundsRect(), Bounds(0, 0, 200, 20));
    EXPECT_EQ(left->GetBoundsRect(), Bounds(0, 20, 30, 80));
    EXPECT_EQ(client->GetBoundsRect(), Bounds(30, 20, 170, 80));
    // Resizing the host has to realign the children at once, with no pump in between: 300 - 30
    // gives 270, and 150 - 20 gives 130.
    host->SetBounds(0, 0, 300, 150);
    EXPECT_EQ(client->GetBoundsRect(), Bounds(30, 20, 270, 130));
}

}  // namespace
