// A shown form to place widgets on, and a driver that answers modal dialogs step by step.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/tests/GuiFixture.h"

class WidgetsTest : public GuiTest {
protected:
    WidgetsTest() {
        Form = new TForm(Application);
        Form->SetBounds(50, 50, 500, 400);
        Form->GetFont()->SetName("Tahoma");
        Form->GetFont()->SetHeight(-11);
    }
    void ShowForm() {
        Form->Show();
        Pump();
    }
    // Runs `show` while each idle turn plays the next step; after the steps, the active modal
    // form is given up with mrAbort so that a test that misses its dialog ends.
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
    // A screen point a few pixels inside a client rectangle of a control.
    static TPoint Inside(TControl* c, const TRect& r, int32_t d = 3) {
        return c->ClientToScreen(TPoint{r.Left + d, r.Top + d});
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
    TForm* Form = nullptr;
};
