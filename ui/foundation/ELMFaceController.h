// Face controllers: a component that lets many controls share their look and change it with the
// control's state. It holds a pool of named setting objects and a collection of state entries;
// each entry names a state kind and lists the setting objects that apply in it.
//
// A state kind is seven bytes, one per flag in the order Focused, MouseAbove, Down, Modified,
// ReadOnly, WrongData, Disabled: 0 the flag does not matter, 1 it must be set, 2 it must be
// clear. The registered kinds, in matching order:
//
// | name       | Fo | Mo | Dn | Md | RO | WD | Di |
// |------------|----|----|----|----|----|----|----|
// | "Disabled" | 0  | 0  | 0  | 0  | 0  | 0  | 1  |
// | "Error"    | 0  | 0  | 0  | 0  | 0  | 1  | 2  |
// | "Focused"  | 1  | 0  | 0  | 0  | 0  | 2  | 2  |
// | "ReadOnly" | 2  | 0  | 0  | 0  | 1  | 2  | 2  |
// | "Hot"      | 2  | 1  | 0  | 0  | 2  | 2  | 2  |
// | "Pressed"  | 2  | 2  | 1  | 0  | 2  | 2  | 2  |
// | "Modified" | 2  | 2  | 2  | 1  | 2  | 2  | 2  |
// | "Normal"   | 2  | 2  | 2  | 2  | 2  | 2  | 2  |
//
// Stored properties:
// - a state entry's "Kind": a list of seven integers; a kind that is not registered reads as
//   "Normal";
// - the controller's "Settings": a list with one entry per setting object, each a list of two
//   strings (class name, object name) followed by the object's published property list;
// - the button face controller's "ButtonFace" (the image list when it is a global default list,
//   ELMContainer.h), "ButtonFaceIndicesNew2" (72 bytes, see ELMReadButtonFaceIndices in ELMButtonBase.h)
//   and "ButtonFaceTransColNew" (4 bytes: the transparent colour).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Strings.h"
#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMButtonBase.h"

class TELMBevel;
class TELMBitmapEffectObject;
class TELMCustomImageList;
class TELMFillObject;
class TFont;
class TELM3DCaption;

using TELMStateKind = std::array<uint8_t, 7>;
// The seven flag names in order ("Focused" ... "Disabled").
extern const char* const ELMStateFlagNames[7];

struct TELMStateKindRecord {
    TELMStateKind Kind;
    AnsiString Name;
};
// The registered state kinds in matching order.
const std::vector<TELMStateKindRecord>& ELMStateKinds();
// The kind of that name; "Normal" for an unknown name.
const TELMStateKind& ELMStateKindByName(const AnsiString& Name);

// What a control offers its face controller. A control lacking an interface gives 0 (false)
// for its values.
class IELMFaceControl {
public:
    virtual ~IELMFaceControl() = default;
    virtual bool FaceIsFocused() = 0;
    virtual bool FaceIsMouseAbove() = 0;
    virtual bool FaceOwnTransparent() = 0;
    virtual bool FaceOwnCtlXPStyle() = 0;
    virtual bool FaceOwnCtlXP() = 0;
    virtual bool FaceOwnCtl3D() = 0;
    virtual bool FaceIsEnabled() = 0;
    virtual TColor FaceOwnColor() = 0;
};
class IELMFaceButton {
public:
    virtual ~IELMFaceButton() = default;
    virtual bool FaceIsDown() = 0;
};
class IELMFaceEdit {
public:
    virtual ~IELMFaceEdit() = default;
    virtual bool FaceIsModified() = 0;
    virtual bool FaceIsReadOnly() = 0;
    virtual bool FaceHasWrongData() = 0;
};

// The control's seven flags (1 set, 2 clear) and the first registered kind they match.
TELMStateKind ELMControlFlags(TObject* Control);
const TELMStateKindRecord& ELMControlState(TObject* Control);

class TELMColorObject : public TELMObject {
    KELBOR_CLASS(TELMColorObject, TELMObject)
public:
    TELMColorObject() = default;
    static void DeclareProperties(TPropTableBuilder& table);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor Value);
    void Assign(TPersistent* Source) override;
    // The colour as text: its name, or "$00BBGGRR".
    AnsiString DisplayText() const override;

private:
    TColor FColor = clBtnFace;
};

class TELMCtlSettings : public TELMObject {
    KELBOR_CLASS(TELMCtlSettings, TELMObject)
public:
    TELMCtlSettings() = default;
    static void DeclareProperties(TPropTableBuilder& table);
    // Index 0 Transparent, 1 CtlXP.
    bool GetFlag(int Index) const { return Index == 0 ? FTransparent : FCtlXP; }
    void SetFlag(int Index, bool Value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool Value) { SetFlag(0, Value); }
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value) { SetFlag(1, Value); }
    void Assign(TPersistent* Source) override;
    // "Transp.: False, CtlXP: True".
    AnsiString DisplayText() const override;

private:
    bool FTransparent = false;
    bool FCtlXP = true;
};

// The pool of named setting objects; owns them.
class TELMCFCSettingObjects : public TComponent {
    KELBOR_CLASS(TELMCFCSettingObjects, TComponent)
public:
    explicit TELMCFCSettingObjects(TComponent* AOwner);
    ~TELMCFCSettingObjects() override;

