#include <memory>

#include "db/components/OAKDlgWait.h"
#include "testing/gui/DialogFixture.h"

namespace {

class WaitWindowTest : public DialogTest {
protected:
    // Opens a wait window and counts its showings (the form's own handler still runs).
    TfrmWait* OpenCounted(const AnsiString& message) {
        TfrmWait* wait = TfrmWait::Open(message);
        wait->SetOnShow([this, wait](TObject* sender) {
            ++Shows;
            wait->FormShow(sender);
        });
        return wait;
    }
    // An operation that has run past the show delay at `percent`: the window shows when the
    // rule allows it.
    TfrmWait* OpenShownAt(int32_t percent) {
        TfrmWait* wait = OpenCounted("Copy Table...");
        wait->Progress(percent);
        Advance(500);
        wait->Progress(percent);
        return wait;
    }
    // Finishes the wait window and lets the application free it.
    void FinishAndFree(TfrmWait* wait) {
        std::weak_ptr<bool> alive = wait->AliveToken();
        wait->Finish();
        Pump();
        EXPECT_TRUE(alive.expired()) << "the finished window frees itself";
    }
    bool MainEnabled() { return IsWindowEnabled(Main->GetHandle()); }
    int Shows = 0;
};

TEST_F(WaitWindowTest, AnOperationFinishedWithinTheDelayNeverShowsTheWindow) {
    TfrmWait* wait = OpenCounted("Import Table...");
    for (int32_t percent = 0; percent <= 100; percent += 10) {
        Advance(45);
        EXPECT_TRUE(wait->Progress(percent));
    }
    EXPECT_EQ(wait->pb->GetPosition(), 100);
    EXPECT_FALSE(wait->GetVisible());
    // The timer falls due after the end: a finished operation shows nothing.
    Advance(500);
    FinishAndFree(wait);
    Advance(1000);
    Pump();
    EXPECT_EQ(Shows, 0);
    EXPECT_TRUE(MainEnabled());
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
}

TEST_F(WaitWindowTest, ShowsAfterTheDelayOnlyWhenLessThanHalfDone) {
    const struct {
        int32_t percent;
        bool shown;
    } cases[] = {{0, true}, {50, true}, {51, false}, {60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        Shows = 0;
        TfrmWait* wait = OpenCounted("Restructure Table...");
        wait->Progress(c.percent);
        Advance(499);
        wait->Progress(c.percent);
        EXPECT_EQ(Shows, 0) << "not before the full delay";
        Advance(1);
        wait->Progress(c.percent);
        EXPECT_EQ(wait->GetVisible(), c.shown);
        EXPECT_EQ(wait->GetShown(), c.shown);
        EXPECT_EQ(MainEnabled(), !c.shown) << "a shown wait window shuts the others out";
        if (c.shown) {
            EXPECT_EQ(GetActiveWindow(), wait->GetHandle());
            EXPECT_EQ(wait->lMessage->GetCaption(), "Restructure Table...");
        }
        // The timer fires once: a window not shown then stays hidden however long the work runs.
        Advance(5000);
        wait->Progress(10);
        EXPECT_EQ(Shows, c.shown ? 1 : 0);
        FinishAndFree(wait);
        EXPECT_TRUE(MainEnabled());
        EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
    }
}

TEST_F(WaitWindowTest, AbortStopsTheOperationAtItsNextStepAndKeepsTheWindowUntilFinished) {
    const struct {
        const char* how;
        std::function<void(TfrmWait*)> abort;
    } cases[] = {
        {"click", [](TfrmWait* w) { InjectClick(Center(w->btnCancel)); }},
        {"Enter", [](TfrmWait*) { InjectKeyPress(VK_RETURN, '\r'); }},
        {"Escape", [](TfrmWait*) { InjectKeyPress(VK_ESCAPE, 0x1B); }},
        {"window closed", [](TfrmWait* w) { NativeCloseRequest(w->GetHandle()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TfrmWait* wait = OpenShownAt(20);
        ASSERT_TRUE(wait->GetVisible());
        c.abort(wait);
        EXPECT_FALSE(wait->GetCancelled()) << "nothing happens until the operation pumps messages";
        EXPECT_FALSE(wait->Progress(21));
        EXPECT_TRUE(wait->GetCancelled());
        // The window is still there for the caller, which finishes it.
        EXPECT_TRUE(wait->GetVisible());
        EXPECT_EQ(wait->pb->GetPosition(), 21);
        FinishAndFree(wait);
        EXPECT_TRUE(MainEnabled());
    }
}

TEST_F(WaitWindowTest, BackgroundModeMinimisesTheApplicationAndRestoringBringsTheWindowBack) {
    int appRestores = 0;
    Application->SetOnRestore([&](TObject*) { ++appRestores; });
    TfrmWait* wait = OpenShownAt(10);
    ASSERT_TRUE(wait->GetVisible());

    InjectClick(Center(wait->btnBgMode));
    EXPECT_TRUE(wait->Progress(15));
    EXPECT_FALSE(wait->GetVisible());
    EXPECT_TRUE(IsIconic(Main->GetHandle()));
    EXPECT_TRUE(MainEnabled());
    Advance(2000);
    EXPECT_TRUE(wait->Progress(30));
    EXPECT_FALSE(wait->GetVisible()) << "stays hidden while the application is minimised";

    // Restoring the application starts the window again: it comes back after the delay.
    Application->Restore();
    EXPECT_FALSE(IsIconic(Main->GetHandle()));
    EXPECT_EQ(appRestores, 0);
    EXPECT_FALSE(wait->GetVisible());
    Advance(500);
    EXPECT_TRUE(wait->Progress(35));
    EXPECT_TRUE(wait->GetVisible());
    EXPECT_FALSE(MainEnabled());
    EXPECT_EQ(wait->lMessage->GetCaption(), "Copy Table...");

    // The application has its own restore handler back.
    Application->Restore();
    EXPECT_EQ(appRestores, 1);
    FinishAndFree(wait);
    EXPECT_TRUE(MainEnabled());
}

TEST_F(WaitWindowTest, FinishingInBackgroundModeRestoresTheApplication) {
    int appRestores = 0;
    Application->SetOnRestore([&](TObject*) { ++appRestores; });
    TfrmWait* wait = OpenShownAt(10);
    InjectClick(Center(wait->btnBgMode));
    wait->Progress(90);
    ASSERT_TRUE(IsIconic(Main->GetHandle()));
    FinishAndFree(wait);
    EXPECT_FALSE(IsIconic(Main->GetHandle()));
    EXPECT_EQ(appRestores, 1) << "the application's own handler sees the restore";
    EXPECT_TRUE(MainEnabled());
}

TEST_F(WaitWindowTest, FreeingTheWindowEarlyGivesTheApplicationBack) {
    int appRestores = 0;
    Application->SetOnRestore([&](TObject*) { ++appRestores; });
    // Freed while shown: the other windows work again.
    TfrmWait* shown = OpenShownAt(10);
    ASSERT_FALSE(MainEnabled());
    delete shown;
    EXPECT_TRUE(MainEnabled());
    // Freed in background mode: the application's restore handler is its own again.
    TfrmWait* background = OpenShownAt(10);
    InjectClick(Center(background->btnBgMode));
    background->Progress(20);
    delete background;
    Application->Restore();
    EXPECT_EQ(appRestores, 1);
    EXPECT_TRUE(MainEnabled());
}

TEST_F(WaitWindowTest, DrawsMessageBarAndButtons) {
    TfrmWait* wait = OpenShownAt(40);
    ASSERT_TRUE(wait->GetVisible());
    Pump();
    EXPECT_EQ(wait->GetCaption(), "Please Wait...");
    EXPECT_EQ(wait->GetClientWidth(), 312);
    EXPECT_EQ(wait->GetClientHeight(), 118);
    EXPECT_EQ(wait->GetFormStyle(), fsStayOnTop);
    EXPECT_EQ(wait->GetCursor(), crHourGlass);
    EXPECT_EQ(wait->btnCancel->GetCaption(), "Abort");
    EXPECT_EQ(wait->btnBgMode->GetCaption(), "Background Mode");
    // Centred on the desktop.
    TRect work = GetWorkArea();
    EXPECT_NEAR(wait->GetLeft() + wait->GetWidth() / 2, work.Left + work.Width() / 2, 1);

    TBitmap shot;
    Shot(wait, "kelbor_oak_wait_window.png", shot);
    // Client rectangles in the image, which covers the whole window.
    TRect window;
    GetWindowRect(wait->GetHandle(), window);
    TPoint client = wait->ClientToScreen(TPoint{0, 0});
    auto inImage = [&](TRect r) {
        OffsetRect(r, client.X - window.Left, client.Y - window.Top);
        return r;
    };
    auto rgb = [&](int32_t x, int32_t y) {
        uint32_t p = shot.PixelAt(x, y);
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    };
    TRect bar = inImage(wait->pb->GetBoundsRect());
    int32_t mid = bar.Top + bar.Height() / 2;
    EXPECT_EQ(rgb(bar.Left + bar.Width() / 5, mid), ColorToRGB(clHighlight)) << "40 % of the bar is filled";
    EXPECT_NE(rgb(bar.Left + bar.Width() * 4 / 5, mid), ColorToRGB(clHighlight));
    // The message sits in the middle band of its label; the buttons carry their captions.
    EXPECT_GT(DarkPixels(shot, inImage(Rect(100, 14, 212, 36))), 20);
    EXPECT_EQ(DarkPixels(shot, inImage(Rect(0, 0, 312, 8))), 0);
    EXPECT_GT(DarkPixels(shot, inImage(Rect(70, 90, 130, 104))), 10);
    EXPECT_GT(DarkPixels(shot, inImage(Rect(150, 90, 245, 104))), 20);
    FinishAndFree(wait);
}

}  // namespace
