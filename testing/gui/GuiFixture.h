// The headless window system on a fake clock, with a fresh application per test and a driver that answers
// modal dialogs step by step, and two small controls that log what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Clock.h"

// From platform/gui/Menus.h, whose names clash with the database's in tests that include both.
std::vector<TCustomControl*> OpenMenuWindows();
void CloseMenus();

// Runs `show` while each idle turn plays the next step; after the steps, the active modal form is given up with
// mrAbort, and menus still open are closed as a failure, so that a test that misses its dialog or whose keys leave
// a menu open ends at once.
template <class F>
auto RunWithSteps(F show, std::vector<std::function<void()>> steps) {
    size_t turn = 0;
    Application->SetOnIdle([&](TObject*, bool&) {
        if (turn < steps.size()) {
            steps[turn]();
        } else if (turn > steps.size() + 50) {
            if (!OpenMenuWindows().empty()) {
                ADD_FAILURE() << "a menu was still open 50 idle turns after the last step: closed";
                CloseMenus();
            } else if (TCustomForm* f = Screen->GetActiveForm(); f && f->GetFormState().Contains(fsModal)) {
                f->SetModalResult(mrAbort);
            }
        }
        ++turn;
    });
    if constexpr (std::is_void_v<decltype(show())>) {
        show();
        Application->SetOnIdle(nullptr);
    } else {
        auto result = show();
        Application->SetOnIdle(nullptr);
        return result;
    }
}

class GuiTest : public ::testing::Test {
protected:
    GuiTest() : FGuard(FClock) {
        SetBackend(CreateHeadlessBackend());
        InitApplication();
        Application->SetOnException([this](TObject*, const Exception& e) { Exceptions.push_back(e.GetMessage()); });
    }
    ~GuiTest() override {
        DoneApplication();
        ResetWindowSystem();
    }
    void Pump() { Application->ProcessMessages(); }
    void Advance(uint64_t ms) {
        FClock.Advance(ms);
        Pump();
    }
    static TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
    // Runs `show` while each idle turn plays the next step (RunWithSteps below).
    template <class F>
    auto WithSteps(F show, std::vector<std::function<void()>> steps) {
        return RunWithSteps(show, std::move(steps));
    }
    // The named control of the active form.
    template <class T = TControl>
    static T* Active(const char* name) {
        TCustomForm* f = Screen->GetActiveForm();
        return f ? dynamic_cast<T*>(f->FindComponent(name)) : nullptr;
    }
    static void ClickActive(const char* name) {
        if (TControl* c = Active(name)) InjectClick(Center(c));
    }
    TFakeClock FClock;
    TClockGuard FGuard;
    std::vector<std::string> Exceptions;
};

// Shared log of the test controls.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline void LogMouse(TControl* c, const char* what, int32_t x, int32_t y) {
    Log().push_back(std::string(what) + ":" + c->GetName() + "@" + std::to_string(x) + "," + std::to_string(y));
}

// A windowed control that fills itself with its colour and logs paint, mouse and keys.
class TTestPanel : public TCustomControl {
public:
    explicit TTestPanel(TComponent* owner, const char* name, TWinControl* parent, TRect bounds, TColor color)
        : TCustomControl(owner) {
        SetName(name);
        SetBoundsRect(bounds);
        SetColor(color);
        SetParent(parent);
    }
    bool FocusOnClick = false;
    uint32_t DlgCode = 0;

protected:
    void Paint() override {
        Log().push_back("paint:" + GetName());
        GetCanvas()->FillSolid(GetClientRect(), GetColor());
    }
    void MouseDown(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        LogMouse(this, "down", x, y);
        if (FocusOnClick && CanFocus()) SetFocus();
        TCustomControl::MouseDown(b, s, x, y);
    }
    void MouseUp(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        LogMouse(this, "up", x, y);
        TCustomControl::MouseUp(b, s, x, y);
    }
    void KeyDown(uint16_t& key, TShiftState s) override {
        Log().push_back("key:" + GetName() + ":" + std::to_string(key));
        TCustomControl::KeyDown(key, s);
    }
    void KeyPress(char& key) override {
        Log().push_back("char:" + GetName() + ":" + std::string(1, key));
        TCustomControl::KeyPress(key);
    }
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_GETDLGCODE) {
            m.Result = DlgCode;
            return;
        }
        TCustomControl::WndProc(m);
    }
};

// A window-less control that fills itself with its colour and logs paint and mouse.
class TTestBox : public TGraphicControl {
public:
    explicit TTestBox(TComponent* owner, const char* name, TWinControl* parent, TRect bounds, TColor color)
        : TGraphicControl(owner) {
        SetName(name);
        SetBoundsRect(bounds);
        SetColor(color);
        SetParent(parent);
    }

protected:
    void Paint() override {
        Log().push_back("paint:" + GetName());
        GetCanvas()->FillSolid(GetClientRect(), GetColor());
    }
    void MouseDown(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        LogMouse(this, "down", x, y);
        TGraphicControl::MouseDown(b, s, x, y);
    }
    void MouseMove(TShiftState s, int32_t x, int32_t y) override {
        LogMouse(this, "move", x, y);
        TGraphicControl::MouseMove(s, x, y);
    }
    void MouseUp(TMouseButton b, TShiftState s, int32_t x, int32_t y) override {
        LogMouse(this, "up", x, y);
        TGraphicControl::MouseUp(b, s, x, y);
    }
};
