// A sample form of the standard controls: a caption panel, a label, two buttons and a row of
// window-less swatches on a panel with a lowered bevel.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

// Pointers to the parts a test wants to reach. The struct owns none of them: the controls belong
// to Form, and Form to the owner given to BuildSampleForm.
struct TSampleForm {
    TForm* Form = nullptr;
    TPanel* Header = nullptr;
    TLabel* Label = nullptr;
    TPanel* Swatches = nullptr;
    TButton* Ok = nullptr;
    TButton* Cancel = nullptr;
    // Not counted by the builder; a test sets its own click handler, which must refer to the
    // returned struct and not to a copy.
    int OkClicks = 0;
};

// Builds the form without showing it. Tests check pixels and clicks at fixed places, so a changed
// position or colour here needs the same change there.
inline TSampleForm BuildSampleForm(TComponent* owner) {
    TSampleForm s;
    s.Form = new TForm(owner);
    s.Form->SetCaption("Kelbor 2 sample");
    s.Form->SetBounds(40, 40, 360, 220);
    s.Form->GetFont()->SetName("Tahoma");
    s.Form->GetFont()->SetHeight(-13);

    s.Header = new TPanel(s.Form);
    s.Header->SetParent(s.Form);
    s.Header->SetAlign(alTop);
    s.Header->SetHeight(36);
    s.Header->SetCaption("Topic Planner");
    s.Header->SetColor(clSkyBlue);

    s.Label = new TLabel(s.Form);
    s.Label->SetParent(s.Form);
    s.Label->SetBounds(16, 50, 320, 20);
    s.Label->SetCaption("Choose the &areas to plan this week:");

    s.Swatches = new TPanel(s.Form);
    s.Swatches->SetParent(s.Form);
    s.Swatches->SetBounds(16, 76, 328, 60);
    s.Swatches->SetBevelOuter(TBevelCut::bvLowered);
    s.Swatches->SetColor(clWindow);
    const TColor colours[] = {clRed, clYellow, clLime, clAqua, clBlue, clFuchsia};
    for (int i = 0; i < 6; ++i) {
        auto* swatch = new TLabel(s.Form);
        swatch->SetParent(s.Swatches);
        // Each swatch is 45 wide with a gap of 8, hence the step of 53; the last runs from 273 to
        // 318 in the 328 wide panel.
        swatch->SetBounds(8 + i * 53, 10, 45, 40);
        swatch->SetColor(colours[i]);
        swatch->SetAlignment(taCenter);
    }

    s.Ok = new TButton(s.Form);
    s.Ok->SetParent(s.Form);
    s.Ok->SetBounds(184, 150, 75, 27);
    s.Ok->SetCaption("OK");
    s.Ok->SetDefault(true);
    s.Cancel = new TButton(s.Form);
    s.Cancel->SetParent(s.Form);
    s.Cancel->SetBounds(268, 150, 75, 27);
    s.Cancel->SetCaption("Cancel");
    s.Cancel->SetCancel(true);
    return s;
}
