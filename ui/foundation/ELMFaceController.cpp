/*
 * Picks the look of a control from its current state. ELMControlState reduces the control's flags
 * to one of eight state kinds, the controller finds its state item of that kind, and the item
 * returns its first setting of the wanted class. The setting objects belong to a named pool, and
 * state items hold names with bare pointers into it, so ResolveSettings must run after the pool is
 * loaded or copied. A separate component keeps a button face together with its image list and
 * reports changes of that list as its own.
 */
#include "ui/foundation/ELMFaceController.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/GraphicsObjects.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMBitmapEffect.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMStream.h"

// The order is that of the flags in a TELMStateKind as ELMControlFlags fills them, so the two must
// be kept in step.
const char* const ELMStateFlagNames[7] = {"Focused",  "MouseAbove", "Down",    "Modified",
                                          "ReadOnly", "WrongData",  "Disabled"};

namespace {

// The classes a setting pool may hold, registered for streaming on first use.
const std::vector<TClass>& SettingClasses() {
    static const std::vector<TClass> classes = [] {
        std::vector<TClass> list{
            TFont::StaticClass(),           TELM3DCaption::StaticClass(),          TELMFxCaption::StaticClass(),
            TELMBevel::StaticClass(),       TELMBitmapEffectObject::StaticClass(), TELMFillObject::StaticClass(),
            TELMColorObject::StaticClass(), TELMCtlSettings::StaticClass()};
        for (TClass c : list) RegisterClass(c);
        return list;
    }();
    return classes;
}

// Unit start-up: the setting classes are known to the class registry.
const bool SettingClassesRegistered = !SettingClasses().empty();

// The caller owns the result. An object that is not a TPersistent is freed before the exception
// leaves.
TPersistent* CreateSetting(TClass Class) {
    TObject* object = Class->Create(nullptr);
    auto* setting = dynamic_cast<TPersistent*>(object);
    if (!setting) {
        delete object;
        throw EConvertError(AnsiString("Not a setting class: ") + Class->ClassName());
    }
    return setting;
}

}  // namespace

// --- State kinds ----------------------------------------------------------------------------

const std::vector<TELMStateKindRecord>& ELMStateKinds() {
    // In a row 1 asks for a set flag, 2 for a clear one, and 0 accepts both. The rows exclude each
    // other and together cover every combination of 1 and 2, so exactly one fits a control: a
    // focused edit with wrong data is "Error", since "Focused" wants that flag clear. A changed or
    // added row has to keep this, and "Normal" has to stay last because the lookups fall back to
    // the last row.
    static const std::vector<TELMStateKindRecord> kinds = {
        {{0, 0, 0, 0, 0, 0, 1}, "Disabled"}, {{0, 0, 0, 0, 0, 1, 2}, "Error"},  {{1, 0, 0, 0, 0, 2, 2}, "Focused"},
        {{2, 0, 0, 0, 1, 2, 2}, "ReadOnly"}, {{2, 1, 0, 0, 2, 2, 2}, "Hot"},    {{2, 2, 1, 0, 2, 2, 2}, "Pressed"},
        {{2, 2, 2, 1, 2, 2, 2}, "Modified"}, {{2, 2, 2, 2, 2, 2, 2}, "Normal"},
    };
    return kinds;
}

const TELMStateKind& ELMStateKindByName(const AnsiString& Name) {
    for (const TELMStateKindRecord& r : ELMStateKinds())
        if (SameText(r.Name, Name)) return r.Kind;
    return ELMStateKinds().back().Kind;
}

// A null control, or one without the face interface, fails the casts and counts as disabled,
// because the last flag is the negation of being enabled. A control that is no button or edit has
// those flags clear.
TELMStateKind ELMControlFlags(TObject* Control) {
    auto* face = dynamic_cast<IELMFaceControl*>(Control);
    auto* button = dynamic_cast<IELMFaceButton*>(Control);
    auto* edit = dynamic_cast<IELMFaceEdit*>(Control);
    const bool flags[7] = {face && face->FaceIsFocused(),   face && face->FaceIsMouseAbove(),
                           button && button->FaceIsDown(),  edit && edit->FaceIsModified(),
                           edit && edit->FaceIsReadOnly(),  edit && edit->FaceHasWrongData(),
                           !(face && face->FaceIsEnabled())};
    TELMStateKind kind;
    for (size_t i = 0; i < 7; ++i) kind[i] = flags[i] ? 1 : 2;
    return kind;
}

