/*
 * Checks the sample form, a message box, a hint and a popup menu as they are really drawn and
 * shown. The first test captures the form through the GUI fixture and reads its pixels. The others
 * set up a display backend themselves, in a fixed order: backend, InitApplication, the windows,
 * then DoneApplication, ResetWindowSystem and the backend's removal. They feed SDL events or ask
 * the X server where windows stand, and are skipped where no display can be had.
 */
#include <SDL.h>

#include <cstdlib>

#include "platform/gui/Menus.h"
#include "testing/gui/GuiFixture.h"
#include "testing/xserver/XServer.h"
#include "platform/gui/tests/SampleForm.h"

namespace {

using SampleFormTest = GuiTest;

// Turns a bitmap pixel, with red in bits 16 to 23, into a TColorRef, with red in the lowest byte,
// and drops the top byte: 0xFF8000 becomes 0x0080FF. Without the swap, red and blue would compare
// wrongly.
TColorRef PixelOf(const TBitmap& image, int32_t x, int32_t y) {
    uint32_t p = image.PixelAt(x, y);
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Counts pixels whose three channels add up to less than 200 of 765, as a sign that text was drawn
// without depending on exact glyph shapes. Right and Bottom are exclusive.
int DarkPixels(const TBitmap& image, TRect r) {
    int dark = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        for (int32_t x = r.Left; x < r.Right; ++x) {
            TColorRef c = PixelOf(image, x, y);
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200) ++dark;
        }
    }
    return dark;
}

TEST_F(SampleFormTest, ScreenshotOfTheSampleFormShowsItsParts) {
    TSampleForm s = BuildSampleForm(Application);
    s.Form->Show();
    s.Ok->SetFocus();
    Pump();
    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(s.Form->GetHandle(), shot));
    // Saves the picture for a person to look at, if the variable names a directory; the checks do
    // not depend on it.
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
        shot.SaveToPNGFile(AnsiString(keep) + "/kelbor_gui_sample_form.png");

    EXPECT_EQ(shot.GetWidth(), 360);
    EXPECT_EQ(PixelOf(shot, 5, 5), ColorToRGB(clSkyBlue));    // header
    EXPECT_EQ(PixelOf(shot, 5, 190), ColorToRGB(clBtnFace));  // form
    // The panel starts at (16, 76) and the first swatch at (8, 10) inside it, so it covers x from
    // 24 to 69 and y from 86 to 126. Five steps of 53 further, the same point falls in the last
    // swatch.
    EXPECT_EQ(PixelOf(shot, 30, 100), ColorToRGB(clRed));     // first swatch
    EXPECT_EQ(PixelOf(shot, 30 + 5 * 53, 100), ColorToRGB(clFuchsia));
    // Text was drawn: the header caption, the label and both button captions.
    EXPECT_GT(DarkPixels(shot, Rect(120, 8, 240, 30)), 20);
    EXPECT_GT(DarkPixels(shot, Rect(16, 50, 300, 70)), 40);
    // These areas lie well inside the buttons, so that borders and the focus mark add little to
    // the count.
    EXPECT_GT(DarkPixels(shot, Rect(200, 155, 245, 172)), 10);
    EXPECT_GT(DarkPixels(shot, Rect(280, 155, 330, 172)), 10);
}

// Needs a display: the sample form opens as a real window and answers the mouse.
TEST(SampleFormOnDisplay, OpensAsARealWindowAndAnswersTheMouse) {
    const char* display = std::getenv("DISPLAY");
    KELBOR_SKIP_WITHOUT_DISPLAY(display && *display, "no display: DISPLAY is not set");
    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the display cannot be opened");
    // The backend must be in place before InitApplication and the first window, which are to use
    // it.
    SetBackend(std::move(sdl));
    InitApplication();
    {
        TSampleForm s = BuildSampleForm(Application);
        s.Ok->SetOnClick([&](TObject*) { ++s.OkClicks; });
        s.Form->Show();
        Application->ProcessMessages();
        // A press and release as SDL delivers them, in the window's coordinates.
        TRect r;
        GetWindowRect(s.Form->GetHandle(), r);
        // A point inside the OK button in screen coordinates; taking off the window's origin below
        // gives the coordinates SDL would report.
        TPoint p = s.Ok->ClientToScreen(TPoint{10, 10});
        for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            Uint32 id = 0;
            // SDL finds windows by id only, so the small ids are tried until one has the form's
            // title. The id stays 0 if none matches, and the click then fails to arrive.
            for (Uint32 candidate = 1; candidate < 64 && !id; ++candidate) {
                SDL_Window* w = SDL_GetWindowFromID(candidate);
                if (w && SDL_GetWindowTitle(w) == std::string("Kelbor 2 sample")) id = candidate;
            }
            // Motion and button events are different members of the SDL_Event union, so each type
            // fills in its own.
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = id;
                e.motion.x = p.X - r.Left;
                e.motion.y = p.Y - r.Top;
            } else {
                e.button.windowID = id;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = p.X - r.Left;
                e.button.y = p.Y - r.Top;
            }
            SDL_PushEvent(&e);
        }
        // Events may need several passes to arrive; the loop stops at the first click and gives up
        // after 20.
        for (int i = 0; i < 20 && s.OkClicks == 0; ++i) Application->ProcessMessages();
        EXPECT_EQ(s.OkClicks, 1);
    }
    // The application and its forms go first, then the window system, and last the backend that
    // their windows were shown through.
    DoneApplication();
    ResetWindowSystem();
    SetBackend(nullptr);
}

}  // namespace

