/*
 * Runs compiled script handlers and builds the opening and closing text of their source. Execute
 * finds the module through the owning project item, pushes the sender and then the arguments that
 * a subclass adds in PushArguments, and starts the code at the stored position. The suspended flag
 * links one Execute to the next, so a resumed run gets no new arguments. Without a module owner or
 * module, running and pushing do nothing.
 */
#include "report/model/VrEvent.h"

#include "platform/rtl/PropInfo.h"
#include "report/model/VrClass.h"

void TVeroEvent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroEvent> d(table);
    d.String("Header", &TVeroEvent::GetHeader, &TVeroEvent::SetHeader);
    d.String("Body", &TVeroEvent::GetBody, &TVeroEvent::SetBody);
    // Position 0 equals the declared default, so TVeroWriter leaves it out.
    d.Integer("Position", &TVeroEvent::GetPosition, &TVeroEvent::SetPosition).Default(0);
    d.Object("ModuleOwner", &TVeroEvent::GetModuleOwner, &TVeroEvent::SetModuleOwner);
    d.String("Name", &TVeroEvent::GetName, &TVeroEvent::SetName);
}

void TVeroSimpleEvent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroSimpleEvent> d(table);
    d.Object("Sender", &TVeroSimpleEvent::GetSender, &TVeroSimpleEvent::SetSender);
}

TVeroModule* TVeroEvent::Module() const { return FModuleOwner != nullptr ? FModuleOwner->GetModule() : nullptr; }

void TVeroEvent::PushArgument(TVeroArgKind kind, void* address) {
    if (TVeroModule* module = Module()) module->PushTypedArgument(kind, address);
}

void TVeroEvent::Execute() {
    TVeroModule* module = Module();
    if (module == nullptr) return;
    // A suspended handler resumes where it stopped, without its arguments again.
    if (!FSuspended) {
        // The cast comes before the conversion to void*, because the module takes this argument
        // back as a TObject*.
        PushArgument(TVeroArgKind::Object, static_cast<TObject*>(FSender));
        PushArguments();
    }
    bool suspended = false;
    module->Run(FPosition, suspended);
    FSuspended = suspended;
    // The base MaySuspend returns false, so an event type must override it before its handlers can
    // suspend.
    if (FSuspended && !MaySuspend()) RaiseVeroError("Suspend call not valid in this event.");
}

AnsiString TVeroEvent::DeclarationText() const {
    const AnsiString sender = FSender != nullptr ? FSender->GetName() : AnsiString();
    AnsiString className;
    if (FSender != nullptr) {
        // The known class name is preferred and ClassName is the fallback. A string event OnText
        // of Box, known as TBox, gives "function Box_OnText(Self: TBox; var Value: string);".
        className = FindKnownClassName(FSender->ClassType());
        if (className.empty()) className = FSender->ClassName();
    }
    AnsiString text = "\r\n{ Event for " + sender + "." + FName + " }\r\n\r\n" + "function " + sender + "_" + FName +
                      "(" + "Self: " + className;
    const AnsiString params = ParameterText();
    if (!params.empty()) text += "; " + params;
    return text + ");";
}

AnsiString TVeroEvent::ClosingText() const {
    const AnsiString sender = FSender != nullptr ? FSender->GetName() : AnsiString();
    return "end " + sender + "_" + FName + ";";
}

void TVeroEvent::AssignTo(TPersistent* dest) {
    if (dest != nullptr && dest->InheritsFrom(TVeroEvent::StaticClass())) {
        auto* event = static_cast<TVeroEvent*>(dest);
        // Only the script text and its start are copied. The destination keeps its own module
        // owner, sender, name and suspended state.
        event->FHeader = FHeader;
        event->FBody = FBody;
        event->FPosition = FPosition;
        return;
    }
    TPersistent::AssignTo(dest);
}
