/*
 * Turns clicks on navigation buttons into dataset calls and keeps each button's enabled state in
 * step with the linked dataset. A click reaches BtnClick, which wraps the shared dispatcher in the
 * before and after events. In the other direction the data link reports changes to ActiveRule,
 * DataSetRule and EditingRule, which switch the kind buttons on and off. Setters store a value,
 * push it to the buttons and, where size or visibility changes, call Arrange, which also resizes
 * the panel itself. The linking helpers keep the data source, the bookmark container and their
 * free notifications consistent for whichever control holds them.
 */
#include "ui/controls/ELMDBBtn.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/rtl/Strings.h"
#include "ui/controls/ELMBookmarkCont.h"
#include "ui/controls/ELMDBSpeedButton.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMGlyph.h"

void DoNavigateAction(TComponent* Control, TDataSet* DataSet, int Kind, bool ConfirmDelete,
                      TELMBookmarkCont* Bookmarks) {
    // A null dataset stops every kind here, including search and the bookmark kinds, which do not
    // use the dataset themselves. The range test must come before the cast to the enum.
    if (!DataSet || Kind < 0 || Kind >= ELMNavKindCount) return;
    switch (static_cast<TELMNavigateBtn>(Kind)) {
        case nbFirst: DataSet->First(); break;
        case nbPrior: DataSet->Prior(); break;
        case nbNext: DataSet->Next(); break;
        case nbLast: DataSet->Last(); break;
        case nbInsert: DataSet->Insert(); break;
        case nbDelete:
            // With ConfirmDelete off the test short-circuits and no dialog appears. Otherwise any
            // answer but mrCancel deletes.
            if (!ConfirmDelete || MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) != mrCancel)
                DataSet->Delete();
            break;
        case nbEdit: DataSet->Edit(); break;
        case nbPost: DataSet->Post(); break;
        case nbCancel: DataSet->Cancel(); break;
        case nbRefresh: DataSet->Refresh(); break;
        case nbSetBookmark:
            if (Bookmarks) Bookmarks->AddBookmark();
            break;
        case nbGotoBookmark:
            if (Bookmarks) Bookmarks->GotoBookmark();
            break;
        case nbDeleteBookmark:
            if (Bookmarks) Bookmarks->DeleteBookmark();
            break;
        case nbSearch: {
            // The search event belongs to the control, not to the dataset, so it is looked up by
            // the control's real type. Another kind of control leaves the pointer null, and an
            // unset event is skipped. The control is passed on as Sender.
            const TNotifyEvent* search = nullptr;
            if (auto* nav = dynamic_cast<TELMDBNavigator*>(Control))
                search = &nav->GetOnSearch();
            else if (auto* btn = dynamic_cast<TELMDBSpeedButton*>(Control))
                search = &btn->GetOnSearch();
            if (search && *search) (*search)(Control);
            break;
        }
        case nbSetFilter: DataSet->SetFiltered(true); break;
        case nbRemoveFilter: DataSet->SetFiltered(false); break;
        case nbClear: DataSet->ClearFields(); break;
        case nbOpen: DataSet->SetActive(true); break;
        case nbClose: DataSet->SetActive(false); break;
        case nbFindFirst: DataSet->FindFirst(); break;
        case nbFindPrior: DataSet->FindPrior(); break;
        case nbFindNext: DataSet->FindNext(); break;
        case nbFindLast: DataSet->FindLast(); break;
    }
}

namespace {

// The strip of a glyph set, loaded once per call site; empty for ngNone.
void LoadStrip(TBitmap& Strip, TELMNavGlyphSet Set) {
    if (Set == ngNone) return;
    // The enum's order picks the resource: ngBlack (0) loads 16548 and ngColored (1) loads 16549.
    // A new set must keep ngNone out of this sum.
    Strip.LoadFromResourceID(ELMNavGlyphStrip + static_cast<int32_t>(Set));
}

// Cuts one kind's cell out of a strip of ELMNavKindCount equal cells. For a strip 460 wide, w is
// 460 / 23 = 20, and kind 2 copies x from 40 to 60. The strip must follow the order of
// TELMNavigateBtn.
void SliceOf(TBitmap& Glyph, TBitmap& Strip, int Kind) {
    const int32_t w = Strip.GetWidth() / ELMNavKindCount;
    const int32_t h = Strip.GetHeight();
    Glyph.SetSize(w, h);
    Glyph.GetCanvas()->CopyRect(TRect{0, 0, w, h}, Strip.GetCanvas(), TRect{Kind * w, 0, Kind * w + w, h});
}

}  // namespace