namespace {

// Needs a display: the exception display is a message box that Enter closes.
TEST(SampleFormOnDisplay, ExceptionDisplayIsAMessageBoxThatEnterCloses) {
    const char* display = std::getenv("DISPLAY");
    KELBOR_SKIP_WITHOUT_DISPLAY(display && *display, "no display: DISPLAY is not set");
    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the display cannot be opened");
    SetBackend(std::move(sdl));
    InitApplication();
    Application->SetTitle("Kelbor");
    int turns = 0;
    const char* keep = std::getenv("KELBOR_KEEP_PNG");
    // ShowException returns only when its box is closed, so the key press has to come from this
    // handler, installed beforehand. It acts on the third turn alone, which gives the box time to
    // open and be painted.
    Application->SetOnIdle([&](TObject*, bool&) {
        if (++turns != 3) return;
        TCustomForm* box = Screen->GetActiveForm();
        TBitmap image;
        if (keep && box && CaptureWindowImage(box->GetHandle(), image))
            image.SaveToPNGFile(AnsiString(keep) + "/kelbor_gui_message_box.png");
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&e);
        // The event is reused: SDL_PushEvent copies it, and the key stays set for the release.
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    });
    Application->ShowException(Exception("Table \"temp\" does not exist"));
    EXPECT_GE(turns, 3);
    DoneApplication();
    ResetWindowSystem();
    SetBackend(nullptr);
}

}  // namespace

namespace {

// Needs a display: a hint and a popup menu asked for beside a button open there on the server's screen, the sample
// form being centred on the screen (where the window system must know it to be, with or without a window manager).
TEST(SampleFormOnDisplay, HintAndPopupMenuOpenBesideTheirButtonOnTheScreen) {
    // The server has to run before the backend is created, since the backend connects to it.
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());
    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the display cannot be opened");
    SetBackend(std::move(sdl));
    InitApplication();
    {
        TSampleForm s = BuildSampleForm(Application);
        s.Form->SetPosition(poScreenCenter);
        s.Form->Show();
        const HWND form = s.Form->GetHandle();
        // The X server shows windows in its own time, so positions are compared only after it
        // reports the form shown.
        ASSERT_TRUE(server.WaitShown(form));
        EXPECT_TRUE(ShownWhereBelieved(server, form));
        // The button's lower left corner on the screen, where both the hint and the menu are to
        // open.
        const TPoint below = s.Ok->ClientToScreen(TPoint{0, s.Ok->GetHeight()});

        // The hint and the menu are locals owned by the form; they are destroyed at the end of
        // this block, before DoneApplication destroys the form.
        THintWindow hint(s.Form);
        TRect place = hint.CalcHintRect(300, "Keep the chosen areas");
        // CalcHintRect gives only the size the text needs, so the rectangle is moved to its place.
        OffsetRect(place, below.X, below.Y);
        hint.ActivateHint(place, "Keep the chosen areas");
        TRect shown;
        GetWindowRect(hint.GetHandle(), shown);
        EXPECT_EQ(shown.Left, below.X);
        EXPECT_EQ(shown.Top, below.Y);
        EXPECT_TRUE(ShownInPlace(server, form, hint.GetHandle()));
        hint.ClosePopup();

        TPopupMenu menu(s.Form);
        for (const char* caption : {"Plan", "Print", "Close"}) {
            auto* item = new TMenuItem(&menu);
            item->SetCaption(caption);
            menu.GetItems()->Add(item);
        }
        bool seen = false;
        // Popup waits until the menu closes, so the menu is checked and closed from here. The seen
        // flag lets this happen once, on the first idle turn that finds a menu open.
        Application->SetOnIdle([&](TObject*, bool&) {
            const std::vector<TCustomControl*> open = OpenMenuWindows();
            if (seen || open.empty()) return;
            seen = true;
            TRect at;
            GetWindowRect(open[0]->GetHandle(), at);
            EXPECT_EQ(at.Left, below.X);
            EXPECT_EQ(at.Top, below.Y);
            EXPECT_TRUE(ShownInPlace(server, form, open[0]->GetHandle()));
            CloseMenus();
        });
        menu.Popup(below.X, below.Y);
        Application->SetOnIdle(nullptr);
        // Guards against a menu that never opened, in which case the checks in the handler would
        // not have run.
        EXPECT_TRUE(seen);
    }
    DoneApplication();
    ResetWindowSystem();
    SetBackend(nullptr);
}

}  // namespace
