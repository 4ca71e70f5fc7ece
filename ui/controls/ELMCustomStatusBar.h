// The library's status bar base: glyph labels placed on it add its extra width to theirs.
#pragma once

#include "platform/gui/Bars.h"

class TELMCustomStatusBar : public TStatusBar {
    KELBOR_CLASS(TELMCustomStatusBar, TStatusBar)
public:
    explicit TELMCustomStatusBar(TComponent* AOwner) : TStatusBar(AOwner) {}
    // The width a label on the bar needs beyond its own content.
    virtual int32_t GetExtraWidth() { return 0; }
};