// Serves callers that need a single glyph: it loads the whole strip for each call. Code that fills
// all the buttons loads the strip once and calls SliceOf in a loop instead. A kind out of range
// clears the glyph, just as ngNone does.
void LoadNavGlyph(TBitmap& Glyph, TELMNavGlyphSet Set, int Kind) {
    if (Set == ngNone || Kind < 0 || Kind >= ELMNavKindCount) {
        Glyph.SetSize(0, 0);
        return;
    }
    TBitmap strip;
    LoadStrip(strip, Set);
    SliceOf(Glyph, strip, Kind);
}

namespace ELMDBBtn {

TELMSpecialButton::TELMSpecialButton(TCollection* Collection)
    : TCollectionItem(Collection), FGlyph(std::make_unique<TBitmap>()) {
    // The button gets no owner component, so the unique_ptr alone decides when it is destroyed.
    FButton = std::make_unique<TELMSpeedButton>(nullptr);
    // The index is read at the moment of the click, so it stays right after items are moved or
    // removed.
    FButton->SetOnClick([this](TObject*) {
        if (FOnClick) FOnClick(this, GetIndex());
    });
    // Covers edits made directly on the bitmap returned by GetGlyph, which do not pass through
    // SetGlyph. An empty bitmap is passed on as null, meaning no glyph.
    FGlyph->SetOnChange([this](TObject*) { FButton->SetGlyph(FGlyph->Empty() ? nullptr : FGlyph.get()); });
    auto* owner = dynamic_cast<TELMSpecialButtons*>(Collection);
    // In another type of collection, or one without an owner control, the button stays without a
    // parent.
    if (owner && owner->GetOwnerControl()) FButton->SetParent(owner->GetOwnerControl());
    // The collection heard of the item before its button existed: tell it again.
    Changed(false);
}

TELMSpecialButton::~TELMSpecialButton() {
    // The change handler uses FButton, and FGlyph outlives it, so the handler has to go before the
    // button does.
    FGlyph->SetOnChange(nullptr);
    FButton.reset();
}

// Any index other than 0 is taken as the hint. The text is kept here as well as on the button, and
// the getters read this copy.
void TELMSpecialButton::SetText(int Index, const AnsiString& Value) {
    if (Index == 0) {
        FCaption = Value;
        FButton->SetCaption(Value);
    } else {
        FHint = Value;
        FButton->SetHint(Value);
    }
}

// Fills the item's own bitmap instead of adopting Value, so GetGlyph keeps returning the same
// object. Null empties it.
void TELMSpecialButton::SetGlyph(TBitmap* Value) {
    if (Value)
        FGlyph->Assign(*Value);
    else
        FGlyph->SetSize(0, 0);
    FButton->SetGlyph(FGlyph->Empty() ? nullptr : FGlyph.get());
}

void TELMSpecialButton::SetEnabled(bool Value) {
    FEnabled = Value;
    FButton->SetEnabled(Value);
}

TELMSpecialButtons::TELMSpecialButtons(TWinControl* Owner)
    : TOwnedCollection(Owner, TELMSpecialButton::StaticClass()), FOwnerControl(Owner) {}

// Yields null for an item of another class, which is why the navigator's loops test each result.
TELMSpecialButton* TELMSpecialButtons::GetItem(int Index) const {
    return dynamic_cast<TELMSpecialButton*>(TOwnedCollection::GetItem(Index));
}

// The static cast relies on the constructor having given TELMSpecialButton as the item class.
TELMSpecialButton* TELMSpecialButtons::Add() { return static_cast<TELMSpecialButton*>(TOwnedCollection::Add()); }

// The listener learns only that the collection changed, not which item, so the navigator's handler
// goes over all the items again.
void TELMSpecialButtons::Update(TCollectionItem* Item) {
    TOwnedCollection::Update(Item);
    if (FOnUpdate) FOnUpdate(this);
}

}  // namespace ELMDBBtn