const TELMStateKindRecord& ELMControlState(TObject* Control) {
    const TELMStateKind flags = ELMControlFlags(Control);
    for (const TELMStateKindRecord& r : ELMStateKinds()) {
        // An enabled button with only the mouse above it has the flags 2 1 2 2 2 2 2. "Disabled",
        // "Error", "Focused" and "ReadOnly" each want a 1 where it has a 2, so "Hot" is the first
        // row that fits.
        bool match = true;
        for (size_t i = 0; i < 7; ++i) match = match && (r.Kind[i] == 0 || r.Kind[i] == flags[i]);
        if (match) return r;
    }
    return ELMStateKinds().back();
}

// --- TELMColorObject and TELMCtlSettings ----------------------------------------------------

void TELMColorObject::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMColorObject> d(table);
    d.Integer("Color", &TELMColorObject::GetColor, &TELMColorObject::SetColor).Default(clBtnFace);
}

void TELMColorObject::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    Change();
}

void TELMColorObject::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TELMColorObject*>(Source)) {
        SetColor(source->FColor);
        return;
    }
    TELMObject::Assign(Source);
}

AnsiString TELMColorObject::DisplayText() const { return ColorToString(FColor); }

void TELMCtlSettings::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCtlSettings> d(table);
    d.Bool("Transparent", &TELMCtlSettings::GetTransparent, &TELMCtlSettings::SetTransparent).Default(false);
    d.Bool("CtlXP", &TELMCtlSettings::GetCtlXP, &TELMCtlSettings::SetCtlXP).Default(true);
}

void TELMCtlSettings::SetFlag(int Index, bool Value) {
    bool& field = Index == 0 ? FTransparent : FCtlXP;
    if (field == Value) return;
    field = Value;
    Change();
}

void TELMCtlSettings::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TELMCtlSettings*>(Source)) {
        // The fields are written directly so that listeners hear one Change for both flags and not
        // one for each. It comes even when nothing differed.
        FTransparent = source->FTransparent;
        FCtlXP = source->FCtlXP;
        Change();
        return;
    }
    TELMObject::Assign(Source);
}

AnsiString TELMCtlSettings::DisplayText() const {
    return AnsiString("Transp.: ") + (FTransparent ? "True" : "False") + ", CtlXP: " + (FCtlXP ? "True" : "False");
}

// --- TELMCFCSettingObjects ------------------------------------------------------------------

TELMCFCSettingObjects::TELMCFCSettingObjects(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TStringList>()) {}

TELMCFCSettingObjects::~TELMCFCSettingObjects() { Clear(); }

// Descendants of the listed classes pass too. A null class is refused, so AddNew and ReadPool can
// hand over the result of GetClass untested.
bool TELMCFCSettingObjects::IsSettingClass(TClass Class) {
    for (TClass c : SettingClasses())
        if (Class && Class->InheritsFrom(c)) return true;
    return false;
}

TPersistent* TELMCFCSettingObjects::GetObject(int Index) const {
    return static_cast<TPersistent*>(FItems->GetObject(Index));
}

TPersistent* TELMCFCSettingObjects::Find(const AnsiString& Name) const {
    const int i = FItems->IndexOf(Name);
    return i < 0 ? nullptr : GetObject(i);
}

// The pool owns Object from the call on, even on failure: a wrong class or a taken name frees it
// before the exception. The caller must not use or delete it after that.
AnsiString TELMCFCSettingObjects::Add(TPersistent* Object, const AnsiString& Name) {
    if (!Object || !IsSettingClass(Object->ClassType())) {
        const AnsiString className = Object ? Object->ClassName() : AnsiString("nil");
        delete Object;
        throw EConvertError("Not a setting class: " + className);
    }
    AnsiString name = Name;
    // An empty name becomes the class name with the first free number: with TFont1 and TFont2
    // present, a third unnamed TFont is stored as TFont3.
    for (int n = 1; name.empty(); ++n) {
        const AnsiString candidate = Object->ClassName() + IntToStr(n);
        if (!Find(candidate)) name = candidate;
    }
    if (Find(name)) {
        delete Object;
        throw EListError("A setting named " + StoredBytesText(name) + " already exists");
    }
    FItems->AddObject(name, Object);
    return name;
}

