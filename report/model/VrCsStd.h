// The standard text objects of a report page: TVeroCustomText (font, font master, justification
// and text of every text-like control), TVeroText (one line of literal text), TVeroMemo (word-
// wrapped plain or rich text with mail merge, continued on the next page while text remains),
// TVeroFontMaster (one font that text controls may follow), TVeroPageNumInit (resets page
// numbering where it prints) and TVeroSection (a rectangle of child controls a script may draw
// in). Memo and mail merge live in VrCsStdMemo.cpp, the section in VrCsStdSection.cpp.
//
// Positions handed to the engine are inches: a run sets the engine's units factor to 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "report/model/VrClass.h"
#include "report/model/VrFont.h"
#include "report/output/VpDefine.h"

class TMemoBuf;
class TStringList;
class TVeroFontMaster;

class TVeroCustomText : public TVeroControl {
    KELBOR_CLASS(TVeroCustomText, TVeroControl)
public:
    explicit TVeroCustomText(TComponent* AOwner);
    ~TVeroCustomText() override;

    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    // Copies attributes of `font` into Font: 0 all, 1 name, 2 size, 3 bold, 4 italic, 5 underline.
    void SetFontAttr(int selector, TObject* font) override;
    // The font a user may edit: Font, or null while a font master is followed.
    TObject* GetFont() const override;
    void SetText(const AnsiString& value) override;
    AnsiString GetText() const override { return FText; }
    void SetFontJustify(int value) override;
    int GetFontJustify() const override { return FFontJustify; }
    void SetForeColor(uint32_t value) override;
    // The font colour, or clVeroNone while a font master is followed.
    uint32_t GetForeColor() const override;
    void Notification(TComponent* component, TOperation operation) override;

    // The master's font when FontMirror is set, else the own font.
    const TVeroFont& EffectiveFont() const;
    TVeroFont* GetOwnFont() const { return FFont.get(); }
    void SetOwnFont(TVeroFont* value);
    TPrintJustify GetJustify() const { return FFontJustify; }
    void SetJustify(TPrintJustify value) { SetFontJustify(value); }
    TVeroFontMaster* GetFontMirror() const { return FFontMirror; }
    void SetFontMirror(TVeroFontMaster* value);
    TVeroStringEvent* GetOnGetText() const { return FOnGetText.get(); }
    void SetOnGetText(TVeroStringEvent* value) { FOnGetText.reset(value); }
    uint32_t GetColor() const { return GetForeColor(); }
    void SetColor(uint32_t value) { SetForeColor(value); }
    bool GetDataBound() const { return FDataBound; }

protected:
    void SetDataBound(bool value) { FDataBound = value; }

private:
    std::unique_ptr<TVeroFont> FFont;
    TPrintJustify FFontJustify = pjLeft;
    AnsiString FText;
    TVeroFontMaster* FFontMirror = nullptr;
    std::unique_ptr<TVeroStringEvent> FOnGetText;
    bool FDataBound = false;
};

class TVeroText : public TVeroCustomText {
    KELBOR_CLASS(TVeroText, TVeroCustomText)
public:
    explicit TVeroText(TComponent* AOwner);
    // Published: Color, Font, FontJustify, FontMirror, Left, Top, Width, Rotation, Text, Truncate,
    // OnGetText (Height is derived, not stored).
    static void DeclareProperties(TPropTableBuilder& table);

    // |size| / 60 of the effective font, computed on every read.
    TVeroUnits GetHeight() const override;
    void Print(TBaseReport* engine) override;

    bool GetTruncate() const { return FTruncate; }
    void SetTruncate(bool value) { FTruncate = value; }
    int32_t GetRotation() const { return FRotation; }
    void SetRotation(int32_t value) { FRotation = value; }

private:
    bool FTruncate = false;
    int32_t FRotation = 0;
};

class TVeroFontMaster : public TVeroComponent {
    KELBOR_CLASS(TVeroFontMaster, TVeroComponent)
public:
    explicit TVeroFontMaster(TComponent* AOwner);
    ~TVeroFontMaster() override;
    // Published: Font.
    static void DeclareProperties(TPropTableBuilder& table);
    TVeroFont* GetFont() const { return FFont.get(); }
    void SetFont(TVeroFont* value);

private:
    std::unique_ptr<TVeroFont> FFont;
};

class TVeroPageNumInit : public TVeroComponent {
    KELBOR_CLASS(TVeroPageNumInit, TVeroComponent)
public:
    explicit TVeroPageNumInit(TComponent* AOwner);
    // Published: InitValue, InitDataView, InitDataField.
    static void DeclareProperties(TPropTableBuilder& table);

    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Sets the engine's page number offset so that the current page prints as the initial value.
    void Print(TBaseReport* engine) override;
    // The initial value: the data field's number (truncated; 1 when it reads as none), else InitValue.
    int32_t InitialNumber() const;

    int32_t GetInitValue() const { return FInitValue; }
    void SetInitValue(int32_t value) { FInitValue = value; }
    TVeroDataObject* GetInitDataView() const { return FInitDataView; }
    void SetInitDataView(TVeroDataObject* value);
    const AnsiString& GetInitDataField() const { return FInitDataField; }
    void SetInitDataField(const AnsiString& value) { FInitDataField = value; }

private:
    int32_t FInitValue = 1;
    TVeroDataObject* FInitDataView = nullptr;
    AnsiString FInitDataField;
};