// ---- TELMDBNavigator ------------------------------------------------------------------------

TELMDBNavigator::TELMDBNavigator(TComponent* AOwner)
    : TELMCustomBevelPanel(AOwner),
      FDataLink(std::make_unique<TELMButtonDataLink>(this)),
      FButtons{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh},
      FCaptions(std::make_unique<TStringList>()),
      FHints(std::make_unique<TStringList>()),
      FButtonLayout(std::make_unique<TELMButtonLayout>()) {
    FCustomButtons = std::make_unique<ELMDBBtn::TELMSpecialButtons>(this);
    FCaptions->SetOnChange([this](TObject*) { ApplyHintsAndCaptions(); });
    FHints->SetOnChange([this](TObject*) { ApplyHintsAndCaptions(); });
    FButtonLayout->SetOnChange([this](TObject*) { ApplyLayout(); });
    // A new custom button takes the navigator's style, look and hint setting like the kind buttons.
    FCustomButtons->SetOnUpdate([this](TObject*) {
        for (int i = 0; i < FCustomButtons->GetCount(); ++i)
            if (auto* item = FCustomButtons->GetItem(i)) {
                item->GetButton()->SetButtonStyle(FButtonStyle);
                item->GetButton()->SetCtlXP(FCtlXP);
            }
        ApplyHintsAndCaptions();
        ApplyLayout();
        if (!IsLoading()) Arrange();
    });
    TBitmap strip;
    LoadStrip(strip, FGlyphSet);
    int32_t x = 0;
    for (int kind = 0; kind < ELMNavKindCount; ++kind) {
        // The navigator owns the button as a component, so FKindButtons holds plain pointers and
        // the destructor does not delete them.
        auto* btn = new TELMSpeedButton(this);
        btn->SetParent(this);
        btn->SetTag(kind);
        // A provisional row, with kind 3 at x = 60 for the default width of 20. Hidden kinds take
        // a place too, until Arrange sets the real positions.
        btn->SetBounds(x, 0, FMinBtnWidth, FMinBtnHeight);
        x += FMinBtnWidth;
        // The number of images in a glyph follows from the set: ngBlack gives 0 + 1 = 1, ngColored
        // 1 + 1 = 2.
        btn->SetNumGlyphs(static_cast<uint8_t>(FGlyphSet + 1));
        TBitmap glyph;
        SliceOf(glyph, strip, kind);
        btn->SetGlyph(&glyph);
        btn->SetVisible(FButtons.Contains(static_cast<TELMNavigateBtn>(kind)));
        // The kind is read back from the Tag, so changing a button's Tag changes what it does.
        btn->SetOnClick([this, btn](TObject*) { BtnClick(static_cast<TELMNavigateBtn>(btn->GetTag())); });
        btn->SetButtonStyle(FButtonStyle);
        FKindButtons[static_cast<size_t>(kind)] = btn;
    }
    ApplyRepeat();
    ApplyHintsAndCaptions();
    ApplyLayout();
    ActiveRule();
}

TELMDBNavigator::~TELMDBNavigator() {
    // The callbacks capture this navigator, so each is cleared before the object it hangs on is
    // destroyed. For the custom buttons this matters most: an update raised while the items are
    // deleted would reach a handler that reads FCustomButtons, already null by then.
    FButtonLayout->SetOnChange(nullptr);
    FButtonLayout.reset();
    FCaptions->SetOnChange(nullptr);
    FHints->SetOnChange(nullptr);
    FCustomButtons->SetOnUpdate(nullptr);
    FCustomButtons.reset();
    // The free notifications are withdrawn so that neither component keeps a reference to a dead
    // navigator. The link is detached while the kind buttons still exist, so a rule run triggered
    // by the detaching finds them alive and sees no bookmark container.
    if (FBookmark) FBookmark->RemoveFreeNotification(this);
    FBookmark = nullptr;
    if (TDataSource* ds = FDataLink->GetDataSource()) ds->RemoveFreeNotification(this);
    FDataLink->SetDataSource(nullptr);
    FDataLink.reset();
}

