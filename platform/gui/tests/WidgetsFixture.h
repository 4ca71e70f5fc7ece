// A form to place widgets on.
#pragma once

#include "testing/gui/GuiFixture.h"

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
    // A screen point a few pixels inside a client rectangle of a control.
    static TPoint Inside(TControl* c, const TRect& r, int32_t d = 3) {
        return c->ClientToScreen(TPoint{r.Left + d, r.Top + d});
    }
    TForm* Form = nullptr;
};