class TVeroMailMergeItem : public TPersistent {
    KELBOR_CLASS(TVeroMailMergeItem, TPersistent)
public:
    // Published: CaseMatters, ReplaceString, SearchToken.
    static void DeclareProperties(TPropTableBuilder& table);
    bool GetCaseMatters() const { return FCaseMatters; }
    void SetCaseMatters(bool value) { FCaseMatters = value; }
    const AnsiString& GetReplaceString() const { return FReplaceString; }
    void SetReplaceString(const AnsiString& value) { FReplaceString = value; }
    const AnsiString& GetSearchToken() const { return FSearchToken; }
    void SetSearchToken(const AnsiString& value) { FSearchToken = value; }

private:
    AnsiString FSearchToken;
    AnsiString FReplaceString;
    bool FCaseMatters = false;
};

// The mail-merge items of a memo; the list owns them.
class TVeroMailMergeList : public TVeroPersistentList {
    KELBOR_CLASS(TVeroMailMergeList, TVeroPersistentList)
public:
    ~TVeroMailMergeList() override;
    TPersistent* CreateItem(const AnsiString& className, TComponent* owner) override;
    void ClearItems() override;
    TVeroMailMergeItem* Item(int index) const { return static_cast<TVeroMailMergeItem*>(Get(index)); }
    TVeroMailMergeItem* AddItem(const AnsiString& token, const AnsiString& replace, bool caseMatters);
};

class TVeroMemo : public TVeroCustomText {
    KELBOR_CLASS(TVeroMemo, TVeroCustomText)
public:
    explicit TVeroMemo(TComponent* AOwner);
    ~TVeroMemo() override;
    // Published: Color, ExpandParent, Font, FontJustify, FontMirror, Left, Top, Width, Height,
    // MailMergeItems, Text, Truncate.
    static void DeclareProperties(TPropTableBuilder& table);

    // True when no text is left to print.
    bool IsFinished() const override;
    void BeforeReport() override;
    void AfterReport() override;
    void Print(TBaseReport* engine) override;
    // Keeps a buffer that still holds text; otherwise prepares the text afresh.
    void Restart() override;
    void SetText(const AnsiString& value) override;
    void Invalidate() override;
    // The height the rest of the text needs (ExpandParent), else the adjusted height.
    double HeightNeeded() const override;

    void SetMemoText(const AnsiString& value) { SetText(value); }
    AnsiString GetMemoText() const { return GetText(); }
    bool GetExpandParent() const { return FExpandParent; }
    void SetExpandParent(bool value) { FExpandParent = value; }
    bool GetTruncate() const { return FTruncate; }
    void SetTruncate(bool value) { FTruncate = value; }
    bool GetContainsRTF() const { return FContainsRTF; }
    void SetContainsRTF(bool value) { FContainsRTF = value; }
    TVeroMailMergeList* GetMailMergeItems() const { return FMailMergeItems.get(); }
    // Replaces the items with copies of the given ones.
    void SetMailMergeItems(TVeroMailMergeList* value);
    // Whether the text is loaded as rich text: ContainsRTF, or a text opening with "{\rtf".
    bool IsRTF() const;
    // The buffer being printed (null when not prepared).
    TMemoBuf* GetBuffer() const { return FBuffer.get(); }

private:
    void PrepareBuffer(TBaseReport* engine);
    void FreeBuffer();

    uint8_t FSavedAnchor = 0;
    bool FExpandParent = true;
    bool FTruncate = false;
    bool FReady = false;
    std::unique_ptr<TMemoBuf> FBuffer;
    std::unique_ptr<TStringList> FLineCache;
    std::unique_ptr<TVeroMailMergeList> FMailMergeItems;
    bool FContainsRTF = false;
    TBaseReport* FEngine = nullptr;
};

// The script event of a section's OnPrint: the handler gets the output engine and may suspend.
class TVeroPrintEvent : public TVeroSimpleEvent {
    KELBOR_CLASS(TVeroPrintEvent, TVeroSimpleEvent)
public:
    // Published: Report (not stored: it is set before each run).
    static void DeclareProperties(TPropTableBuilder& table);
    TBaseReport* GetReport() const { return FReport; }
    void SetReport(TBaseReport* value) { FReport = value; }
    bool MaySuspend() const override { return true; }
    AnsiString ParameterText() const override { return "Report: TBaseReport"; }

protected:
    void PushArguments() override;

private:
    TBaseReport* FReport = nullptr;
};

class TVeroSection : public TVeroContainerControl {
    KELBOR_CLASS(TVeroSection, TVeroContainerControl)
public:
    explicit TVeroSection(TComponent* AOwner);
    ~TVeroSection() override;
    // Published: WasteFit, OnPrint.
    static void DeclareProperties(TPropTableBuilder& table);

    // False while OnPrint is suspended or a child (or one of the mirror's) is not finished.
    bool IsFinished() const override;
    // With WasteFit, moves the section's edges that lie outside the printable area of the running
    // output's page inside it.
    void BeforePrint() override;
    // Runs OnPrint with the engine's origin at the section and its section edges around it.
    void Print(TBaseReport* engine) override;

    bool GetWasteFit() const { return FWasteFit; }
    void SetWasteFit(bool value) { FWasteFit = value; }
    TVeroPrintEvent* GetOnPrint() const { return FOnPrint.get(); }
    void SetOnPrint(TVeroPrintEvent* value) { FOnPrint.reset(value); }
    // Keeps the section's page bounds inside the box (page positions, in project units).
    void FitInside(double left, double top, double right, double bottom);

private:
    bool FWasteFit = false;
    std::unique_ptr<TVeroPrintEvent> FOnPrint;
};

// Registers the standard classes with the class registry, in their order (idempotent).
void RegisterVeroStdClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroStd();
