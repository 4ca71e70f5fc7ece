// Script events of report components and the base of compiled script modules.
//
// An event object names the compiled handler to run: the project item whose module holds it
// (ModuleOwner) and where its code starts (Position). Running it pushes the address of Sender (and
// for string and float events the address of Value) to the module and runs the code. Events are
// owned by the component that holds them.
#pragma once

#include <cstdint>

#include "platform/rtl/Persistent.h"

class TStream;
class TVeroComponent;
class TVeroProjectItem;

// What a host argument is, so that a module can present the value to script code in its own form and
// hand changes back after the run: Object passes the object itself (a TObject*, read only); String
// and Extended pass the address of an AnsiString or a long double the handler may change.
enum class TVeroArgKind : uint8_t { Object, String, Extended };

// A compiled script module. The script runtime derives its module class from this one; the object
// model calls only these operations, whose defaults do nothing.
class TVeroModule : public TObject {
    KELBOR_CLASS(TVeroModule, TObject)
public:
    TVeroModule() = default;
    explicit TVeroModule(AnsiString name) : FName(std::move(name)) {}

    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }

    // Hands one more argument (the address of a variable) to the next run.
    virtual void PushArgument(void*) {}
    // The same with what the argument is (TVeroArgKind).
    virtual void PushTypedArgument(TVeroArgKind, void* address) { PushArgument(address); }
    // Runs from a code position; sets `suspended` when the handler asked to suspend.
    virtual void Run(int32_t, bool& suspended) { suspended = false; }
    // Finishes loading once the whole project has been read.
    virtual void AfterLoad() {}
    // References from this module to `oldModule` now go to `newModule`.
    virtual void ReplaceModule(TVeroModule*, TVeroModule*) {}
    // Writes the compiled form (read back through the module-creation hook).
    virtual void SaveToStream(TStream&) {}
    // Drops every reference to `module`, which is being freed.
    virtual void ReleaseModule(TVeroModule*) {}
    // Sets an identifier's value ("nil" of SYSFUNC before each run).
    virtual void SetIdentValue(const AnsiString&, int32_t) {}

private:
    AnsiString FName;
};

class TVeroEvent : public TPersistent {
    KELBOR_CLASS(TVeroEvent, TPersistent)
public:
    TVeroEvent() = default;
    // Published: Header, Body, Position, ModuleOwner, Name.
    static void DeclareProperties(TPropTableBuilder& table);

    const AnsiString& GetHeader() const { return FHeader; }
    void SetHeader(const AnsiString& value) { FHeader = value; }
    const AnsiString& GetBody() const { return FBody; }
    void SetBody(const AnsiString& value) { FBody = value; }
    int32_t GetPosition() const { return FPosition; }
    void SetPosition(int32_t value) { FPosition = value; }
    TVeroProjectItem* GetModuleOwner() const { return FModuleOwner; }
    void SetModuleOwner(TVeroProjectItem* value) { FModuleOwner = value; }
    TVeroComponent* GetSender() const { return FSender; }
    void SetSender(TVeroComponent* value) { FSender = value; }
    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    bool GetSuspended() const { return FSuspended; }
    void SetSuspended(bool value) { FSuspended = value; }

    // Runs the handler; nothing without a module owner or module. Raises EVeroException "Suspend
    // call not valid in this event." when the handler suspended and the event may not.
    void Execute();
    // Hands one more argument address to the module owner's module.
    void PushArgument(TVeroArgKind kind, void* address);

    // "\r\n{ Event for C.E }\r\n\r\nfunction C_E(Self: K[; params]);"
    virtual AnsiString DeclarationText() const;
    // "end C_E;"
    virtual AnsiString ClosingText() const;
    virtual bool MaySuspend() const { return false; }
    virtual AnsiString ParameterText() const { return AnsiString(); }

protected:
    void AssignTo(TPersistent* dest) override;
    virtual void PushArguments() {}

private:
    TVeroModule* Module() const;

    AnsiString FHeader;
    AnsiString FBody;
    int32_t FPosition = 0;
    TVeroProjectItem* FModuleOwner = nullptr;
    TVeroComponent* FSender = nullptr;
    AnsiString FName;
    bool FSuspended = false;
};

class TVeroSimpleEvent : public TVeroEvent {
    KELBOR_CLASS(TVeroSimpleEvent, TVeroEvent)
public:
    // Published: Sender.
    static void DeclareProperties(TPropTableBuilder& table);
};

class TVeroStringEvent : public TVeroEvent {
    KELBOR_CLASS(TVeroStringEvent, TVeroEvent)
public:
    AnsiString Value;
    AnsiString ParameterText() const override { return "var Value: string"; }

protected:
    void PushArguments() override { PushArgument(TVeroArgKind::String, &Value); }
};

class TVeroFloatEvent : public TVeroEvent {
    KELBOR_CLASS(TVeroFloatEvent, TVeroEvent)
public:
    long double Value = 0;
    AnsiString ParameterText() const override { return "var Value: extended"; }

protected:
    void PushArguments() override { PushArgument(TVeroArgKind::Extended, &Value); }
};
