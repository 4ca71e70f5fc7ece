// The headless window system on a fake clock with a fresh application and a shown main form,
// for the engine's windows; modal dialogs are answered step by step from the idle handler.
#pragma once

#include <cstdio>
#include <string>

#include "testing/gui/GuiFixture.h"

class DialogTest : public GuiTest {
protected:
    DialogTest() {
        Application->CreateForm(Main);
        Main->SetCaption("Kelbor 2");
        Main->SetBounds(100, 100, 400, 300);
        Main->Show();
        Pump();
    }
    // Moves the clock without handling messages: the test pumps when it wants the effect.
    void Advance(uint64_t ms) { FClock.Advance(ms); }

    static void Type(const std::string& text) {
        for (char c : text) {
            uint16_t vk = (c >= 'a' && c <= 'z') ? static_cast<uint16_t>(c - 'a' + 'A') : static_cast<uint16_t>(c);
            InjectKeyPress(vk, static_cast<uint8_t>(c));
        }
    }
    // Takes a window's image and saves it as a PNG in the test folder.
    static void Shot(TCustomForm* form, const char* fileName, TBitmap& image) {
        EXPECT_TRUE(CaptureWindowImage(form->GetHandle(), image));
        AnsiString file = ::testing::TempDir() + fileName;
        image.SaveToPNGFile(file);
        std::printf("screenshot: %s\n", file.c_str());
    }
    // Pixels of a rectangle of an image that are dark (text, frames).
    static int DarkPixels(const TBitmap& image, TRect r) {
        int dark = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            for (int32_t x = r.Left; x < r.Right; ++x) {
                uint32_t p = image.PixelAt(x, y);
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200) ++dark;
            }
        }
        return dark;
    }

    TForm* Main = nullptr;
};
