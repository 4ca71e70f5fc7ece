/*
 * Drives buttons on a live form with injected mouse and keyboard input, and checks their state
 * bits, the default-button role and owner drawing. The ButtonTest constructor shows a form with an
 * edit and two buttons, whose click handlers append their names to the shared Clicks list. Tests
 * then inject input or send messages, call Pump to let the work run, and read Clicks, message
 * results or pixels of the form's image. Clicks grows through a test, so later expectations still
 * hold the earlier clicks. TDrawnButton instead answers the draw message in its own WndProc and
 * stores a copy of each record for the last test.
 */
#include <functional>

#include "platform/gui/StdCtrls.h"
#include "testing/gui/GuiFixture.h"

namespace {

// A button that paints itself through CN_DRAWITEM and keeps the records it was given.
class TDrawnButton : public TButton {
public:
    explicit TDrawnButton(TComponent* owner) : TButton(owner) {}
    std::vector<TDrawItemStruct> Items;

protected:
    void CreateParams(TCreateParams& Params) override {
        TButton::CreateParams(Params);
        // The inherited call has to come first: it fills in Params, and an assignment made there
        // later could wipe out the owner-draw style added here.
        Params.Style |= BS_OWNERDRAW;
    }
    void WndProc(TMessage& Message) override {
        if (Message.Msg == CN_DRAWITEM) {
            // LParam carries the address of the sender's structure, so the record is copied to be
            // read after the message has returned. The test reads its plain fields and leaves the
            // copied DC pointer alone.
            auto* item = reinterpret_cast<TDrawItemStruct*>(Message.LParam);
            Items.push_back(*item);
            item->DC->FillSolid(item->RcItem, clRed);
            // A non-zero result reports the item as drawn, and returning here keeps TButton from
            // handling the message too.
            Message.Result = 1;
            return;
        }
        TButton::WndProc(Message);
    }
};

class ButtonTest : public GuiTest {
protected:
    ButtonTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 320, 200);
        Edit = new TEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, 150, 21);
        Ok = AddButton("Ok", 10);
        Other = AddButton("Other", 100);
        Ok->SetDefault(true);
        Form->Show();
        Pump();
    }
    TButton* AddButton(const char* name, int32_t left) {
        auto* b = new TButton(Form);
        b->SetName(name);
        b->SetParent(Form);
        b->SetBounds(left, 60, 75, 25);
        // The lambda keeps the name pointer, not a copy of the text, so callers must pass a string
        // that outlives the button, as the literals above do.
        b->SetOnClick([this, name](TObject*) { Clicks.push_back(name); });
        return b;
    }
    void Enter() {
        InjectKeyPress(VK_RETURN, '\r');
        Pump();
    }
    // The colour of the form's image at a client point.
    TColorRef Pixel(int32_t x, int32_t y) {
        // The image has red in bits 16 to 23 and blue in the low byte, while a TColorRef has red
        // lowest. The outer bytes change places, green stays and the top byte is dropped:
        // 0xFFFF0000 becomes 0x000000FF.
        uint32_t p = GetWindowImage(Form->GetHandle())->PixelAt(x, y);
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    // Left and Top are relative to the parent, so this works only for buttons placed directly on
    // the form.
    TColorRef TopLeftPixel(TButton* b) { return Pixel(b->GetLeft(), b->GetTop()); }
    TForm* Form;
    TEdit* Edit;
    TButton* Ok;
    TButton* Other;
    std::vector<std::string> Clicks;
};

TEST_F(ButtonTest, SetStateKeepsThePushedLookUntilCleared) {
    EXPECT_EQ(Ok->Perform(BM_GETSTATE) & BST_PUSHED, 0);
    Ok->Perform(BM_SETSTATE, 1);
    EXPECT_EQ(Ok->Perform(BM_GETSTATE) & BST_PUSHED, static_cast<LRESULT>(BST_PUSHED));
    Pump();
    EXPECT_EQ(Ok->Perform(BM_GETSTATE) & BST_PUSHED, static_cast<LRESULT>(BST_PUSHED));  // painting keeps it
    Ok->Perform(BM_SETSTATE, 0);
    EXPECT_EQ(Ok->Perform(BM_GETSTATE) & BST_PUSHED, 0);
    EXPECT_TRUE(Clicks.empty());

    // The mouse pushes the button while held; the focus shows in the state too.
    InjectMouseMove(Center(Other));
    InjectMouseButton(Center(Other), ibLeft, true);
    Pump();
    // No mask here: pressing must set the focus bit along with the pushed bit and nothing else.
    // After the release only the focus is left.
    EXPECT_EQ(Other->Perform(BM_GETSTATE), static_cast<LRESULT>(BST_PUSHED | BST_FOCUS));
    InjectMouseButton(Center(Other), ibLeft, false);
    Pump();
    EXPECT_EQ(Other->Perform(BM_GETSTATE), static_cast<LRESULT>(BST_FOCUS));
    EXPECT_EQ(Clicks, std::vector<std::string>{"Other"});
}

