// TVeroMemo and its mail-merge items.
#include <cctype>

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/output/VpBase.h"
#include "report/output/VpMemo.h"

// ---- mail merge ----

void TVeroMailMergeItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroMailMergeItem> d(table);
    d.Bool("CaseMatters", &TVeroMailMergeItem::GetCaseMatters, &TVeroMailMergeItem::SetCaseMatters).Default(false);
    d.String("ReplaceString", &TVeroMailMergeItem::GetReplaceString, &TVeroMailMergeItem::SetReplaceString);
    d.String("SearchToken", &TVeroMailMergeItem::GetSearchToken, &TVeroMailMergeItem::SetSearchToken);
}

// The list owns its items: AddItem and CreateItem allocate them on the heap, and they are freed
// here or in ClearItems, so a pointer to an item must not be kept past either.
TVeroMailMergeList::~TVeroMailMergeList() { FreeListObjects(*this); }

void TVeroMailMergeList::ClearItems() { FreeListObjects(*this); }

// Lets the base list build the object by class name, then accepts it only if it is a
// TVeroMailMergeItem. Anything else is deleted here, so callers must be ready for a null result as
// well as for a class the base cannot create.
TPersistent* TVeroMailMergeList::CreateItem(const AnsiString& className, TComponent* owner) {
    TPersistent* item = TVeroPersistentList::CreateItem(className, owner);
    if (item != nullptr && !item->InheritsFrom(TVeroMailMergeItem::StaticClass())) {
        delete item;
        return nullptr;
    }
    return item;
}

// The list takes ownership of the new item; the returned pointer is for further setup only and
// must not be deleted by the caller.
TVeroMailMergeItem* TVeroMailMergeList::AddItem(const AnsiString& token, const AnsiString& replace, bool caseMatters) {
    auto* item = new TVeroMailMergeItem();
    item->SetSearchToken(token);
    item->SetReplaceString(replace);
    item->SetCaseMatters(caseMatters);
    Add(item);
    return item;
}

// ---- TVeroMemo ----

TVeroMemo::TVeroMemo(TComponent* AOwner)
    : TVeroCustomText(AOwner), FMailMergeItems(std::make_unique<TVeroMailMergeList>()) {
    SetHeight(2.0);
    SetWidth(3.0);
    // Must agree with the default of true declared for ExpandParent in DeclareProperties.
    FExpandParent = true;
}

TVeroMemo::~TVeroMemo() = default;

void TVeroMemo::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroMemo> d(table);
    d.Integer("Color", &TVeroMemo::GetColor, &TVeroMemo::SetColor).Default(0);
    d.Bool("ExpandParent", &TVeroMemo::GetExpandParent, &TVeroMemo::SetExpandParent).Default(true);
    d.Object("Font", &TVeroMemo::GetOwnFont, &TVeroMemo::SetOwnFont);
    d.Enum("FontJustify", &TVeroMemo::GetJustify, &TVeroMemo::SetJustify, {"pjCenter", "pjLeft", "pjRight", "pjBlock"})
        .Default(pjLeft);
    d.Object("FontMirror", &TVeroMemo::GetFontMirror, &TVeroMemo::SetFontMirror);
    d.Object("MailMergeItems", &TVeroMemo::GetMailMergeItems, &TVeroMemo::SetMailMergeItems);
    d.String("Text", &TVeroMemo::GetMemoText, &TVeroMemo::SetMemoText);
    d.Bool("Truncate", &TVeroMemo::GetTruncate, &TVeroMemo::SetTruncate).Default(false);
}

// Copies the items rather than adopting the list, so the caller keeps ownership of value. Passing
// null leaves an empty list, and passing the memo's own list changes nothing. The old list is
// destroyed at the end, so pointers got earlier from GetMailMergeItems become invalid.
void TVeroMemo::SetMailMergeItems(TVeroMailMergeList* value) {
    if (value == FMailMergeItems.get()) return;
    auto items = std::make_unique<TVeroMailMergeList>();
    for (int i = 0; value != nullptr && i < value->GetCount(); ++i) {
        const TVeroMailMergeItem* item = value->Item(i);
        items->AddItem(item->GetSearchToken(), item->GetReplaceString(), item->GetCaseMatters());
    }
    FMailMergeItems = std::move(items);
}

void TVeroMemo::Invalidate() { FLineCache.reset(); }

void TVeroMemo::SetText(const AnsiString& value) {
    FLineCache.reset();
    TVeroCustomText::SetText(value);
}