TPersistent* TELMCFCSettingObjects::AddNew(const AnsiString& ClassName, const AnsiString& Name) {
    TClass cls = GetClass(ClassName);
    if (!IsSettingClass(cls)) throw EConvertError("Not a setting class: " + StoredBytesText(ClassName));
    TPersistent* object = CreateSetting(cls);
    // Add frees the object when it refuses the name, so no cleanup is needed here.
    Add(object, Name);
    return object;
}

void TELMCFCSettingObjects::Delete(int Index) {
    delete GetObject(Index);
    FItems->Delete(Index);
}

void TELMCFCSettingObjects::Clear() {
    while (GetCount() > 0) Delete(GetCount() - 1);
}

void TELMCFCSettingObjects::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMCFCSettingObjects*>(Source);
    if (!source) {
        TComponent::Assign(Source);
        return;
    }
    Clear();
    for (int i = 0; i < source->GetCount(); ++i) {
        // Each object is copied, not shared, because both pools free what they hold. Names and
        // classes were checked when the source took them, so the copies go in without Add.
        TPersistent* copy = CreateSetting(source->GetObject(i)->ClassType());
        copy->Assign(source->GetObject(i));
        FItems->AddObject(source->GetName(i), copy);
    }
}

// Each object is written as a small list of class name and setting name, followed by its
// properties, all inside one outer list. ReadPool relies on this order, as it needs the class
// before it can create the object that takes the properties.
void TELMCFCSettingObjects::WritePool(TWriter& Writer) {
    Writer.WriteListBegin();
    for (int i = 0; i < GetCount(); ++i) {
        Writer.WriteListBegin();
        Writer.WriteString(GetObject(i)->ClassName());
        Writer.WriteString(GetName(i));
        Writer.WriteListEnd();
        Writer.WriteProperties(GetObject(i));
    }
    Writer.WriteListEnd();
}

// Everything is read into a temporary pool and swapped in at the end, so a stream that fails
// halfway leaves the present settings alone and the temporary pool frees what it had read. Clear
// runs before the swap, which hands the temporary pool an empty list.
void TELMCFCSettingObjects::ReadPool(TReader& Reader) {
    TELMCFCSettingObjects pool(nullptr);
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) {
        Reader.ReadListBegin();
        const AnsiString className = Reader.ReadString();
        const AnsiString name = Reader.ReadString();
        while (!Reader.EndOfList()) Reader.SkipValue();
        Reader.ReadListEnd();
        TClass cls = GetClass(className);
        // The tests come before Add because its exception would end the whole load over one bad
        // entry. An empty name is skipped, since Add would otherwise invent one; of two equal
        // names the first stays.
        if (IsSettingClass(cls) && !name.empty() && !pool.Find(name)) {
            TPersistent* object = CreateSetting(cls);
            // The object joins the pool before its properties are read, so that it is freed with
            // the pool if reading them throws.
            pool.Add(object, name);
            Reader.ReadProperties(object);
        } else {
            // An object of an unknown class or a repeated name is skipped whole.
            while (!Reader.EndOfList()) {
                Reader.ReadStr();
                Reader.SkipValue();
            }
            // Takes the mark that ends the property list, leaving the reader at the next object.
            Reader.ReadValue();
        }
    }
    Reader.ReadListEnd();
    Clear();
    std::swap(FItems, pool.FItems);
}

// --- TELMCFCStateObject ---------------------------------------------------------------------

void TELMCFCStateObject::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCFCStateObject> d(table);
    d.Object("Settings", &TELMCFCStateObject::GetSettings, &TELMCFCStateObject::SetSettings);
}

TELMCFCStateObject::TELMCFCStateObject(TCollection* Collection)
    : TCollectionItem(Collection), FKind(ELMStateKindByName("Normal")), FSettings(std::make_unique<TStringList>()) {}

