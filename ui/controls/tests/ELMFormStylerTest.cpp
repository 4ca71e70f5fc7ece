// The form styler: its hook on the form's messages, installing and removing it, the repaints of
// its settings, the one-per-process rule, and the caption it paints, read from the form's image.
#include <cstdlib>
#include <fstream>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMFormStyler.h"
#include "ui/foundation/ELMClass.h"

namespace {

// Checks a caption painted by a styler that is hooked into a form's messages, by reading pixels
// out of captured window images. Style attaches a styler to the shown form and pumps the queue;
// the tests then change settings or send non-client messages, and compare the caption text and
// colours with what they expect. Caption supplies the rectangle to look in, in the same window
// coordinates that Pixel and Shows use. A fresh image is captured for each such reading, so a
// repaint is visible to the very next check.
class ELMFormStylerTest : public ELMTest {
protected:
    ELMFormStylerTest() {
        Form = new TForm(Application);
        Form->SetBounds(40, 40, 320, 120);
        Form->SetCaption("Planner");
        Form->Show();
        Application->ProcessMessages();
    }
    // A styler made as a form's stored components are: settings while loading, then Loaded.
    TELMFormStyler* Style(TELMFormStyleOptions options) {
        auto* styler = new TELMFormStyler(Form);
        styler->SetLoading(true);
        styler->SetOptions(options);
        styler->Loaded();
        Application->ProcessMessages();
        return styler;
    }
    HWND Wnd() { return Form->GetHandle(); }
    TColorRef Pixel(int32_t x, int32_t y) {
        TBitmap image;
        CaptureWindowImage(Wnd(), image);
        uint32_t p = image.PixelAt(x, y);
        // PixelAt has red in the high byte and TColorRef has it in the low one, so red and blue
        // change places: 0x112233 becomes 0x332211.
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    // Whether some pixel of the rectangle (window coordinates) has the colour.
    bool Shows(const TRect& r, TColor color) {
        TBitmap image;
        CaptureWindowImage(Wnd(), image);
        const TColorRef want = ColorToRGB(color);
        // One image serves the whole scan. Right and Bottom are exclusive, so an empty rectangle
        // gives false.
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) {
                uint32_t p = image.PixelAt(x, y);
                if ((((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16)) == want) return true;
            }
        return false;
    }
    TRect Caption() {
        TRect r;
        GetCaptionRect(Wnd(), r);
        return r;
    }
    AnsiString WindowTextByMessage() {
        char buffer[64] = {};
        // WM_GETTEXT takes the buffer size with the terminator and returns the length without it,
        // so a caption of up to 63 characters fits. The length message must give the same number,
        // because callers size their buffers by it.
        const LRESULT n = SendMessage(Wnd(), WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
        EXPECT_EQ(SendMessage(Wnd(), WM_GETTEXTLENGTH), n);
        return AnsiString(buffer, static_cast<size_t>(n));
    }
    // The set the tests start from. They rely on it holding fsUseFormCaption and fsUseDefaultFont
    // and on it lacking fsInactiveGradient and fsUseFontColor.
    static TELMFormStyleOptions Defaults() { return TELMFormStyleOptions::FromBits(99); }
    // The set comes in by value, so Exclude changes a copy and the caller's options stay as they
    // were.
    static TELMFormStyleOptions Without(TELMFormStyleOptions o, TELMFormStyleOption x) { return o.Exclude(x); }

    TForm* Form;
};

TEST_F(ELMFormStylerTest, InstallingKeepsTheCaptionAnswersABlankAndRemovingGivesItBack) {
    // Read before the styler exists: the form must grow by one caption height while hooked and
    // come back to exactly this value.
    const int32_t height = Form->GetHeight();
    TELMFormStyler* styler = Style(Without(Defaults(), fsUseFormCaption));
    ASSERT_TRUE(styler->IsHooked());
    EXPECT_TRUE(HasDrawnCaption(Wnd()));
    EXPECT_EQ(Form->GetHeight(), height + GetSystemMetrics(SM_CYCAPTION));
    // Without fsUseFormCaption the form itself answers a single blank, while the real text waits
    // in the styler's saved caption.
    EXPECT_EQ(Form->GetCaption(), " ");
    EXPECT_EQ(styler->GetSavedCaption(), "Planner");
    EXPECT_EQ(WindowTextByMessage(), " ");

    // Taking the form's caption back into use hands it to the form again, and back.
    styler->SetOptions(Defaults());
    EXPECT_EQ(Form->GetCaption(), "Planner");
    EXPECT_EQ(WindowTextByMessage(), "Planner");
    styler->SetOptions(Without(Defaults(), fsUseFormCaption));
    EXPECT_EQ(Form->GetCaption(), " ");

    styler->SetEnabled(false);
    EXPECT_FALSE(styler->IsHooked());
    EXPECT_FALSE(HasDrawnCaption(Wnd()));
    EXPECT_EQ(Form->GetCaption(), "Planner");
    EXPECT_EQ(Form->GetHeight(), height);
    EXPECT_EQ(WindowTextByMessage(), "Planner");

    // Hooked once more so that the delete below happens on an active styler: the destructor has to
    // give back the caption and the hook just as SetEnabled(false) did.
    styler->SetEnabled(true);
    EXPECT_EQ(Form->GetCaption(), " ");
    delete styler;
    EXPECT_EQ(Form->GetCaption(), "Planner");
    EXPECT_FALSE(HasDrawnCaption(Wnd()));
}

TEST_F(ELMFormStylerTest, ASecondStylerIsRefusedWhileTheFirstExists) {
    TELMFormStyler* first = Style(Defaults());
    try {
        // The constructor throws, so no object comes into being and there is no pointer to keep or
        // free.
        new TELMFormStyler(Form);
        FAIL() << "a second styler was made";
    } catch (const ELMEOneInstError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Already one TELMFormStyler control in this project!"),
                  std::string::npos);
    }
    delete first;
    // Deleting the first styler frees the single place, so another can be made, and it is deleted
    // at once to leave the place free again.
    EXPECT_NO_THROW(delete new TELMFormStyler(Form));
}

TEST_F(ELMFormStylerTest, TheCaptionIsAGradientTowardsTheCaptionColourWithTheTextOverIt) {
    Style(Without(Defaults(), fsUseFormCaption));
    // The gradient's end colour depends on the form being active, and the queue is pumped so that
    // the painting is done before pixels are read.
    SetActiveWindow(Wnd());
    Application->ProcessMessages();
    const TRect r = Caption();
    ASSERT_FALSE(IsRectEmpty(r));
    EXPECT_EQ(Pixel(r.Left, r.Top + 2), ColorToRGB(clBlack));
    // Right is exclusive, so the last column of the caption is Right - 1.
    EXPECT_EQ(Pixel(r.Right - 1, r.Top + 2), ColorToRGB(clActiveCaption));
    // The caption text colour, or white where it is black; drawn in the left half.
    const TColor text = ColorToRGB(clCaptionText) == 0 ? clWhite : clCaptionText;
    EXPECT_TRUE(Shows(TRect{r.Left, r.Top, r.Left + 80, r.Bottom}, text));
    EXPECT_FALSE(Shows(TRect{r.Right - 60, r.Top, r.Right, r.Bottom}, text));
    // The close box stays the system's.
    TRect box{r.Right + 2, 2, Form->GetWidth() - 2, r.Bottom - 2};
    EXPECT_TRUE(Shows(box, clBtnFace));
}

TEST_F(ELMFormStylerTest, NonClientPaintAndActivationMessagesRepaintTheCaption) {
    TELMFormStyler* styler = Style(Without(Defaults(), fsUseFormCaption));
    const TRect r = Caption();
    HDC dc = GetWindowDC(Wnd());
    // Lime painted straight onto the window acts as a marker: once it is gone, the message below
    // must have repainted the caption.
    dc->FillSolid(r, clLime);
    ReleaseDC(Wnd(), dc);
    EXPECT_EQ(Pixel(r.Right - 1, r.Top + 2), ColorToRGB(clLime));
    dc = GetWindowDC(Wnd());
    // The device context travels in wParam. SendMessage returns after the message is handled, so
    // the context may be released right after it.
    SendMessage(Wnd(), WM_NCPAINT, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(Wnd(), dc);
    EXPECT_NE(Pixel(r.Right - 1, r.Top + 2), ColorToRGB(clLime));

    // Inactive, without fsInactiveGradient: the system's inactive caption with the styler's text.
    SendMessage(Wnd(), WM_NCACTIVATE, 0, 0);
    EXPECT_FALSE(styler->GetActive());
    EXPECT_EQ(Pixel(r.Left, r.Top + 2), ColorToRGB(clInactiveCaption));
    EXPECT_TRUE(Shows(TRect{r.Left, r.Top, r.Left + 80, r.Bottom}, clInactiveCaptionText));
    // The repaint happens inside SetOptions: the pixels are read next without pumping the queue.
    // The gradient still starts black but now ends in the inactive caption colour.
    styler->SetOptions(Without(Defaults(), fsUseFormCaption).Include(fsInactiveGradient));
    EXPECT_EQ(Pixel(r.Left, r.Top + 2), ColorToRGB(clBlack));
    EXPECT_EQ(Pixel(r.Right - 1, r.Top + 2), ColorToRGB(clInactiveCaption));
    // A forced repaint keeps the form inactive.
    styler->SetPaintMode(pcNone);
    styler->SetPaintMode(pcControl);
    EXPECT_FALSE(styler->GetActive());
    EXPECT_EQ(Pixel(r.Right - 1, r.Top + 2), ColorToRGB(clInactiveCaption));

    SendMessage(Wnd(), WM_NCACTIVATE, 1, 0);
    EXPECT_TRUE(styler->GetActive());
    EXPECT_EQ(Pixel(r.Right - 1, r.Top + 2), ColorToRGB(clActiveCaption));
}

TEST_F(ELMFormStylerTest, TextColourFollowsTheFontRules) {
    struct Case {
        bool defaultFont, fontColour, active;
        TColor expected;
    };
    // The gradient is black at its left end, where the text sits, so a black caption text colour
    // is expected to turn into white.
    const TColor captionText = ColorToRGB(clCaptionText) == 0 ? clWhite : clCaptionText;
    const Case cases[] = {
        {true, false, true, captionText},
        {true, true, true, captionText},  // the font's colour counts only without the default font
        {false, true, true, clRed},
        {false, false, true, captionText},
        {false, true, false, clInactiveCaptionText},
    };
    TELMFormStyler* styler = Style(Without(Defaults(), fsUseFormCaption).Include(fsInactiveGradient));
    // Red is a colour that the system caption text is not expected to have, so finding it shows
    // that the styler's own font colour was used. In the table that takes three things: no default
    // font, fsUseFontColor, and an active form. The last case meets the first two but is inactive,
    // and gets the inactive text colour.
    styler->GetFont()->SetColor(clRed);
    styler->GetFont()->SetStyle(TFontStyles{fsBold});
    for (const Case& c : cases) {
        // Built anew for each case, so that an option left out or added for one case does not
        // carry over to the next.
        TELMFormStyleOptions o = Without(Defaults(), fsUseFormCaption).Include(fsInactiveGradient);
        if (!c.defaultFont) o.Exclude(fsUseDefaultFont);
        if (c.fontColour) o.Include(fsUseFontColor);
        styler->SetOptions(o);
        SendMessage(Wnd(), WM_NCACTIVATE, c.active ? 1 : 0, 0);
        const TRect r = Caption();
        EXPECT_TRUE(Shows(TRect{r.Left, r.Top, r.Left + 80, r.Bottom}, c.expected))
            << c.defaultFont << c.fontColour << c.active;
    }
}

TEST_F(ELMFormStylerTest, OwnerDrawingIsClippedAndSettersRepaint) {
    TELMFormStyler* styler = Style(Without(Defaults(), fsUseFormCaption));
    int paints = 0, captions = 0;
    TRect painted, captionRect;
    AnsiString seen;
    styler->SetOnPaint([&](TObject* sender, TCanvas* canvas, const TRect& r) {
        EXPECT_EQ(sender, styler);
        ++paints;
        painted = r;
        // The fill reaches far beyond the caption on purpose: clipping by the styler is what must
        // keep it inside.
        canvas->FillSolid(TRect{-50, -50, 1000, 1000}, clMaroon);
    });
    styler->SetOnCaptionPaint([&](TObject*, TCanvas* canvas, const TRect& r) {
        ++captions;
        captionRect = r;
        canvas->FillSolid(TRect{-50, -50, 1000, 1000}, clNavy);
    });
    // Both handlers are in place before this switch, which paints at once and calls each of them
    // one time.
    styler->SetPaintMode(pcOwnerDraw);
    const TRect r = Caption();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(painted, r);
    // The caption handler gets a rectangle two pixels narrower on each side and runs after the
    // paint handler. So the column at r.Left stays maroon, while the one at r.Left + 10 is navy
    // over maroon.
    EXPECT_EQ(captionRect, (TRect{r.Left + 2, r.Top, r.Right - 2, r.Bottom}));
    EXPECT_EQ(Pixel(r.Left, r.Top + 1), ColorToRGB(clMaroon));
    EXPECT_EQ(Pixel(r.Left + 10, r.Top + 1), ColorToRGB(clNavy));
    // Nothing outside the caption: the client area and the close box keep their colours.
    EXPECT_NE(Pixel(10, r.Bottom + 5), ColorToRGB(clMaroon));
    EXPECT_NE(Pixel(Form->GetWidth() - 5, r.Top + 5), ColorToRGB(clMaroon));

    styler->SetAlignment(taCenter);
    EXPECT_EQ(paints, 2);
    styler->SetColors(16);  // the colour steps matter only to the gradient
    EXPECT_EQ(paints, 2);
    styler->GetFont()->SetSize(12);  // the default font ignores the styler's font
    EXPECT_EQ(paints, 2);
    // Dropping the default font is itself a change that repaints, from 2 to 3. From here on the
    // styler's font is in use, so the size change below repaints too.
    styler->SetOptions(Without(Without(Defaults(), fsUseFormCaption), fsUseDefaultFont));
    EXPECT_EQ(paints, 3);
    styler->GetFont()->SetSize(14);
    EXPECT_EQ(paints, 4);
    styler->SetPaintMode(pcNone);  // a plain system caption again
    EXPECT_EQ(paints, 4);
    EXPECT_EQ(Pixel(r.Left + 10, r.Top + 1), ColorToRGB(clActiveCaption));
}

TEST_F(ELMFormStylerTest, ActiveAndInactiveStyledFormsAsPictures) {
    TELMFormStyler* styler = Style(Without(Defaults(), fsUseFormCaption));
    SetActiveWindow(Wnd());
    Application->ProcessMessages();
    TBitmap active;
    ASSERT_TRUE(CaptureWindowImage(Wnd(), active));
    styler->SetOptions(Without(Defaults(), fsUseFormCaption).Include(fsInactiveGradient));
    SendMessage(Wnd(), WM_NCACTIVATE, 0, 0);
    TBitmap inactive;
    ASSERT_TRUE(CaptureWindowImage(Wnd(), inactive));
    const char* dir = std::getenv("KELBOR_SHOT_DIR");
    // The pictures are written when the variable names a directory; without it the test ends here,
    // having checked that both captures succeed.
    if (!dir) return;
    for (auto [bitmap, name] :
         {std::pair{&active, "/styled-active.png"}, std::pair{&inactive, "/styled-inactive.png"}}) {
        const std::vector<uint8_t> png = bitmap->SaveToPNGBytes();
        // The stream is a temporary that closes at the end of the statement, so each picture is
        // complete before the next one starts. Binary mode keeps the PNG bytes from being
        // translated.
        std::ofstream(std::string(dir) + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
}

}  // namespace