// The text counts as RTF when the flag says so or when it starts with the RTF signature in either
// letter case. Bytes up to 32 are skipped at both ends, so "  {\RTF1" gives the head "{\RTF" and
// matches. Blank or shorter text gives a shorter head and does not. The unsigned casts keep bytes
// above 127 from looking negative and being skipped as blanks.
bool TVeroMemo::IsRTF() const {
    if (FContainsRTF) return true;
    const AnsiString& text = GetText();
    size_t from = 0, to = text.size();
    while (from < to && static_cast<unsigned char>(text[from]) <= 32) ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= 32) --to;
    const AnsiString head = text.substr(from, std::min<size_t>(5, to - from));
    return VrCompareTextNoCase(head, "{\\rtf") == 0;
}

void TVeroMemo::FreeBuffer() {
    FBuffer.reset();
    FReady = false;
}

// Builds the buffer once and then leaves it alone until FReady is cleared, because it also holds
// how far printing has come. Without an engine nothing changes.
void TVeroMemo::PrepareBuffer(TBaseReport* engine) {
    if (FReady || engine == nullptr) return;
    FBuffer = std::make_unique<TMemoBuf>();
    FEngine = engine;
    FBuffer->SetBaseReport(engine);
    FBuffer->SetPrintStart(XU2I(PageLeft()));
    FBuffer->SetPrintEnd(XU2I(PageRight()));
    FBuffer->SetJustify(GetJustify());
    if (IsRTF()) {
        FBuffer->SetRTFText(GetText());
    } else {
        FBuffer->SetText(GetText());
    }
    // Items are applied in list order to the same buffer, so a later token can also match text
    // that an earlier item inserted. The replacement is an expression, evaluated once per buffer,
    // so text carried over to another page keeps the same values.
    for (int i = 0; i < FMailMergeItems->GetCount(); ++i) {
        const TVeroMailMergeItem* item = FMailMergeItems->Item(i);
        const AnsiString value = VeroEvaluateExpression(item->GetReplaceString(), nullptr, this);
        FBuffer->ReplaceAll(item->GetSearchToken(), value, item->GetCaseMatters());
    }
    FReady = true;
}

void TVeroMemo::Print(TBaseReport* engine) {
    PrepareBuffer(engine);
    if (!IsVisible() || !FBuffer) return;
    engine->AssignFont(EffectiveFont());
    engine->SetLineTop(YU2I(PageTop()));
    // A buffer can outlive one call, so the horizontal limits are set again from where the memo
    // lies now.
    FBuffer->SetPrintStart(XU2I(PageLeft()));
    FBuffer->SetPrintEnd(XU2I(PageRight()));
    // Progress is reported only if the position moved; a call in which no text fitted does not
    // count.
    const size_t before = FBuffer->GetPos();
    FBuffer->PrintHeight(YU2I(GetHeight()), false);
    if (FBuffer->GetPos() != before) VeroNoteProgress(this);
    // Dropping the buffer is what makes IsFinished return true. If ten lines meet room for four,
    // the other six stay for the next call, unless FTruncate discards them here.
    if (FBuffer->Empty() || FTruncate) FreeBuffer();
}

bool TVeroMemo::IsFinished() const { return !FBuffer || FBuffer->Empty(); }

void TVeroMemo::Restart() {
    TVeroCustomText::Restart();
    TBaseReport* engine = GetProject() != nullptr ? GetProject()->GetCurrentBaseReport() : nullptr;
    // Only a missing or used-up buffer is rebuilt. With lines still left, FReady stays set and
    // PrepareBuffer returns at once, so the text continues where it stopped.
    if (!FBuffer || (FBuffer->GetBaseReport() != nullptr && FBuffer->MemoLinesLeft() < 1)) FReady = false;
    PrepareBuffer(engine != nullptr ? engine : FEngine);
}

// Measures the text still unprinted, so the result shrinks as the memo prints, and is 0 before a
// buffer exists. Although const, it changes the engine's font and line height, which have to be in
// place before measuring.
double TVeroMemo::HeightNeeded() const {
    if (!FBuffer || FBuffer->GetBaseReport() == nullptr) return 0;
    TBaseReport* engine = FBuffer->GetBaseReport();
    engine->AssignFont(EffectiveFont());
    engine->ResetLineHeight();
    if (!FExpandParent) return AdjHeight();
    return XI2U(FBuffer->MemoHeightLeft());
}

void TVeroMemo::BeforeReport() {
    FreeBuffer();
    FEngine = nullptr;
    FSavedAnchor = GetAnchor();
    // Keeps the low four anchor bits and replaces the rest with 0x30, so 0x12 becomes 0x32. The
    // original must be saved first, since AfterReport puts it back whether or not FExpandParent is
    // set.
    if (FExpandParent) SetAnchor(static_cast<TVeroAnchor>((GetAnchor() & 0x0F) | 0x30));
    TVeroCustomText::BeforeReport();
}

void TVeroMemo::AfterReport() {
    SetAnchor(FSavedAnchor);
    FreeBuffer();
    // Forgets the engine so that a later Restart cannot fall back on one from a finished report.
    FEngine = nullptr;
    TVeroCustomText::AfterReport();
}
