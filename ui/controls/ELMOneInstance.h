// TELMOneInstance: keeps a second copy of the program from running. When the application
// object found another copy holding the running-copy lock, the guard's Loaded asks that copy to
// come to the front, asks the application to terminate and ends the creation of its form with
// the silent EAbort, so that nothing of the form's start-up runs in the second copy.
// One guard per process: a second raises ELMEOneInstError from its constructor.
#pragma once

#include "ui/foundation/ELMCustomComponent.h"

enum TELMOneInstanceMode { oiActivateOnly, oiDefaultMessage, oiCustom };

class TELMOneInstance : public TELMCustomComponent {
    KELBOR_CLASS(TELMOneInstance, TELMCustomComponent)
public:
    explicit TELMOneInstance(TComponent* AOwner);
    ~TELMOneInstance() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void Loaded() override;

    TELMOneInstanceMode GetMode() const { return FMode; }
    void SetMode(TELMOneInstanceMode value) { FMode = value; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    void SetOnCustom(TNotifyEvent value) { FOnCustom = std::move(value); }

private:
    TELMOneInstanceMode FMode = oiActivateOnly;
    bool FEnabled = true;
    TNotifyEvent FOnCustom;
};

// Asks the running copy to bring its main form to the front (restored when minimised); does
// nothing unless the application object found another copy.
void ELMActivatePrevInstance();