void TELMCFCStateObject::AddSetting(const AnsiString& Name, TPersistent* Object) { FSettings->AddObject(Name, Object); }

void TELMCFCStateObject::ResolveSettings(const TELMCFCSettingObjects& Pool) {
    // Looks up each name in the pool and stores the pointer found. The loop runs backwards because
    // deleting a name the pool lacks moves the later rows down.
    for (int i = FSettings->GetCount() - 1; i >= 0; --i) {
        TPersistent* object = Pool.Find(FSettings->Get(i));
        if (object)
            FSettings->PutObject(i, object);
        else
            FSettings->Delete(i);
    }
}

// The first match in list order wins, so of two fonts in one state the second is never returned. A
// name without an object is passed over.
TPersistent* TELMCFCStateObject::FindSetting(TClass Class) const {
    for (int i = 0; i < FSettings->GetCount(); ++i) {
        TObject* object = FSettings->GetObject(i);
        if (object && object->InheritsFrom(Class)) return static_cast<TPersistent*>(object);
    }
    return nullptr;
}

void TELMCFCStateObject::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TELMCFCStateObject*>(Source)) {
        FKind = source->FKind;
        // The pointers are copied along with the names and still lead to the source's pool. A copy
        // for another controller needs ResolveSettings before use, as TELMFaceController::Assign
        // does.
        FSettings->Assign(source->FSettings.get());
        FReserved = source->FReserved;
        return;
    }
    TCollectionItem::Assign(Source);
}

void TELMCFCStateObject::DefineProperties(TFiler& Filer) {
    TCollectionItem::DefineProperties(Filer);
    Filer.DefineProperty(
        "Kind",
        [this](TReader& reader) {
            TELMStateKind kind{};
            size_t n = 0;
            reader.ReadListBegin();
            while (!reader.EndOfList()) {
                const int32_t value = reader.ReadInteger();
                // Values after the seventh are read but dropped. A shorter list leaves n below
                // seven and the state ends up as "Normal".
                if (n < kind.size()) kind[n++] = static_cast<uint8_t>(value);
            }
            reader.ReadListEnd();
            FKind = ELMStateKindByName("Normal");
            // Only a pattern equal to a table row is accepted: 0 0 0 0 0 0 1 gives "Disabled",
            // anything unlisted stays "Normal". FindKind compares whole patterns, so an unlisted
            // one could not be found for any control.
            for (const TELMStateKindRecord& r : ELMStateKinds())
                if (n == kind.size() && r.Kind == kind) FKind = r.Kind;
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (uint8_t b : FKind) writer.WriteInteger(int32_t(b));
            writer.WriteListEnd();
        },
        true);
}

AnsiString TELMCFCStateObject::GetDisplayName() const {
    for (const TELMStateKindRecord& r : ELMStateKinds())
        if (r.Kind == FKind) return r.Name;
    return TCollectionItem::GetDisplayName();
}

// --- TELMCFCStateObjects --------------------------------------------------------------------

TELMCFCStateObjects::TELMCFCStateObjects(TPersistent* Owner, TELMCFCSettingObjects* Pool)
    : TOwnedCollection(Owner, TELMCFCStateObject::StaticClass()), FPool(Pool) {}

// Kind must be a table row, as ELMControlState returns it, and not the raw flags: 2 1 2 2 2 2 2 is
// a hot control, but differs from the "Hot" row 2 1 0 0 2 2 2. The first item of a kind wins.
TELMCFCStateObject* TELMCFCStateObjects::FindKind(const TELMStateKind& Kind) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetItem(i)->GetKind() == Kind) return GetItem(i);
    return nullptr;
}

// --- TELMFaceController ---------------------------------------------------------------------

void TELMFaceController::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMFaceController> d(table);
    d.Object("States", &TELMFaceController::GetStates, &TELMFaceController::SetStates);
}

// FStates is built from the FPool pointer, so the class has to declare FPool ahead of it.
TELMFaceController::TELMFaceController(TComponent* AOwner)
    : TELMCustomComponent(AOwner),
      FPool(new TELMCFCSettingObjects(this)),
      FStates(std::make_unique<TELMCFCStateObjects>(this, FPool)) {}