// Catches up on work the setters skip during loading, such as the enabling rules after a data
// source is set. Arrange comes last, when the properties that decide the size have been read.
void TELMDBNavigator::Loaded() {
    TELMCustomBevelPanel::Loaded();
    ApplyHintsAndCaptions();
    ApplyLayout();
    ActiveRule();
    Arrange();
}

// Tells which kinds may fire again while the button is held down. Delete qualifies only without
// confirmation, since otherwise each repeat would open a dialog.
bool TELMDBNavigator::RepeatsFor(int Kind) const {
    switch (Kind) {
        case nbPrior:
        case nbNext:
        case nbInsert:
        case nbFindFirst:
        case nbFindPrior:
        case nbFindNext:
        case nbFindLast: return true;
        case nbDelete: return !FConfirmDelete;
        default: return false;
    }
}

void TELMDBNavigator::ApplyRepeat() {
    for (int kind = 0; kind < ELMNavKindCount; ++kind) {
        // Delete is visited even when it may not repeat. Otherwise turning ConfirmDelete on would
        // leave its earlier repeat setting in force.
        if (kind != nbDelete && !RepeatsFor(kind)) continue;
        TELMSpeedButton* btn = FKindButtons[static_cast<size_t>(kind)];
        btn->SetRepeatedClick(RepeatsFor(kind) && FRepeatedClick);
        btn->SetRepeatingInterval(FRepeatingInterval);
    }
}

void TELMDBNavigator::SetRepeatedClick(bool Value) {
    FRepeatedClick = Value;
    ApplyRepeat();
}

void TELMDBNavigator::SetRepeatingInterval(uint16_t Value) {
    FRepeatingInterval = Value;
    ApplyRepeat();
}

// Hints and captions are matched by position among the visible buttons, not by kind. With only
// nbFirst and nbNext shown, entry 0 goes to nbFirst and entry 1 to nbNext, although its ordinal is
// 2. A button beyond the end of a list keeps the text it has.
void TELMDBNavigator::ApplyHintsAndCaptions() {
    int n = 0;
    for (TELMSpeedButton* btn : FKindButtons) {
        btn->SetShowHint(FShowButtonHints);
        if (!btn->GetVisible()) continue;
        if (n < FHints->GetCount()) btn->SetHint(FHints->Get(n));
        if (n < FCaptions->GetCount()) btn->SetCaption(FCaptions->Get(n));
        ++n;
    }
    for (int i = 0; i < FCustomButtons->GetCount(); ++i)
        if (auto* item = FCustomButtons->GetItem(i)) item->GetButton()->SetShowHint(FShowButtonHints);
}

void TELMDBNavigator::ApplyLayout() {
    for (TELMSpeedButton* btn : FKindButtons) btn->SetButtonLayout(FButtonLayout.get());
    for (int i = 0; i < FCustomButtons->GetCount(); ++i)
        if (auto* item = FCustomButtons->GetItem(i)) item->GetButton()->SetButtonLayout(FButtonLayout.get());
}

// Copies into the navigator's own list, whose change handler then passes the texts to the buttons.
// Null is ignored.
void TELMDBNavigator::SetButtonCaptions(TStringList* Value) {
    if (Value) FCaptions->Assign(Value);
}

void TELMDBNavigator::SetButtonHints(TStringList* Value) {
    if (Value) FHints->Assign(Value);
}

void TELMDBNavigator::SetButtonLayout(TELMButtonLayout* Value) {
    if (Value) FButtonLayout->Assign(Value);
    ApplyLayout();
}

void TELMDBNavigator::SetShowButtonHints(bool Value) {
    FShowButtonHints = Value;
    ApplyHintsAndCaptions();
}

void TELMDBNavigator::SetButtonStyle(TELMUserButtonStyle Value) {
    FButtonStyle = Value;
    for (TELMSpeedButton* btn : FKindButtons) btn->SetButtonStyle(Value);
    for (int i = 0; i < FCustomButtons->GetCount(); ++i)
        if (auto* item = FCustomButtons->GetItem(i)) item->GetButton()->SetButtonStyle(Value);
}

