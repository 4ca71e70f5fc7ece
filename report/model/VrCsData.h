// Data-bound display components: TVeroDataText (one line: an expression over a data view, optionally
// translated through a lookup view), TVeroDataMemo (a memo whose text is an expression over a view)
// and TVeroDataMirrorSection (a section that, for each row, mirrors the section its list names for
// the row's value). Expressions are those of VrDataExpr.h.
//
// While the project prints, texts come from the data; otherwise they show what they are bound to.
#pragma once

#include <memory>

#include "report/model/VrCsStd.h"

class TVeroBaseDataView;

class TVeroDataText : public TVeroText {
    KELBOR_CLASS(TVeroDataText, TVeroText)
public:
    explicit TVeroDataText(TComponent* AOwner);
    // Published: DataView, DataField, LookupDataView, LookupField, LookupDisplay, LookupInvalid,
    // Truncate (default true); Text is not stored.
    static void DeclareProperties(TPropTableBuilder& table);

    AnsiString GetText() const override;
    // The text always comes from the data.
    void SetText(const AnsiString&) override {}
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetDataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }
    TVeroBaseDataView* GetLookupDataView() const { return FLookupDataView; }
    void SetLookupDataView(TVeroBaseDataView* value);
    const AnsiString& GetLookupField() const { return FLookupField; }
    void SetLookupField(const AnsiString& value) { FLookupField = value; }
    const AnsiString& GetLookupDisplay() const { return FLookupDisplay; }
    void SetLookupDisplay(const AnsiString& value) { FLookupDisplay = value; }
    const AnsiString& GetLookupInvalid() const { return FLookupInvalid; }
    void SetLookupInvalid(const AnsiString& value) { FLookupInvalid = value; }

private:
    TVeroBaseDataView* FDataView = nullptr;
    AnsiString FDataField;
    TVeroBaseDataView* FLookupDataView = nullptr;
    AnsiString FLookupField;
    AnsiString FLookupDisplay;
    AnsiString FLookupInvalid;
};

class TVeroDataMemo : public TVeroMemo {
    KELBOR_CLASS(TVeroDataMemo, TVeroMemo)
public:
    explicit TVeroDataMemo(TComponent* AOwner);
    // Published: DataView, DataField, ContainsRTF.
    static void DeclareProperties(TPropTableBuilder& table);

    AnsiString GetText() const override;
    // A memo with nothing left to print shows nothing.
    bool IsVisible() const override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetDataField() const { return FDataField; }
    // Drops the cached lines of the old expression.
    void SetDataField(const AnsiString& value);

private:
    TVeroBaseDataView* FDataView = nullptr;
    AnsiString FDataField;
};

class TVeroDataMirror : public TPersistent {
    KELBOR_CLASS(TVeroDataMirror, TPersistent)
public:
    // Published: DataValue, SectionMirror, IsDefault.
    static void DeclareProperties(TPropTableBuilder& table);
    const AnsiString& GetDataValue() const { return FDataValue; }
    void SetDataValue(const AnsiString& value) { FDataValue = value; }
    TVeroSection* GetSectionMirror() const { return FSectionMirror; }
    void SetSectionMirror(TVeroSection* value) { FSectionMirror = value; }
    bool GetIsDefault() const { return FIsDefault; }
    void SetIsDefault(bool value) { FIsDefault = value; }

private:
    AnsiString FDataValue;
    TVeroSection* FSectionMirror = nullptr;
    bool FIsDefault = false;
};

// The mirror items of a mirror section; the list owns them.
class TVeroDataMirrorList : public TVeroPersistentList {
    KELBOR_CLASS(TVeroDataMirrorList, TVeroPersistentList)
public:
    ~TVeroDataMirrorList() override;
    TPersistent* CreateItem(const AnsiString& className, TComponent* owner) override;
    void ClearItems() override;
    TVeroDataMirror* Item(int index) const { return static_cast<TVeroDataMirror*>(Get(index)); }
    TVeroDataMirror* AddItem(const AnsiString& value, TVeroSection* section, bool isDefault);
    void AssignItems(const TVeroDataMirrorList& source);
};

class TVeroDataMirrorSection : public TVeroSection {
    KELBOR_CLASS(TVeroDataMirrorSection, TVeroSection)
public:
    explicit TVeroDataMirrorSection(TComponent* AOwner);
    ~TVeroDataMirrorSection() override;
    // Published: DataView, DataField, DataMirrors, CompareCase, OnMirrorValue.
    static void DeclareProperties(TPropTableBuilder& table);

    // Once per print: mirrors the section chosen for the current value (chains followed).
    void Restart() override;
    // Puts back the mirror in force before Restart.
    void RestartDone() override;
    void SaveDesigned() override;
    void RestoreDesigned() override;
    void SaveAdjusted() override;
    void RestoreAdjusted() override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetDataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }
    TVeroDataMirrorList* GetDataMirrors() const { return FDataMirrors.get(); }
    // Replaces the items with copies of the given ones.
    void SetDataMirrors(TVeroDataMirrorList* value);
    bool GetCompareCase() const { return FCompareCase; }
    void SetCompareCase(bool value) { FCompareCase = value; }
    TVeroStringEvent* GetOnMirrorValue() const { return FOnMirrorValue.get(); }
    void SetOnMirrorValue(TVeroStringEvent* value) { FOnMirrorValue.reset(value); }
    bool GetMirrored() const { return FMirrored; }
    // The section the list names for `value` (the first default when none matches, else null).
    TVeroSection* ChooseSection(const AnsiString& value) const;

private:
    struct TSettings {
        uint8_t Anchor = 0;
        bool CompareCase = false;
        AnsiString DataField;
        std::unique_ptr<TVeroDataMirrorList> DataMirrors;
        TVeroBaseDataView* DataView = nullptr;
        TDisplayOn DisplayOn = doParent;
        int32_t Tag = 0;
    };
    // Sets this section's mirror for the current row; returns the chosen section.
    void Resolve();
    void Unresolve();
    void KeepSettings(TSettings& settings) const;
    void PutSettings(const TSettings& settings);
    // Runs `step` on every section named by the list, once even when lists name each other.
    template <class F>
    void ForEachListed(F step);

    TVeroBaseDataView* FDataView = nullptr;
    AnsiString FDataField;
    std::unique_ptr<TVeroDataMirrorList> FDataMirrors;
    bool FCompareCase = false;
    std::unique_ptr<TVeroStringEvent> FOnMirrorValue;
    bool FMirrored = false;
    bool FResolved = false;
    bool FPassing = false;
    bool FHasDesigned = false;
    TVeroControl* FPriorMirror = nullptr;
    TSettings FDesigned;
    TSettings FBeforeMirror;
};

// Registers the data display classes (idempotent).
void RegisterVeroCsDataClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroCsData();