    // Whether objects of the class (or a descendant) may be held.
    static bool IsSettingClass(TClass Class);
    // Takes Object; an empty Name becomes the first free "<class name><n>". Answers the name.
    // Raises EListError for a name in use and EConvertError for a class that is no setting class.
    AnsiString Add(TPersistent* Object, const AnsiString& Name = AnsiString());
    // A new object of a setting class by its name.
    TPersistent* AddNew(const AnsiString& ClassName, const AnsiString& Name = AnsiString());
    void Delete(int Index);
    void Clear();
    int GetCount() const { return FItems->GetCount(); }
    TPersistent* GetObject(int Index) const;
    AnsiString GetName(int Index) const { return FItems->Get(Index); }
    // The object of that name, or null.
    TPersistent* Find(const AnsiString& Name) const;
    // Copies of the other pool's objects under the same names.
    void Assign(TPersistent* Source) override;

    // The "Settings" list; reading builds the whole pool aside and then replaces this one.
    void ReadPool(TReader& Reader);
    void WritePool(TWriter& Writer);

private:
    std::unique_ptr<TStringList> FItems;  // names; objects owned
};

class TELMCFCStateObject : public TCollectionItem {
    KELBOR_CLASS(TELMCFCStateObject, TCollectionItem)
public:
    explicit TELMCFCStateObject(TCollection* Collection);
    static void DeclareProperties(TPropTableBuilder& table);

    const TELMStateKind& GetKind() const { return FKind; }
    void SetKind(const TELMStateKind& Value) { FKind = Value; }
    // Names of the setting objects that apply; each line's object is the setting object once
    // resolved.
    TStringList* GetSettings() const { return FSettings.get(); }
    void SetSettings(TStringList* Value) { FSettings->Assign(Value); }
    // Adds a pool object by name.
    void AddSetting(const AnsiString& Name, TPersistent* Object);
    // Attaches the pool's objects to the names, last line first, deleting names it does not know.
    void ResolveSettings(const TELMCFCSettingObjects& Pool);
    // The first setting object of the class (or a descendant), or null.
    TPersistent* FindSetting(TClass Class) const;

    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
    AnsiString GetDisplayName() const override;

private:
    TELMStateKind FKind;
    std::unique_ptr<TStringList> FSettings;
    int32_t FReserved = -1;
};

class TELMCFCStateObjects : public TOwnedCollection {
    KELBOR_CLASS(TELMCFCStateObjects, TOwnedCollection)
public:
    TELMCFCStateObjects(TPersistent* Owner, TELMCFCSettingObjects* Pool);
    TELMCFCStateObject* GetItem(int Index) const {
        return static_cast<TELMCFCStateObject*>(TCollection::GetItem(Index));
    }
    TELMCFCSettingObjects* GetPool() const { return FPool; }
    // The first entry of that kind, or null.
    TELMCFCStateObject* FindKind(const TELMStateKind& Kind) const;

private:
    TELMCFCSettingObjects* FPool;
};

class TELMFaceController : public TELMCustomComponent {
    KELBOR_CLASS(TELMFaceController, TELMCustomComponent)
public:
    explicit TELMFaceController(TComponent* AOwner);
    ~TELMFaceController() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMCFCSettingObjects* GetSettingObjects() const { return FPool; }
    TELMCFCStateObjects* GetStates() const { return FStates.get(); }
    void SetStates(TELMCFCStateObjects* Value) { FStates->Assign(Value); }

    // The setting object of the class for the control's current state, or null.
    TPersistent* GetSetting(TObject* Control, TClass Class) const;
    TFont* GetFont(TObject* Control) const;
    TELM3DCaption* GetFont3D(TObject* Control) const;
    TELMFillObject* GetFillObject(TObject* Control) const;
    TELMBitmapEffectObject* GetBackFX(TObject* Control) const;
    TELMBevel* GetBevel(TObject* Control) const;
    // The state's control settings, else the control's own value.
    bool GetTransparent(TObject* Control) const;
    bool GetCtlXP(TObject* Control) const;
    // The state's colour object, else the control's own colour.
    TColor GetColor(TObject* Control) const;
    // Always the control's own values.
    bool GetCtlXPStyle(TObject* Control) const;
    bool GetCtl3D(TObject* Control) const;

    void RegisterControl(TObject* Control);
    void UnregisterControl(TObject* Control);
    int GetControlCount() const { return static_cast<int>(FControls.size()); }

    void Assign(TPersistent* Source) override;
    void Loaded() override;
    void DefineProperties(TFiler& Filer) override;

private:
    TELMCFCSettingObjects* FPool;  // owned as a component
    std::vector<TObject*> FControls;
    std::unique_ptr<TELMCFCStateObjects> FStates;
};

// Gives buttons a table of nine images from an image list.
class TELMMMButtonFaceController : public TELMBaseController {
    KELBOR_CLASS(TELMMMButtonFaceController, TELMBaseController)
public:
    explicit TELMMMButtonFaceController(TComponent* AOwner);
    ~TELMMMButtonFaceController() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMCustomImageList* GetButtonFaceImageList() const { return FImageList; }
    void SetButtonFaceImageList(TELMCustomImageList* Value);
    TELMButtonFace& GetButtonFace() { return FButtonFace; }
    const TELMButtonFace& GetButtonFace() const { return FButtonFace; }
    TColor GetTransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor Value);
    // Copies the nine entries into Face.
    void ApplyTo(TELMButtonFace& Face) const;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DefineProperties(TFiler& Filer) override;

private:
    TELMCustomImageList* FImageList = nullptr;
    TELMChangeLink FLink;
    TELMButtonFace FButtonFace;
    TColor FTransparentColor = clWhite;
};