TELMFaceController::~TELMFaceController() {
    // The states point at the pool's objects; both go before the owned components.
    FStates.reset();
    Destroying();
    DestroyComponents();
}

// Null means that the controller has no item for the control's state, or that the item has no
// setting of the class. The typed getters pass that null on, and their casts hold because
// FindSetting has tested the class. The result stays the pool's.
TPersistent* TELMFaceController::GetSetting(TObject* Control, TClass Class) const {
    const TELMCFCStateObject* entry = FStates->FindKind(ELMControlState(Control).Kind);
    return entry ? entry->FindSetting(Class) : nullptr;
}

TFont* TELMFaceController::GetFont(TObject* Control) const {
    return static_cast<TFont*>(GetSetting(Control, TFont::StaticClass()));
}

TELM3DCaption* TELMFaceController::GetFont3D(TObject* Control) const {
    return static_cast<TELM3DCaption*>(GetSetting(Control, TELM3DCaption::StaticClass()));
}

TELMFillObject* TELMFaceController::GetFillObject(TObject* Control) const {
    return static_cast<TELMFillObject*>(GetSetting(Control, TELMFillObject::StaticClass()));
}

TELMBitmapEffectObject* TELMFaceController::GetBackFX(TObject* Control) const {
    return static_cast<TELMBitmapEffectObject*>(GetSetting(Control, TELMBitmapEffectObject::StaticClass()));
}

TELMBevel* TELMFaceController::GetBevel(TObject* Control) const {
    return static_cast<TELMBevel*>(GetSetting(Control, TELMBevel::StaticClass()));
}

// A setting for the control's state overrides the control's own value. GetCtlXP and GetColor
// follow the same order; without a setting or a face control the answer is false, or colour 0.
bool TELMFaceController::GetTransparent(TObject* Control) const {
    if (auto* s = static_cast<TELMCtlSettings*>(GetSetting(Control, TELMCtlSettings::StaticClass())))
        return s->GetTransparent();
    auto* face = dynamic_cast<IELMFaceControl*>(Control);
    return face && face->FaceOwnTransparent();
}

bool TELMFaceController::GetCtlXP(TObject* Control) const {
    if (auto* s = static_cast<TELMCtlSettings*>(GetSetting(Control, TELMCtlSettings::StaticClass())))
        return s->GetCtlXP();
    auto* face = dynamic_cast<IELMFaceControl*>(Control);
    return face && face->FaceOwnCtlXP();
}

TColor TELMFaceController::GetColor(TObject* Control) const {
    if (auto* c = static_cast<TELMColorObject*>(GetSetting(Control, TELMColorObject::StaticClass())))
        return c->GetColor();
    auto* face = dynamic_cast<IELMFaceControl*>(Control);
    return face ? face->FaceOwnColor() : TColor(0);
}

bool TELMFaceController::GetCtlXPStyle(TObject* Control) const {
    auto* face = dynamic_cast<IELMFaceControl*>(Control);
    return face && face->FaceOwnCtlXPStyle();
}

bool TELMFaceController::GetCtl3D(TObject* Control) const {
    auto* face = dynamic_cast<IELMFaceControl*>(Control);
    return face && face->FaceOwnCtl3D();
}

void TELMFaceController::RegisterControl(TObject* Control) {
    if (Control && std::find(FControls.begin(), FControls.end(), Control) == FControls.end())
        FControls.push_back(Control);
}

void TELMFaceController::UnregisterControl(TObject* Control) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
}

void TELMFaceController::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMFaceController*>(Source);
    if (!source) {
        TELMCustomComponent::Assign(Source);
        return;
    }
    // The states go first because the pool's Assign frees the objects they point to.
    FStates->Clear();
    FPool->Assign(source->FPool);
    FStates->Assign(source->FStates.get());
    // The copied states still point into the source's pool; this moves them by name to the copies
    // in this one.
    for (int i = 0; i < FStates->GetCount(); ++i) FStates->GetItem(i)->ResolveSettings(*FPool);
    Change();
}

