/*
 * A single button that performs one navigation action on a linked dataset, using the navigator's
 * dispatcher, glyph strips and linking helpers. The kind decides the glyph, the action and which
 * rule controls the enabled state. Data link events arrive at the three rule methods, and
 * ActiveRule is the full pass that also runs the other two.
 */
#include "ui/controls/ELMDBSpeedButton.h"

#include "platform/data/DataSet.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/Dialogs.h"
#include "ui/controls/ELMBookmarkCont.h"

TELMDBSpeedButton::TELMDBSpeedButton(TComponent* AOwner)
    : TELMCustomSpeedButton(AOwner), FDataLink(std::make_unique<TELMButtonDataLink>(this)) {
    LoadGlyph();
    ActiveRule();
}

TELMDBSpeedButton::~TELMDBSpeedButton() {
    // Both notifications are withdrawn and the source detached while the link still exists,
    // because the rules read through it.
    if (FBookmark) FBookmark->RemoveFreeNotification(this);
    FBookmark = nullptr;
    if (TDataSource* ds = FDataLink->GetDataSource()) ds->RemoveFreeNotification(this);
    FDataLink->SetDataSource(nullptr);
    FDataLink.reset();
}

void TELMDBSpeedButton::LoadGlyph() {
    if (FGlyphSet == ngNone) {
        SetGlyph(nullptr);
    } else {
        TBitmap glyph;
        LoadNavGlyph(glyph, FGlyphSet, FKind);
        SetGlyph(&glyph);
        // Gives 1 image for ngBlack and 2 for ngColored.
        SetNumGlyphs(static_cast<uint8_t>(FGlyphSet + 1));
    }
    Invalidate();
}

// A new kind needs a new glyph and falls under different enabling conditions, so both are
// refreshed.
void TELMDBSpeedButton::SetKind(TELMNavigateBtn Value) {
    FKind = Value;
    LoadGlyph();
    ActiveRule();
}

void TELMDBSpeedButton::SetGlyphSet(TELMNavGlyphSet Value) {
    FGlyphSet = Value;
    LoadGlyph();
}

void TELMDBSpeedButton::SetDataSource(TDataSource* Value) {
    ELMLinkDataSource(*this, *this, *FDataLink, FBookmark, Value, "Button");
}

void TELMDBSpeedButton::SetBookmark(TELMBookmarkCont* Value) {
    ELMLinkBookmark(*this, *this, GetDataSource(), FBookmark, Value, "Button");
}

void TELMDBSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomSpeedButton::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink) ELMUnlinkFreed(*this, *this, *FDataLink, FBookmark, AComponent, "Button");
}

void TELMDBSpeedButton::Click() {
    TELMCustomSpeedButton::Click();
    // Read after the inherited click, so a source changed during it is taken into account.
    TDataSource* ds = FDataLink->GetDataSource();
    if (ds && ds->GetState() != dsInactive) {
        if (FOnBeforeNavBtnAction && !IsDesigning()) FOnBeforeNavBtnAction(this, FKind);
        DoNavigateAction(this, ds->GetDataSet(), FKind, FConfirmDelete, FBookmark);
    }
    if (FOnNavBtnClick && !IsDesigning()) FOnNavBtnClick(this, FKind);
}

// Acts only on kinds that depend on position, filter or record presence. The default must leave
// the state alone, as ActiveRule may have just set it for another kind.
void TELMDBSpeedButton::DataSetRule() {
    const bool up = FDataLink->GetActive();
    TDataSet* ds = FDataLink->GetDataSet();
    const bool bof = up && ds->GetBof(), eof = up && ds->GetEof();
    switch (FKind) {
        case nbFirst:
        case nbPrior: SetEnabled(up && !bof); break;
        case nbNext:
        case nbLast: SetEnabled(up && !eof); break;
        case nbRemoveFilter: SetEnabled(up && ds->GetFiltered()); break;
        case nbDelete: SetEnabled(up && ds->GetCanModify() && !(bof && eof)); break;
        default: break;
    }
}

// Like DataSetRule, it leaves other kinds untouched. Post, Cancel and Clear need a modifiable
// dataset in an editing state, and Edit needs one that is not being edited yet.
void TELMDBSpeedButton::EditingRule() {
    const bool modify = FDataLink->GetActive() && FDataLink->GetDataSet()->GetCanModify();
    const bool editing = FDataLink->GetEditing();
    switch (FKind) {
        case nbInsert:
        case nbRefresh: SetEnabled(modify); break;
        case nbEdit: SetEnabled(modify && !editing); break;
        case nbPost:
        case nbCancel:
        case nbClear: SetEnabled(modify && editing); break;
        default: break;
    }
}

void TELMDBSpeedButton::ActiveRule() {
    if (!FDataLink) return;
    if (!FDataLink->GetActive()) {
        SetEnabled(FKind == nbOpen);
        return;
    }
    switch (FKind) {
        case nbSetBookmark:
        case nbGotoBookmark:
        case nbDeleteBookmark: SetEnabled(FBookmark != nullptr); break;
        case nbSearch:
        case nbSetFilter:
        case nbClose:
        case nbFindFirst:
        case nbFindPrior:
        case nbFindNext:
        case nbFindLast: SetEnabled(true); break;
        case nbOpen: SetEnabled(false); break;
        // The remaining kinds are settled by the two calls below.
        default: break;
    }
    DataSetRule();
    EditingRule();
}
