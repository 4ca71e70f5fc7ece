// The headless window system on a fake clock with a fresh application and a shown main form,
// for the engine's windows; modal dialogs are answered step by step from the idle handler.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Clock.h"

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : FGuard(FClock) {
        SetBackend(CreateHeadlessBackend());
        InitApplication();
        Application->SetOnException([this](TObject*, const Exception& e) { Exceptions.push_back(e.GetMessage()); });
        Application->CreateForm(Main);
        Main->SetCaption("Kelbor 2");
        Main->SetBounds(100, 100, 400, 300);
        Main->Show();
        Pump();
    }
    ~DialogTest() override {
        DoneApplication();
        ResetWindowSystem();
    }
    void Pump() { Application->ProcessMessages(); }
    void Advance(uint64_t ms) { FClock.Advance(ms); }

    // Runs `show` while each idle turn plays the next step; a modal form still open some turns
    // after the last step is given up with mrAbort, so a test that misses its dialog ends.
    template <class F>
    auto WithSteps(F show, std::vector<std::function<void()>> steps) {
        size_t turn = 0;
        Application->SetOnIdle([&](TObject*, bool&) {
            if (turn < steps.size()) {
                steps[turn]();
            } else if (turn > steps.size() + 50) {
                if (TCustomForm* f = Screen->GetActiveForm(); f && f->GetFormState().Contains(fsModal))
                    f->SetModalResult(mrAbort);
            }
            ++turn;
        });
        auto result = show();
        Application->SetOnIdle(nullptr);
        return result;
    }
    static TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
    // The named control of the active form.
    template <class T = TControl>
    static T* Active(const char* name) {
        TCustomForm* f = Screen->GetActiveForm();
        return f ? dynamic_cast<T*>(f->FindComponent(name)) : nullptr;
    }
    static void ClickActive(const char* name) {
        if (TControl* c = Active(name)) InjectClick(Center(c));
    }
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

    TFakeClock FClock;
    TClockGuard FGuard;
    TForm* Main = nullptr;
    std::vector<std::string> Exceptions;
};