void TELMFaceController::Loaded() {
    TELMCustomComponent::Loaded();
    // Resolving waits until the whole component is read, since it needs both the states' names and
    // the pool. Names without an object are dropped here.
    for (int i = 0; i < FStates->GetCount(); ++i) FStates->GetItem(i)->ResolveSettings(*FPool);
}

void TELMFaceController::DefineProperties(TFiler& Filer) {
    TELMCustomComponent::DefineProperties(Filer);
    Filer.DefineProperty(
        "Settings", [this](TReader& reader) { FPool->ReadPool(reader); },
        [this](TWriter& writer) { FPool->WritePool(writer); }, FPool->GetCount() > 0);
}

// --- TELMMMButtonFaceController -------------------------------------------------------------

void TELMMMButtonFaceController::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMMMButtonFaceController> d(table);
    d.Object("ButtonFaceImageList", &TELMMMButtonFaceController::GetButtonFaceImageList,
             &TELMMMButtonFaceController::SetButtonFaceImageList)
        .Stored([](const TObject* o) {
            // A global list is left to the "ButtonFace" property in DefineProperties, which is
            // written under the opposite condition, so the reference is saved by one of the two.
            return !ELMIsGlobalList(static_cast<const TELMMMButtonFaceController*>(o)->GetButtonFaceImageList());
        });
}

TELMMMButtonFaceController::TELMMMButtonFaceController(TComponent* AOwner) : TELMBaseController(AOwner) {
    FLink.SetOnChange([this](TObject*) { Change(); });
}

TELMMMButtonFaceController::~TELMMMButtonFaceController() {
    if (FImageList && FLink.GetSender()) FImageList->UnRegisterChangeLink(&FLink);
}

void TELMMMButtonFaceController::SetButtonFaceImageList(TELMCustomImageList* Value) {
    if (FImageList == Value) return;
    // The link leaves the old list first, or that list would go on raising Change here. A later
    // opRemove from the old list does no harm, as Notification compares with the current one.
    if (FImageList && FLink.GetSender()) FImageList->UnRegisterChangeLink(&FLink);
    FImageList = Value;
    if (FImageList) {
        FImageList->RegisterChangeLink(&FLink);
        FImageList->FreeNotification(this);
    }
    Change();
}

void TELMMMButtonFaceController::SetTransparentColor(TColor Value) {
    if (FTransparentColor == Value) return;
    FTransparentColor = Value;
    Change();
}

void TELMMMButtonFaceController::ApplyTo(TELMButtonFace& Face) const { Face.Assign(FButtonFace); }

void TELMMMButtonFaceController::Notification(TComponent* AComponent, TOperation Operation) {
    TELMBaseController::Notification(AComponent, Operation);
    // Dropping the pointer keeps the destructor and the next SetButtonFaceImageList from touching
    // a freed list.
    if (Operation == opRemove && AComponent == FImageList) {
        // A list being freed has already dropped its links.
        if (FLink.GetSender()) FImageList->UnRegisterChangeLink(&FLink);
        FImageList = nullptr;
    }
}

void TELMMMButtonFaceController::DefineProperties(TFiler& Filer) {
    TELMBaseController::DefineProperties(Filer);
    Filer.DefineProperty(
        "ButtonFace",
        [this](TReader& reader) {
            if (auto* list = dynamic_cast<TELMCustomImageList*>(ELMReadGlobalListRef(reader)))
                SetButtonFaceImageList(list);
        },
        [this](TWriter& writer) { ELMWriteGlobalListRef(writer, FImageList); }, ELMIsGlobalList(FImageList));
    Filer.DefineBinaryProperty(
        "ButtonFaceIndicesNew2", [this](TStream& s) { ELMReadButtonFaceIndices(s, FButtonFace); },
        [this](TStream& s) { ELMWriteButtonFaceIndices(s, FButtonFace, FTransparentColor); }, true);
    // The colour is read into the field and not through SetTransparentColor, so loading it raises
    // no Change.
    Filer.DefineBinaryProperty(
        "ButtonFaceTransColNew", [this](TStream& s) { FTransparentColor = TColor(ELMReadInteger(s)); },
        [this](TStream& s) { ELMWriteInteger(s, static_cast<int32_t>(FTransparentColor)); }, true);
}
