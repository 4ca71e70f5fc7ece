// The about box: its texts from settings and the version block, the own-style layout of each
// icon style, the standard style's system box, placement on the main form, and a styler that
// cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/PictureControls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Strings.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMAboutDlg.h"
#include "ui/controls/ELMButton.h"
#include "ui/controls/ELMFormStyler.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Saves a window's picture into the folder named by KELBOR_SHOT_DIR (nothing without it).
void SaveShot(TCustomForm* f, const std::string& name) {
    TBitmap shot;
    // The capture comes before the folder is looked up, so it is checked in every run, even when
    // no picture is saved.
    ASSERT_TRUE(CaptureWindowImage(f->GetHandle(), shot));
    const char* dir = std::getenv("KELBOR_SHOT_DIR");
    if (!dir) return;
    const std::vector<uint8_t> png = shot.SaveToPNGBytes();
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Gives each test a visible main form and an about box owned by it. The dialog is modal, so checks
// on the open form have to run from inside Execute, which is what Show arranges.
class ELMAboutDlgTest : public ELMTest {
protected:
    ELMAboutDlgTest() {
        Application->CreateForm(Main);
        // Placement tests measure against this rectangle, so the form gets fixed bounds.
        Main->SetBounds(200, 150, 500, 400);
        Main->Show();
        Application->ProcessMessages();
        About = new TELMAboutDlg(Main);
    }
    // Runs Execute; Inspect sees the shown form once, then the form is closed with OK.
    bool Show(std::function<void(TCustomForm*)> Inspect) {
        bool seen = false;
        // Execute blocks in its modal loop, and the idle event is the way into it. Idle calls that
        // come before the modal form is active are passed over.
        Application->SetOnIdle([&](TObject*, bool&) {
            TCustomForm* f = Screen->GetActiveForm();
            if (seen || !f || !f->GetFormState().Contains(fsModal)) return;
            // Set before Inspect runs, so an idle event raised by the inspection itself does not
            // start it a second time.
            seen = true;
            Inspect(f);
            f->SetModalResult(mrOk);
        });
        const bool shown = About->Execute();
        // The handler refers to locals of this function and must be gone before it returns.
        Application->SetOnIdle(nullptr);
        // Without this check a dialog that never appeared would pass, as none of the expectations
        // in Inspect would have run.
        EXPECT_TRUE(seen);
        return shown;
    }
    // Null when the form has no component of that name or it is of another class.
    template <class T = TControl>
    static T* Find(TCustomForm* f, const char* name) {
        return dynamic_cast<T*>(f->FindComponent(name));
    }

    TForm* Main = nullptr;
    TELMAboutDlg* About = nullptr;
};

// Goes through the sources of the texts in turn: bare settings, the version block, explicit texts
// over the block, and then the defaults built from the registry path parts.
TEST_F(ELMAboutDlgTest, TextsFromSettingsAndVersionBlock) {
    EXPECT_EQ(About->NameText(), "Kelbor") << "the application title";
    EXPECT_EQ(About->VersionText(), "");
    EXPECT_EQ(About->CopyrightText(), "");
    EXPECT_EQ(TELMAboutDlg::DefaultCaption(), "Info Kelbor...");

    About->SetUseResInfo(true);
    EXPECT_EQ(About->NameText(), "Kelbor 2");
    EXPECT_EQ(About->CopyrightText(), "\rCopyright (c) Murvale");
    EXPECT_EQ(About->DescriptionText(), "Kelbor 2 topic planner");
    const struct {
        TELMAboutVersionStyle Style;
        const char* Text;
    } versions[] = {{vsProg, "Version 2.5"},
                    {vsFileShort, "Version 2.5"},
                    {vsFileFull, "Version 2.5.0.0"},
                    {vsFileBuild, "Version 2.5 (Build 0.0)"}};
    for (const auto& v : versions) {
        About->SetUseResVersionInfoStyle(v.Style);
        EXPECT_EQ(About->VersionText(), v.Text) << v.Style;
    }
    // Explicit texts win although the version block is still switched on.
    About->SetVersion("v9");
    About->SetAppname("Planner");
    EXPECT_EQ(About->VersionText(), "v9");
    EXPECT_EQ(About->NameText(), "Planner");

    // The explicit version has to be emptied again, or it would hide the default checked below.
    About->SetVersion("");
    About->SetUseResInfo(false);
    About->SetUseDefault(true);
    ELMApplication->SetRegistryPathPrefix("Murvale");
    ELMApplication->SetRegistryPathSuffix("2.5");
    EXPECT_EQ(About->CopyrightText(), "\rCopyright \xA9 by Murvale");
    EXPECT_EQ(About->VersionText(), "Version 2.5");
    About->SetCopyright("Mine");
    EXPECT_EQ(About->CopyrightText(), "Mine");
}

TEST_F(ELMAboutDlgTest, OwnStyleLayoutPerIconStyle) {
    About->SetDescription("A planner");
    About->SetCopyright("Copyright Murvale");
    // Width is the expected client width, X and Y the place of the name label, and Below the
    // highest position allowed for the first line under the name.
    struct Case {
        TELMAboutIconStyle Style;
        int32_t Width, X, Y, Below;
        bool Image;
    } cases[] = {
        {isNone, 340, 10, 10, 60, false}, {isStandard, 410, 60, 12, 66, true}, {isExtended, 440, 65, 24, 49, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Style));
        About->SetIconStyle(c.Style);
        EXPECT_TRUE(Show([&](TCustomForm* f) {
            EXPECT_EQ(f->GetClientWidth(), c.Width);
            auto* name = Find<TLabel>(f, "lblName");
            EXPECT_EQ(name->GetLeft(), c.X);
            EXPECT_EQ(name->GetTop(), c.Y);
            EXPECT_TRUE(name->GetFont()->GetStyle().Contains(fsBold));
            EXPECT_EQ(Find(f, "Image")->GetVisible(), c.Image);
            auto* version = Find<TLabel>(f, "lblVersion");
            EXPECT_EQ(version->GetCaption(), "") << "no version line without a source";
            auto* description = Find<TLabel>(f, "lblDescription");
            // The line keeps its fixed place unless a tall name pushes it down. For isStandard a
            // name 20 high ends at 32, and with the gap of 10 that is 42, so 66 holds; a name 50
            // high would give 72.
            EXPECT_EQ(description->GetTop(), std::max(c.Below, name->GetTop() + name->GetHeight() + 10))
                << "the first line below the name";
            auto* copyright = Find<TLabel>(f, "lblCopyright");
            EXPECT_EQ(copyright->GetTop(), description->GetTop() + description->GetHeight() + 24);
            // No jump or e-mail text: hidden, the bevel after their gaps (3 and 6).
            EXPECT_FALSE(Find(f, "lblJump")->GetVisible());
            EXPECT_FALSE(Find(f, "lblEMail")->GetVisible());
            auto* bevel = Find(f, "Bevel");
            // The gaps of the two hidden labels are still counted, so hiding them closes up only
            // their heights.
            EXPECT_EQ(bevel->GetTop(), copyright->GetTop() + copyright->GetHeight() + 1 + 3 + 6);
            EXPECT_EQ(bevel->GetLeft(), c.X);
            auto* info1 = Find<TLabel>(f, "lblinfo1");
            auto* info2 = Find<TLabel>(f, "lblinfo2");
            EXPECT_EQ(info1->GetTop(), bevel->GetTop() + 9);
            EXPECT_EQ(info1->GetWidth(), 150);
            EXPECT_EQ(info2->GetLeft(), c.X + 150);
            EXPECT_EQ(info1->GetCaption(), "Available Memory:\rPlatform, CPU:");
            // Memory size and processor differ between machines, so only the fixed parts of the
            // text are compared.
            EXPECT_NE(info2->GetCaption().find(" KB\r"), std::string::npos);
            EXPECT_NE(info2->GetCaption().find("or compatible"), std::string::npos);
            auto* ok = Find<TELMButton>(f, "OKButton");
            EXPECT_EQ(ok->GetLeft(), f->GetClientWidth() - ok->GetWidth() - 6);
            EXPECT_EQ(ok->GetTop(), info1->GetTop() + info1->GetHeight() + 24);
            // The form's height follows from the chain of positions above, ending 6 pixels below
            // the OK button.
            EXPECT_EQ(f->GetClientHeight(), ok->GetTop() + ok->GetHeight() + 6);
            EXPECT_EQ(f->GetActiveControl(), ok);
            EXPECT_FALSE(Find(f, "CustomButton")->GetVisible());
            EXPECT_EQ(f->GetCaption(), "Info Kelbor...");
            SaveShot(f, "elm-about-" + std::to_string(c.Style) + ".png");
        }));
    }
}

