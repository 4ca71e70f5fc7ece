// The library's page control and tab sheet: the standard ones, with the background erase left to
// the theme while themes are active.
#pragma once

#include "platform/gui/PageControl.h"

class TELMPageControl : public TPageControl {
    KELBOR_CLASS(TELMPageControl, TPageControl)
public:
    explicit TELMPageControl(TComponent* AOwner);
    void WndProc(TMessage& Message) override;
};

class TELMTabSheet : public TTabSheet {
    KELBOR_CLASS(TELMTabSheet, TTabSheet)
public:
    explicit TELMTabSheet(TComponent* AOwner) : TTabSheet(AOwner) {}
};
