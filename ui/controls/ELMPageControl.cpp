#include "ui/controls/ELMPageControl.h"

#include "ui/foundation/ELMClass.h"

namespace {

// Tab sheets are created by name when a page control is read.
void RegisterPageClasses() {
    static const bool registered = [] {
        RegisterClass<TELMTabSheet>();
        return true;
    }();
    (void)registered;
}

}  // namespace

TELMPageControl::TELMPageControl(TComponent* AOwner) : TPageControl(AOwner) { RegisterPageClasses(); }

void TELMPageControl::WndProc(TMessage& Message) {
    if (Message.Msg == WM_ERASEBKGND && ELMApplication && ELMApplication->UsesThemes()) {
        Message.Result = 1;
        return;
    }
    TPageControl::WndProc(Message);
}
