// A frame laid out like the planner's main window (tabs, the topic chooser, the area buttons, the preview
// area) shown through the SDL2 backend on a real X server: a click on an area button and a key in the
// chooser go in through the server, and what the server shows of the window is read back and matched
// against the headless capture of the same screen after the same input. Without a display to open the
// case is skipped with the reason (a failure when KELBOR_REQUIRE_DISPLAY is set). Set KELBOR_KEEP_PNG to
// a folder to keep both images for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/gfx/ImageCompare.h"
#include "testing/ui/ELMTestSupport.h"
#include "testing/xserver/XServer.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMScrollBox.h"
#include "ui/controls/ELMSimpleLabel.h"
#include "ui/controls/ELMSimplePanel.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"

namespace {

const char* const kAreas[] = {"Communication",
                              "Creative Development",
                              "Mathematical Development",
                              "Personal, Social and Emotional",
                              "Physical Development",
                              "Knowledge and Understanding",
                              "Show All",
                              "Send to Short term Plans"};

// The frame's controls (owned by the form) and what its handlers saw.
struct TFrame {
    TForm* Form = nullptr;
    TELMLabeledListComboBox* Chooser = nullptr;
    TELMButtonPanel* Areas = nullptr;
    std::vector<int> AreaClicks;
    int Accepted = 0;

    TELMSpeedButton* AreaButton(int i) const { return Areas->GetButtons()->GetItem(i)->GetButton(); }
    // An area button's rectangle in the form's window.
    TRect AreaRect(int i) const {
        TELMSpeedButton* b = AreaButton(i);
        const TPoint at = b->ClientToScreen(TPoint{0, 0});
        TRect window;
        GetWindowRect(Form->GetHandle(), window);
        return Bounds(at.X - window.Left, at.Y - window.Top, b->GetWidth(), b->GetHeight());
    }
};

TELMSimplePanel* Group(TWinControl* parent, const char* title, int32_t left, int32_t width, TAlign align) {
    auto* group = new TELMSimplePanel(parent);
    group->SetParent(parent);
    group->SetBounds(left, 0, width, 177);
    group->SetAlign(align);
    group->GetBevel()->SetStyleOuter(bvRaised);
    group->GetBevel()->SetStyleInner(bvLowered);
    group->GetBevel()->SetBorderWidth(2);
    auto* caption = new TELMSimpleLabel(parent);
    caption->SetParent(group);
    caption->SetLeft(8);
    caption->SetTop(6);
    caption->GetFont()->SetStyle(TFontStyles{fsBold});
    caption->SetCaption(title);
    return group;
}

// Builds and shows the frame with the chooser focused on "Space".
void BuildFrame(TFrame& f) {
    f.Form = new TForm(Application);
    f.Form->SetName("Form1");
    f.Form->SetCaption("Kelbor 2");
    f.Form->GetFont()->SetName("Tahoma");
    f.Form->SetLeft(40);
    f.Form->SetTop(40);
    f.Form->SetClientWidth(801);
    f.Form->SetClientHeight(566);

    auto* pages = new TELMPageControl(f.Form);
    pages->SetParent(f.Form);
    pages->SetAlign(alClient);
    pages->SetTabWidth(200);
    pages->SetHotTrack(true);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"Topic Planner", "Topic List", "About"}) {
        auto* sheet = new TELMTabSheet(f.Form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }

    auto* top = new TELMSimplePanel(f.Form);
    top->SetParent(sheets[0]);
    top->SetAlign(alTop);
    top->SetHeight(177);
    TELMSimplePanel* topics = Group(top, "Topics", 0, 200, alLeft);
    Group(top, "Resources", 200, 110, alLeft);
    TELMSimplePanel* areas = Group(top, "Areas", 310, 330, alLeft);
    Group(top, "Activity", 640, 0, alClient);

    f.Chooser = new TELMLabeledListComboBox(f.Form);
    f.Chooser->SetParent(topics);
    f.Chooser->GetFont()->SetName("Comic Sans MS");
    f.Chooser->GetFont()->SetHeight(-19);
    f.Chooser->GetFont()->SetStyle(TFontStyles{fsBold});
    f.Chooser->SetDropDownWidth(250);
    f.Chooser->SetBounds(10, 60, 180, 30);
    for (const char* topic : {"Animals", "Autumn", "Minibeasts", "Space", "Transport"})
        f.Chooser->GetItems()->Add(topic);
    f.Chooser->SetText("Space");
    f.Chooser->SetOnDropDownAccept([&f](TObject*) { ++f.Accepted; });

    f.Areas = new TELMButtonPanel(f.Form);
    f.Areas->SetParent(areas);
    f.Areas->SetButtonWidth(155);
    f.Areas->SetButtonHeight(35);
    f.Areas->GetButtons()->BeginUpdate();
    for (int i = 0; i < 8; ++i) {
        ELMSBtn::TELMSpecialButton* item = f.Areas->GetButtons()->Add();
        item->SetCaption(kAreas[i]);
        if (i < 7) item->SetGroupIndex(1);
        item->SetOnClick([&f](TObject*, int32_t index) { f.AreaClicks.push_back(index); });
    }
    f.Areas->SetBounds(8, 26, 315, 145);
    f.Areas->GetButtons()->EndUpdate();
    f.Areas->GetButtons()->GetItem(6)->SetPressed(true);

    auto* preview = new TELMScrollBox(f.Form);
    preview->SetParent(sheets[0]);
    preview->SetAlign(alClient);
    preview->SetColor(clWhite);

    f.Form->Show();
    Application->ProcessMessages();
    f.Chooser->SetFocus();
    Application->ProcessMessages();
}

TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }

void Keep(const TBitmap& image, const char* name) {
    if (const char* dir = std::getenv("KELBOR_KEEP_PNG")) image.SaveToPNGFile(std::string(dir) + "/" + name);
}

class DisplayServer : public ::testing::Test {
protected:
    DisplayServer() : FClockGuard(FClock), FConfig("XDG_CONFIG_HOME", FDir.Path()) {}
    ~DisplayServer() override {
        if (FStarted) Stop();
        SetBackend(CreateHeadlessBackend());
    }
    void Start(std::unique_ptr<TGuiBackend> backend) {
        SetBackend(std::move(backend));
        InitApplication();
        Application->SetTitle("Kelbor");
        ELMClassInitialize(UniqueName("elmdisplay"));
        FStarted = true;
    }
    void Stop() {
        ELMClassFinalize();
        DoneApplication();
        ResetWindowSystem();
        FStarted = false;
    }

    TFakeClock FClock;
    TClockGuard FClockGuard;
    TTempFolder FDir;
    TEnvGuard FConfig;
    bool FStarted = false;
};

}  // namespace

TEST_F(DisplayServer, PlannerFrameShowsOnTheServerAsHeadless) {
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());

    // The same screen headless: before and after a click on "Mathematical Development" and Up in the chooser.
    TBitmap before, headless;
    TRect button;
    {
        Start(CreateHeadlessBackend());
        TFrame f;
        BuildFrame(f);
        ASSERT_TRUE(CaptureWindowImage(f.Form->GetHandle(), before));
        button = f.AreaRect(2);
        InjectClick(Center(f.AreaButton(2)));
        InjectKeyPress(VK_UP);
        Application->ProcessMessages();
        ASSERT_EQ(f.AreaClicks, std::vector<int>{2});
        ASSERT_EQ(f.Chooser->GetText(), "Minibeasts");
        ASSERT_TRUE(CaptureWindowImage(f.Form->GetHandle(), headless));
        Stop();
    }
    Keep(headless, "main-frame-headless.png");

    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the SDL2 backend cannot open the display");
    Start(std::move(sdl));
    ASSERT_FALSE(Backend().IsHeadless());
    TFrame f;
    BuildFrame(f);
    const HWND form = f.Form->GetHandle();
    ASSERT_TRUE(server.WaitShown(form)) << "the frame never showed on the X server";

    ASSERT_TRUE(server.Click(form, Center(f.AreaButton(2))));
    ASSERT_TRUE(PumpUntil([&] { return !f.AreaClicks.empty(); })) << "the click never reached the button";
    EXPECT_EQ(f.AreaClicks, std::vector<int>{2});
    EXPECT_TRUE(f.Areas->GetButtons()->GetItem(2)->GetPressed());
    EXPECT_FALSE(f.Areas->GetButtons()->GetItem(6)->GetPressed());

    ASSERT_TRUE(server.PressKey(form, VK_UP));
    ASSERT_TRUE(PumpUntil([&] { return f.Accepted > 0; })) << "the key never reached the chooser";
    EXPECT_EQ(f.Chooser->GetText(), "Minibeasts");
    EXPECT_EQ(f.Accepted, 1);

    UpdateAllWindows();
    TBitmap shown;
    ASSERT_TRUE(server.ReadBack(form, shown));
    Keep(shown, "main-frame-shown.png");
    EXPECT_TRUE(ImagesAlike(headless, shown));
    // The pressed button as the server shows it is the headless one, not the one before the click.
    TBitmap shownButton, headlessButton, beforeButton;
    Crop(shown, button, shownButton);
    Crop(headless, button, headlessButton);
    Crop(before, button, beforeButton);
    EXPECT_TRUE(ImagesAlike(headlessButton, shownButton));
    EXPECT_FALSE(ImagesAlike(beforeButton, shownButton));

    // Letter, space and digit keys arrive as typed characters.
    f.Chooser->SetText("");
    for (uint16_t vk : {uint16_t('T'), uint16_t(VK_SPACE), uint16_t('7')}) ASSERT_TRUE(server.PressKey(form, vk));
    EXPECT_TRUE(PumpUntil([&] { return f.Chooser->GetText().size() >= 3; }));
    EXPECT_EQ(f.Chooser->GetText(), "t 7");
}
