/*
 * Gives project items their shared behaviour: naming, parameter lists, an optional script module
 * and the flag that asks for a compile. An item owns its module, which arrives through SetModule
 * or from the binary "Module" property while loading, and keeps it until the destructor has
 * destroyed the children. InitModule runs down the tree to nested items, whereas a compile request
 * travels up to the project. Script support is reached through ScriptHooks, whose entries may be
 * unset and are tested before use.
 */
#include <algorithm>

#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "report/model/VrClass.h"
#include "report/model/VrFiler.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/model/VrScriptHooks.h"

TVeroProjectItem::TVeroProjectItem(TComponent* AOwner)
    : TVeroContainerComponent(AOwner),
      FParameters(std::make_unique<TStringList>()),
      FPIVars(std::make_unique<TStringList>()) {}

TVeroProjectItem::~TVeroProjectItem() {
    // Children first, while the item is still whole; then the module, which they may name.
    DestroyChildren();
    FModule.reset();
}

void TVeroProjectItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroProjectItem> d(table);
    d.Bool("CompileNeeded", &TVeroProjectItem::GetCompileNeeded, &TVeroProjectItem::SetCompileNeeded).Default(false);
    d.String("Description", &TVeroProjectItem::GetDescription, &TVeroProjectItem::SetDescription);
    d.String("FullName", &TVeroProjectItem::GetFullName, &TVeroProjectItem::SetFullName);
}

void TVeroProjectItem::SaveToStream(TStreamHelper& stream) {
    TVeroWriter writer(stream);
    writer.WriteComponent(this, true);
}

void TVeroProjectItem::LoadFromStream(TStreamHelper& stream) {
    TVeroReader reader(stream);
    reader.SetSecondProject(GetProject());
    reader.SetNotifyDesigner(true);
    reader.ReadIntoComponent(this);
}

void TVeroProjectItem::InitModule() {
    if (ScriptHooks().PrepareModule) ScriptHooks().PrepareModule(this);
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* c = Child(i);
        // The hook has already run for this item, so nested items are prepared from the top down.
        // A child that is not a project item is passed over, along with whatever lies below it.
        if (c->InheritsFrom(TVeroProjectItem::StaticClass())) static_cast<TVeroProjectItem*>(c)->InitModule();
    }
}

void TVeroProjectItem::SetName(const AnsiString& value) {
    // The full name follows the name only while both are equal: with both "Report1", a rename to
    // "Sales" changes both, but a full name of "Monthly sales" stays. The test has to come before
    // the base call, which changes the name.
    const bool follow = FFullName == GetName();
    const AnsiString before = GetName();
    TVeroContainerComponent::SetName(value);
    if (follow && GetName() != before) FFullName = GetName();
}

void TVeroProjectItem::AfterLoad() {
    if (FModule) FModule->AfterLoad();
    TVeroContainerComponent::AfterLoad();
}

void TVeroProjectItem::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroContainerComponent::Changing(oldComponent, newComponent);
    // Only a swap of one project item for another is passed to the module; a removal, where
    // newComponent is null, is not.
    if (FModule && newComponent != nullptr && oldComponent != nullptr &&
        oldComponent->InheritsFrom(TVeroProjectItem::StaticClass()) &&
        newComponent->InheritsFrom(TVeroProjectItem::StaticClass())) {
        FModule->ReplaceModule(static_cast<TVeroProjectItem*>(oldComponent)->GetModule(),
                               static_cast<TVeroProjectItem*>(newComponent)->GetModule());
    }
}

void TVeroProjectItem::DefineProperties(TFiler& filer) {
    TVeroContainerComponent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Module",
        [this](TStream& stream) {
            // The old module goes first, so a failed read or an unset hook leaves the item without
            // a module.
            FModule.reset();
            uint8_t lengthBytes[4];
            stream.ReadBuffer(lengthBytes, 4);
            const int32_t length = LoadLE<int32_t>(lengthBytes);
            // With 10 bytes left, a stored length of 11 or -1 is refused before anything is
            // copied. Zero is valid and gives the hook an empty stream.
            if (length < 0 || length > stream.GetSize() - stream.GetPosition())
                RaiseVeroError("Module data beyond the end of the stream");
            TMemoryStream data;
            if (length > 0) data.CopyFrom(stream, length);
            data.SetPosition(0);
            if (ScriptHooks().CreateModule) FModule.reset(ScriptHooks().CreateModule(data, this, 0));
        },
        [this](TStream& stream) {
            // The module goes to memory first because its length has to precede its bytes.
            TMemoryStream data;
            FModule->SaveToStream(data);
            const int32_t length = static_cast<int32_t>(data.GetSize());
            uint8_t lengthBytes[4];
            StoreLE(lengthBytes, length);
            stream.WriteBuffer(lengthBytes, 4);
            if (length > 0) stream.WriteBuffer(data.GetMemory(), length);
        },
        FModule != nullptr);
}

void TVeroProjectItem::SetActive(bool value) {
    if (value == FActive) return;
    if (value) {
        Activate();
    } else {
        Deactivate();
    }
}

void TVeroProjectItem::SetParameters(TStringList* value) {
    if (value == FParameters.get()) return;
    if (value == nullptr) {
        FParameters->Clear();
        return;
    }
    FParameters->Assign(value);
    // Angle brackets become underscores in the stored copy only: "<Name>=1" is kept as "_Name_=1".
    for (int i = 0; i < FParameters->GetCount(); ++i) {
        AnsiString line = FParameters->Get(i);
        std::replace(line.begin(), line.end(), '<', '_');
        std::replace(line.begin(), line.end(), '>', '_');
        FParameters->Put(i, line);
    }
}

void TVeroProjectItem::SetPIVars(TStringList* value) {
    if (value == nullptr) {
        FPIVars->Clear();
    } else if (value != FPIVars.get()) {
        FPIVars->Assign(value);
    }
}

void TVeroProjectItem::SetCompileNeeded(bool value) {
    FCompileNeeded = value;
    TVeroProjectManager* project = GetProject();
    // Only a request is passed up; clearing the flag here leaves the project's flag alone. The
    // test against this keeps a project from calling itself without end.
    if (value && project != nullptr && project != this) project->SetCompileNeeded(true);
}

void TVeroProjectItem::SetModule(std::unique_ptr<TVeroModule> module) { FModule = std::move(module); }

AnsiString TVeroProjectItem::MakeModuleName() const {
    TComponent* owner = GetOwner();
    // "Page1" owned by "Report1" gives "Report1_Page1"; an item owned directly by the project, or
    // by nothing, keeps its plain name.
    if (owner != nullptr && owner->InheritsFrom(TVeroProjectItem::StaticClass()) &&
        !owner->InheritsFrom(TVeroProjectManager::StaticClass()))
        return owner->GetName() + "_" + GetName();
    return GetName();
}