void TELMDBNavigator::SetCtlXP(bool Value) {
    TELMCustomBevelPanel::SetCtlXP(Value);
    // Kept here as well because the custom buttons' update handler applies it to items added
    // later.
    FCtlXP = Value;
    for (TELMSpeedButton* btn : FKindButtons) btn->SetCtlXP(Value);
    for (int i = 0; i < FCustomButtons->GetCount(); ++i)
        if (auto* item = FCustomButtons->GetItem(i)) item->GetButton()->SetCtlXP(Value);
}

void TELMDBNavigator::SetButtons(TELMNavButtons Value) {
    FButtons = Value;
    for (int kind = 0; kind < ELMNavKindCount; ++kind)
        FKindButtons[static_cast<size_t>(kind)]->SetVisible(Value.Contains(static_cast<TELMNavigateBtn>(kind)));
    // Visibility has to be set first: the texts are dealt out by counting visible buttons, and
    // Arrange sizes the panel from the same count.
    ApplyHintsAndCaptions();
    Arrange();
}

void TELMDBNavigator::SetGlyphSet(TELMNavGlyphSet Value) {
    FGlyphSet = Value;
    TBitmap strip;
    LoadStrip(strip, Value);
    for (int kind = 0; kind < ELMNavKindCount; ++kind) {
        TELMSpeedButton* btn = FKindButtons[static_cast<size_t>(kind)];
        // LoadStrip leaves the strip empty for ngNone, so the glyphs are removed rather than
        // sliced.
        if (Value == ngNone) {
            btn->SetGlyph(nullptr);
            continue;
        }
        TBitmap glyph;
        SliceOf(glyph, strip, kind);
        btn->SetGlyph(&glyph);
        btn->SetNumGlyphs(static_cast<uint8_t>(Value + 1));
    }
    Invalidate();
}

void TELMDBNavigator::SetMinBtnSize(int Index, int32_t Value) {
    (Index == 0 ? FMinBtnWidth : FMinBtnHeight) = Value;
    Arrange();
}

void TELMDBNavigator::SetFlag(int Index, bool Value) {
    if (Index == 0) {
        FSingleLine = Value;
        Arrange();
    } else {
        FConfirmDelete = Value;
        // Confirmation decides whether Delete may repeat, so the repeat settings are worked out
        // again.
        ApplyRepeat();
    }
}

// Bookmark is a reference to the holder's own field, so clearing it here detaches the container
// from the holder. The old source's notification is withdrawn before the new one is requested,
// which also keeps things right when both are the same source.
void ELMLinkDataSource(TComponent& Holder, IELMNavLinkClient& Client, TELMButtonDataLink& Link,
                       TELMBookmarkCont*& Bookmark, TDataSource* Value, const char* HolderName) {
    if (TDataSource* old = Link.GetDataSource()) old->RemoveFreeNotification(&Holder);
    Link.SetDataSource(Value);
    if (Value) Value->FreeNotification(&Holder);
    // Not checked during loading, when the source and the container may be set one after the other
    // and differ for a while.
    if (Bookmark && Bookmark->GetDataSource() != Value && !Holder.IsLoading()) {
        Bookmark->RemoveFreeNotification(&Holder);
        Bookmark = nullptr;
        ShowMessage(AnsiString("The DataSource of the Bookmark Container and the ") + HolderName +
                    " must be identical. Connection will be removed.");
    }
    if (!Holder.IsLoading()) Client.ActiveRule();
}

void ELMLinkBookmark(TComponent& Holder, IELMNavLinkClient& Client, TDataSource* Current, TELMBookmarkCont*& Bookmark,
                     TELMBookmarkCont* Value, const char* HolderName) {
    if (Bookmark) Bookmark->RemoveFreeNotification(&Holder);
    Bookmark = Value;
    if (Value) Value->FreeNotification(&Holder);
    // A mismatch needs two known sources: a container without one, or a holder without one, is
    // accepted. On refusal the field is cleared and the rules run before the message opens, so the
    // bookmark buttons are already off while it is shown.
    if (Value && Value->GetDataSource() && Current && Value->GetDataSource() != Current) {
        Value->RemoveFreeNotification(&Holder);
        Bookmark = nullptr;
        Client.ActiveRule();
        ShowMessage(AnsiString(HolderName) + " and Bookmark container must have the same DataSource!!");
        return;
    }
    Client.ActiveRule();
}