// Fills every optional part, so that the positions with both links visible can be compared with
// the hidden case of the layout test.
TEST_F(ELMAboutDlgTest, JumpEMailCustomButtonAndHints) {
    About->SetIconStyle(isNone);
    About->SetJump("https://example.org");
    About->SetEMail("info@example.org");
    About->SetCustomButton("&More");
    About->SetCaptionTitle("About");
    About->GetHints()->Add("Close");
    About->GetHints()->Add("More");
    int customClicks = 0;
    About->SetOnCustomClick([&](TObject*) { ++customClicks; });
    Show([&](TCustomForm* f) {
        auto* jump = Find<TLabel>(f, "lblJump");
        auto* email = Find<TLabel>(f, "lblEMail");
        EXPECT_EQ(jump->GetFont()->GetColor(), clBlue);
        EXPECT_TRUE(email->GetFont()->GetStyle().Contains(fsUnderline));
        EXPECT_EQ(email->GetTop(), jump->GetTop() + jump->GetHeight() + 6);
        EXPECT_EQ(Find(f, "Bevel")->GetTop(), email->GetTop() + email->GetHeight() + 6);
        auto* custom = Find<TELMButton>(f, "CustomButton");
        auto* ok = Find<TELMButton>(f, "OKButton");
        EXPECT_TRUE(custom->GetVisible());
        EXPECT_EQ(custom->GetCaption(), "&More");
        // The buttons are placed from the right edge: OK first, then the custom button 6 pixels to
        // its left.
        EXPECT_EQ(custom->GetLeft(), ok->GetLeft() - custom->GetWidth() - 6);
        custom->Click();
        // Hints are handed out by position: the first line to OK, the second to the custom button.
        EXPECT_EQ(ok->GetHint(), "Close");
        EXPECT_EQ(custom->GetHint(), "More");
        EXPECT_EQ(f->GetCaption(), "About");
        // A title set while the dialog is open must reach the live form, not just the next one.
        About->SetCaptionTitle("Renamed");
        EXPECT_EQ(f->GetCaption(), "Renamed");
        SaveShot(f, "elm-about-links.png");
    });
    EXPECT_EQ(customClicks, 1);
    // Once Execute has returned, the component must no longer point to the closed form.
    EXPECT_EQ(About->GetForm(), nullptr);
}

