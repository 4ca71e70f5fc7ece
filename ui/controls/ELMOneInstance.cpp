/*
 * Holds back a second copy of the program while its form is being loaded. Loaded looks for an
 * earlier copy, signals it according to the mode, and ends in Terminate and Abort. A process-wide
 * count, raised in the constructor and lowered in the destructor, keeps the guards to one at a
 * time.
 */
#include "ui/controls/ELMOneInstance.h"

#include "platform/gui/Forms.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/os/RunningCopy.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMClass.h"

namespace {

int& InstanceCount() {
    static int count = 0;
    return count;
}

}  // namespace

void ELMActivatePrevInstance() {
    if (!ELMApplication || !ELMApplication->GetPrevInstance()) return;
    AskRunningCopyToFront(ELMApplication->GetRunningCopyName());
}

void TELMOneInstance::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMOneInstance> d(table);
    d.String("About", &TELMOneInstance::GetAbout, &TELMOneInstance::SetAbout).Stored(false);
    d.Enum("Mode", &TELMOneInstance::GetMode, &TELMOneInstance::SetMode,
           {"oiActivateOnly", "oiDefaultMessage", "oiCustom"})
        .Default(oiActivateOnly);
    d.Bool("Enabled", &TELMOneInstance::GetEnabled, &TELMOneInstance::SetEnabled).Default(true);
    d.Method("OnCustom");
}

TELMOneInstance::TELMOneInstance(TComponent* AOwner) : TELMCustomComponent(AOwner) {
    if (++InstanceCount() > 1) {
        // The destructor does not run for an object whose constructor throws, so the count is
        // given back here: a second guard takes it from 1 to 2 and back to 1.
        --InstanceCount();
        throw ELMEOneInstError(ClassName(), 1);
    }
}

TELMOneInstance::~TELMOneInstance() { --InstanceCount(); }

void TELMOneInstance::Loaded() {
    TELMCustomComponent::Loaded();
    // Without an earlier copy, with the guard disabled, or in the form designer, loading goes on
    // as usual.
    if (!FEnabled || IsDesigning() || !ELMApplication || !ELMApplication->GetPrevInstance()) return;
    switch (FMode) {
        case oiActivateOnly: ELMActivatePrevInstance(); break;
        case oiDefaultMessage: {
            const AnsiString title = Application ? Application->GetTitle() : AnsiString();
            MessageDlg("\"" + title + "\" " + ELMLoadStr(ELMTextAlreadyStarted), mtInformation, {mbOK}, 0);
            ELMActivatePrevInstance();
            break;
        }
        case oiCustom:
            if (FOnCustom)
                FOnCustom(this);
            else
                ELMActivatePrevInstance();
            break;
    }
    if (Application) Application->Terminate();
    // The rest of the form's creation (its constructor) would change stored data in this copy
    // while the first copy works on it: end it here, silently.
    Abort();
}