void ELMUnlinkFreed(TComponent& Holder, IELMNavLinkClient& Client, TELMButtonDataLink& Link,
                    TELMBookmarkCont*& Bookmark, TComponent* Freed, const char* HolderName) {
    // Handled like setting the source to null, so a container that still has a source is dropped
    // as well, except during loading.
    if (Freed == Link.GetDataSource()) ELMLinkDataSource(Holder, Client, Link, Bookmark, nullptr, HolderName);
    if (Freed == Bookmark) {
        Bookmark = nullptr;
        Client.ActiveRule();
    }
}

void TELMDBNavigator::SetDataSource(TDataSource* Value) {
    ELMLinkDataSource(*this, *this, *FDataLink, FBookmark, Value, "Navigator");
}

void TELMDBNavigator::SetBookmark(TELMBookmarkCont* Value) {
    ELMLinkBookmark(*this, *this, GetDataSource(), FBookmark, Value, "Navigator");
}

void TELMDBNavigator::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomBevelPanel::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink)
        ELMUnlinkFreed(*this, *this, *FDataLink, FBookmark, AComponent, "Navigator");
}

// The before event and the action need a data source, while FOnNavBtnClick fires even without one.
// At design time both events are held back but the action still runs.
void TELMDBNavigator::BtnClick(TELMNavigateBtn Kind) {
    if (TDataSource* ds = FDataLink->GetDataSource()) {
        if (FOnBeforeNavBtnAction && !IsDesigning()) FOnBeforeNavBtnAction(this, Kind);
        DoNavigateAction(this, ds->GetDataSet(), Kind, FConfirmDelete, FBookmark);
    }
    if (FOnNavBtnClick && !IsDesigning()) FOnNavBtnClick(this, Kind);
}

bool TELMDBNavigator::EnabledTerm() const { return GetEnabled(); }

void TELMDBNavigator::DataSetRule() {
    const bool up = EnabledTerm() && FDataLink->GetActive();
    TDataSet* ds = FDataLink->GetDataSet();
    // The dataset may be null when the link is inactive, so every use of ds is guarded by up. An
    // empty dataset reports both bof and eof, which turns Delete off; on the first of several
    // records only bof is true, so Delete stays available.
    const bool bof = up && ds->GetBof(), eof = up && ds->GetEof();
    FKindButtons[nbFirst]->SetEnabled(up && !bof);
    FKindButtons[nbPrior]->SetEnabled(up && !bof);
    FKindButtons[nbNext]->SetEnabled(up && !eof);
    FKindButtons[nbLast]->SetEnabled(up && !eof);
    FKindButtons[nbRemoveFilter]->SetEnabled(up && ds->GetFiltered());
    FKindButtons[nbDelete]->SetEnabled(up && ds->GetCanModify() && !(bof && eof));
}

void TELMDBNavigator::EditingRule() {
    // The order of the tests matters: the dataset is only touched once the link is known to be
    // active.
    const bool modify = EnabledTerm() && FDataLink->GetActive() && FDataLink->GetDataSet()->GetCanModify();
    const bool editing = FDataLink->GetEditing();
    FKindButtons[nbInsert]->SetEnabled(modify);
    FKindButtons[nbRefresh]->SetEnabled(modify);
    FKindButtons[nbEdit]->SetEnabled(modify && !editing);
    for (TELMNavigateBtn k : {nbPost, nbCancel, nbClear}) FKindButtons[k]->SetEnabled(modify && editing);
}

// Sets every kind: eleven directly, six through DataSetRule and six through EditingRule, 23 in
// all. A new kind has to be added to one of the three, or its button keeps its last state while
// the dataset is active.
void TELMDBNavigator::ActiveRule() {
    if (EnabledTerm() && FDataLink->GetActive()) {
        for (TELMNavigateBtn k : {nbSetBookmark, nbGotoBookmark, nbDeleteBookmark})
            FKindButtons[k]->SetEnabled(FBookmark != nullptr);
        for (TELMNavigateBtn k : {nbSearch, nbSetFilter, nbClose, nbFindFirst, nbFindPrior, nbFindNext, nbFindLast})
            FKindButtons[k]->SetEnabled(true);
        FKindButtons[nbOpen]->SetEnabled(false);
        DataSetRule();
        EditingRule();
        return;
    }
    for (TELMSpeedButton* btn : FKindButtons) btn->SetEnabled(false);
    FKindButtons[nbOpen]->SetEnabled(FDataLink->GetDataSource() != nullptr);
}