TEST_F(ELMAboutDlgTest, StandardStyleShowsTheNameAloneWithoutCaptionTitle) {
    About->SetStyle(bsStandard);
    About->SetAppname("Planner");
    // The system box is captioned "About " and the title part of its text.
    for (const char* title : {"", "Info"}) {
        About->SetCaptionTitle(title);
        // The first character tells the cases apart: an empty title falls back to the application
        // name, and "Info" replaces it.
        EXPECT_TRUE(Show([&](TCustomForm* f) { EXPECT_EQ(f->GetCaption(), *title ? "About Info" : "About Planner"); }));
    }
}

TEST_F(ELMAboutDlgTest, MainFormRelativePlacement) {
    About->SetRelatePos(brMainForm);
    Show([&](TCustomForm* f) {
        const TRect main = ELMGetDialogPosRect(brMainForm);
        EXPECT_EQ(main.Left, Main->GetLeft());
        // Centred with integer division: a dialog 340 wide over a main form at 200 with width 500
        // starts at 200 + 160 / 2 = 280.
        EXPECT_EQ(f->GetLeft(), main.Left + (main.Width() - f->GetWidth()) / 2);
        EXPECT_EQ(f->GetTop(), main.Top + (main.Height() - f->GetHeight()) / 2);
    });
    About->SetPosition(bpTopLeft);
    Show([&](TCustomForm* f) {
        EXPECT_EQ(f->GetLeft(), ELMGetDialogPosRect(brMainForm).Left);
        EXPECT_EQ(f->GetTop(), ELMGetDialogPosRect(brMainForm).Top);
    });
}

TEST_F(ELMAboutDlgTest, ImageListFillsTheForm) {
    TELMImageList list(nullptr);
    TBitmap red(16, 16);
    red.GetCanvas()->FillSolid(TRect{0, 0, 16, 16}, clRed);
    list.AddList(16, 16, false)->Add(&red);
    // The run without the list is the control: the same pixel must not be red there, or the second
    // run would prove nothing.
    for (bool withList : {false, true}) {
        About->SetContainer(withList ? &list : nullptr);
        Show([&](TCustomForm* f) {
            TBitmap shot;
            ASSERT_TRUE(CaptureWindowImage(f->GetHandle(), shot));
            // The pixel lies near the right edge, far beyond the 16 pixels of one image, so a
            // single copy in the left corner would not pass. PixelAt has red in the high byte.
            EXPECT_EQ(shot.PixelAt(f->GetClientWidth() - 3, 3) == 0xFF0000u, withList);
        });
    }
    // The list is a local and is destroyed before the fixture's about box, so the reference is
    // dropped first.
    About->SetContainer(nullptr);
}

TEST_F(ELMAboutDlgTest, ShowsWhileAnotherFormHasTheStyler) {
    // The styler sits on the main form before the dialog opens with caption fill on; Execute must
    // still show the dialog and report success.
    auto* styler = new TELMFormStyler(Main);
    About->SetCaptionFill(true);
    EXPECT_TRUE(Show([](TCustomForm*) {}));
    // The main form owns the styler, but deleting it here removes it before the fixture is torn
    // down.
    delete styler;
}

}  // namespace