TEST_F(ButtonTest, EnterClicksTheFocusedButtonOrElseTheDefaultOne) {
    ASSERT_TRUE(Edit->Focused());
    Enter();
    EXPECT_EQ(Clicks, std::vector<std::string>{"Ok"});
    EXPECT_EQ(TopLeftPixel(Ok), ColorToRGB(clWindowFrame));
    EXPECT_NE(TopLeftPixel(Other), ColorToRGB(clWindowFrame));

    // Another button with the focus takes the default role and its frame from the Default one.
    Other->SetFocus();
    Pump();
    EXPECT_EQ(Other->Perform(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, static_cast<LRESULT>(DLGC_DEFPUSHBUTTON));
    EXPECT_EQ(Ok->Perform(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, 0);
    EXPECT_NE(TopLeftPixel(Ok), ColorToRGB(clWindowFrame));
    EXPECT_EQ(TopLeftPixel(Other), ColorToRGB(clWindowFrame));
    Enter();
    EXPECT_EQ(Clicks, (std::vector<std::string>{"Ok", "Other"}));

    // Back on a control that is no button, the Default button is the active one again; moving
    // Default moves the role at once.
    Edit->SetFocus();
    Ok->SetDefault(false);
    Other->SetDefault(true);
    Pump();
    EXPECT_NE(TopLeftPixel(Ok), ColorToRGB(clWindowFrame));
    EXPECT_EQ(TopLeftPixel(Other), ColorToRGB(clWindowFrame));
    Enter();
    EXPECT_EQ(Clicks, (std::vector<std::string>{"Ok", "Other", "Other"}));
}

TEST_F(ButtonTest, OwnerDrawnButtonPaintsThroughItsParent) {
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(10, 100, 200, 60);
    auto* drawn = new TDrawnButton(Form);
    drawn->SetParent(panel);
    drawn->SetBounds(20, 10, 80, 30);
    Pump();
    ASSERT_FALSE(drawn->Items.empty());
    // This reference points into Items, so it must not be used once the loop below clears the
    // vector.
    const TDrawItemStruct& first = drawn->Items.back();
    EXPECT_EQ(first.CtlType, ODT_BUTTON);
    EXPECT_EQ(first.ItemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(first.HwndItem, drawn->GetHandle());
    EXPECT_EQ(first.CtlID, static_cast<uint32_t>(GetWindowLong(drawn->GetHandle(), GWL_ID)));
    EXPECT_EQ(first.RcItem, drawn->GetClientRect());
    EXPECT_EQ(first.ItemState, 0u);
    // What the handler drew is the button's face.
    TPoint mid = Form->ScreenToClient(Center(drawn));
    // Center gives a screen point, and it is converted through the form and not the panel because
    // Pixel reads the form's image.
    EXPECT_EQ(Pixel(mid.X, mid.Y), ColorToRGB(clRed));

    // The rows run in order, each from the state the one before left. The push of the first row
    // still holds when the second sets the focus, so both bits are expected there. Disabling drops
    // the focus bit, and enabling does not bring it back, hence the final 0.
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t state;
    } cases[] = {
        {"pushed", [&] { drawn->Perform(BM_SETSTATE, 1); }, ODS_SELECTED},
        {"pushed and focused", [&] { drawn->SetFocus(); }, ODS_SELECTED | ODS_FOCUS},
        {"focused", [&] { drawn->Perform(BM_SETSTATE, 0); }, ODS_FOCUS},
        {"disabled", [&] { drawn->SetEnabled(false); }, ODS_DISABLED},
        {"enabled again", [&] { drawn->SetEnabled(true); }, 0},
    };
    for (const Case& c : cases) {
        // With the list emptied first, the assertion below proves that this change alone caused a
        // repaint.
        drawn->Items.clear();
        c.change();
        Pump();
        ASSERT_FALSE(drawn->Items.empty()) << c.what;
        EXPECT_EQ(drawn->Items.back().ItemState, c.state) << c.what;
    }
}

}  // namespace