void TELMDBNavigator::WndProc(TMessage& Message) {
    TELMCustomBevelPanel::WndProc(Message);
    // The rules include the navigator's own enabled state, so they run again when it changes.
    // During loading this is left to Loaded.
    if (Message.Msg == CM_ENABLEDCHANGED && !IsLoading()) ActiveRule();
}

void TELMDBNavigator::DoMouseExit() {
    TELMCustomBevelPanel::DoMouseExit();
    if (FHideHint && Application) Application->HideHint();
}

void TELMDBNavigator::BevelChanged(TObject* Sender) {
    TELMCustomBevelPanel::BevelChanged(Sender);
    Arrange();
}

void TELMDBNavigator::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    TELMCustomBevelPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!HandleAllocated()) Arrange();
}

void TELMDBNavigator::Arrange() {
    // FArranging stops re-entry, as resizing the panel can lead back here. The other tests cover
    // calls made before the buttons exist or after the custom ones are gone.
    if (FArranging || !FKindButtons[0] || !FCustomButtons) return;
    FArranging = true;
    const int32_t b = GetBevel()->GetBevelExtent();
    TRect inner{b, b, GetWidth() - b, GetHeight() - b};
    int visible = 0;
    for (TELMSpeedButton* btn : FKindButtons) visible += btn->GetVisible() ? 1 : 0;
    // At least 1, because the single-line branch divides by n.
    const int n = std::max(visible + FCustomButtons->GetCount(), 1);
    int32_t newWidth, newHeight, cellW, cellH;
    if (FSingleLine) {
        // Cells share the width evenly but never go below the minimum. An inner width of 205 with
        // 10 buttons gives cells of 20, and the panel shrinks to 200 plus the bevels; an inner
        // width of 150 also gives 20, and the panel grows.
        cellW = std::max<int32_t>(inner.Width() / n, FMinBtnWidth);
        cellH = std::max<int32_t>(inner.Height(), FMinBtnHeight);
        newWidth = cellW * n + 2 * b;
        newHeight = cellH + 2 * b;
        inner = TRect{b, b, newWidth - b, newHeight - b};
    } else {
        int cols = std::max<int32_t>(inner.Width() / std::max<int32_t>(FMinBtnWidth, 1), 1);
        // With an inner width of 100 and cells of 20 there are 5 columns. Twelve buttons give 12 /
        // 5 = 2 rows, and since 12 > 10 a third is added. Three buttons give one row, and cols
        // drops to 3 so the panel closes up around them.
        int rows = cols < n ? n / cols : 1;
        if (n > rows * cols) ++rows;
        cols = std::min(cols, n);
        newWidth = cols * FMinBtnWidth + 2 * b;
        newHeight = rows * FMinBtnHeight + 2 * b + 1;
        cellW = FMinBtnWidth;
        cellH = FMinBtnHeight;
    }
    int32_t x = inner.Left, y = inner.Top;
    auto place = [&](TControl* btn) {
        btn->SetBounds(x, y, cellW, cellH);
        x += cellW;
        // Wraps when the next cell would cross the right edge; a cell that ends exactly on it
        // still fits.
        if (inner.Right < x + cellW) {
            x = inner.Left;
            y += cellH;
        }
    };
    for (TELMSpeedButton* btn : FKindButtons) {
        if (btn->GetVisible())
            place(btn);
        else
            btn->SetBounds(0, 0, 0, 0);
    }
    for (int i = 0; i < FCustomButtons->GetCount(); ++i)
        if (auto* item = FCustomButtons->GetItem(i)) place(item->GetButton());
    if (newWidth != GetWidth() || newHeight != GetHeight())
        TELMCustomBevelPanel::SetBounds(GetLeft(), GetTop(), newWidth, newHeight);
    FArranging = false;
}
