/*
 * Draws and edits a text held as a byte string, with its own caret, selection, undo and mouse
 * handling, and answers the standard edit-control messages itself. Keys, clipboard commands, text
 * drops and EM_REPLACESEL all end in ReplaceSel, which records the change for Undo, stores the new
 * text, raises the events and places the caret. Positions are 1-based and name the gap before a
 * character, so they run from 1 to length + 1; messages are converted from their 0-based form.
 * SetCaretPos is the step that moves the caret, extends or collapses the selection and scrolls.
 * The system caret exists only between gaining and losing focus.
 */
#include "ui/controls/ELMBaseEdit.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Menus.h"
#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "ui/controls/ELMBoundLabel.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMBuffer.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMOem.h"

// The plain label an edit is bound to (its own unit keeps the standard controls apart).

uint8_t& ELMEditKeyState() {
    // One byte serves every edit of the process: switching to overwrite in one edit switches the
    // others too. The shift bits are refreshed by the key and mouse handlers, while the insert bit
    // persists between them.
    static uint8_t state = ekInsert;
    return state;
}

namespace {

constexpr char CR = '\r', LF = '\n';
constexpr uint32_t ScrollInterval = 200;

// A missing caption object and style tdNone both count as flat text. The caret height, the
// scrolling and the choice of drawing routine all depend on this one test.
bool Raised3D(TELM3DCaption* caption) { return caption && caption->GetStyle() != tdNone; }

}  // namespace

// ---- TELMCaret ----------------------------------------------------------------------------------

TELMCaret::TELMCaret(TWinControl* Owner) : FOwner(Owner), FBlinkRate(GetCaretBlinkTime()) {}

// The caret and the user's blink rate are both global to the system, so an object that goes while
// its caret is up has to give them back.
TELMCaret::~TELMCaret() { DestroyCaret(); }

void TELMCaret::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMCaret> d(table);
    d.Integer("BlinkRate", &TELMCaret::GetBlinkRate, &TELMCaret::SetBlinkRate);
    d.Enum("Style", &TELMCaret::GetStyle, &TELMCaret::SetStyle,
           {"csDefault", "csBlock", "csUnder", "csOver", "csBitmap", "csUnderBlock"})
        .Default(csDefault);
    d.Integer("Width", &TELMCaret::GetWidth, &TELMCaret::SetWidth).Default(2);
    d.Integer("Height", &TELMCaret::GetHeight, &TELMCaret::SetHeight).Default(10);
    d.Enum("CaretBmpMode", &TELMCaret::GetCaretBmpMode, &TELMCaret::SetCaretBmpMode,
           {"cbBmpSize", "cbTile", "cbStretch"})
        .Default(cbBmpSize);
}

// The fields are copied directly rather than through their setters, so a live caret is rebuilt
// once at the end and not once for each value. A source of another class is left to the base
// class.
void TELMCaret::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMCaret*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    FBlinkRate = source->FBlinkRate;
    FWidth = source->FWidth;
    FHeight = source->FHeight;
    FStyle = source->FStyle;
    Recreate();
}

// While the caret is hidden the rate is merely remembered; Show applies it. The system has a
// single blink rate, so it must not be changed for a caret nobody sees.
void TELMCaret::SetBlinkRate(uint32_t Value) {
    if (FBlinkRate == Value) return;
    FBlinkRate = Value;
    if (FShown) SetCaretBlinkTime(FBlinkRate);
}

void TELMCaret::SetStyle(TELMCaretStyles Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    Recreate();
}

void TELMCaret::SetWidth(int32_t Value) {
    // Sizes below 1 are ignored and the old one stays.
    if (FWidth == Value || Value < 1) return;
    FWidth = Value;
    Recreate();
}

void TELMCaret::SetHeight(int32_t Value) {
    if (FHeight == Value || Value < 1) return;
    FHeight = Value;
    Recreate();
}

void TELMCaret::SetCaretBmpMode(TELMCaretBitmap Value) {
    if (FCaretBmpMode == Value) return;
    FCaretBmpMode = Value;
    Recreate();
}

void TELMCaret::SetBitmap(TBitmap* Value) {
    if (!Value) {
        FBitmap.reset();
    } else {
        if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
        FBitmap->Assign(*Value);
    }
    Recreate();
}

// False hides at once. True only lifts the ban, and the caret appears with the next call of Show.
void TELMCaret::SetVisible(bool Value) {
    FVisible = Value;
    if (!Value) Hide();
}

// csDefault ignores Width and Height and follows the edit's font through the default height.
// csUnder and csOver are both one pixel high; where the line sits is decided by
// TELMBaseEdit::ScrollToCaret. A bitmap caret takes the bitmap's own size only in mode cbBmpSize,
// otherwise the bitmap is fitted to Width and Height.
TSize TELMCaret::CaretSize() const {
    switch (FStyle) {
        case csDefault: return TSize{1, FDefaultHeight};
        case csBlock:
        case csUnderBlock: return TSize{FWidth, FHeight};
        case csUnder:
        case csOver: return TSize{FWidth, 1};
        case csBitmap:
            if (FBitmap && FCaretBmpMode == cbBmpSize) return TSize{FBitmap->GetWidth(), FBitmap->GetHeight()};
            return TSize{FWidth, FHeight};
    }
    return TSize{1, FDefaultHeight};
}

void TELMCaret::CreateCaret() {
    // Without a window there is nothing to attach the caret to. FCreated stays false, so Show and
    // Recreate do nothing until a later call succeeds.
    if (!FOwner->HandleAllocated()) return;
    const TSize size = CaretSize();
    const TBitmap* shape = nullptr;
    // The test for an empty bitmap also protects the tiling loops below, which step by the
    // bitmap's width and height and would never advance by zero. If the shape stays null the
    // system draws a solid block.
    if (FStyle == csBitmap && FBitmap && !FBitmap->Empty()) {
        if (FCaretBmpMode == cbBmpSize) {
            shape = FBitmap.get();
        } else {
            // The composed image is kept in a field, not in a local, because the system goes on
            // using the bitmap for as long as the caret exists.
            FShape = std::make_unique<TBitmap>(size.cx, size.cy);
            TCanvas* canvas = FShape->GetCanvas();
            if (FCaretBmpMode == cbStretch) {
                canvas->StretchDraw(TRect{0, 0, size.cx, size.cy}, FBitmap.get());
            } else {
                // Tiles are laid from the top left and the last ones are cut off by the edge of
                // the image: a caret 10 wide with a bitmap 4 wide gets tiles at 0, 4 and 8.
                for (int32_t y = 0; y < size.cy; y += FBitmap->GetHeight())
                    for (int32_t x = 0; x < size.cx; x += FBitmap->GetWidth()) canvas->Draw(x, y, FBitmap.get());
            }
            shape = FShape.get();
        }
    }
    ::CreateCaret(FOwner->GetHandle(), shape, size.cx, size.cy);
    FCreated = true;
    // The system creates a caret hidden, so it takes a call of Show to make it visible.
    FShown = false;
}

// Hiding comes first because that also restores the saved blink rate. The system call names no
// window, hence the check that this object really created a caret.
void TELMCaret::DestroyCaret() {
    Hide();
    if (FCreated) ::DestroyCaret();
    FCreated = false;
}

// The system counts hide and show calls, so FShown keeps them paired: a second Show without a Hide
// in between must not reach ShowCaret.
void TELMCaret::Show() {
    if (!FCreated || !FVisible || FShown) return;
    // The user's rate is saved once per showing. Hide puts it back and clears the flag, so the
    // next Show reads the setting afresh and picks up a change made meanwhile.
    if (!FBlinkSet) {
        FSavedBlinkRate = GetCaretBlinkTime();
        FBlinkSet = true;
    }
    SetCaretBlinkTime(FBlinkRate);
    ShowCaret(FOwner->GetHandle());
    FShown = true;
}

void TELMCaret::Hide() {
    if (FShown && FOwner->HandleAllocated()) HideCaret(FOwner->GetHandle());
    FShown = false;
    if (FBlinkSet) SetCaretBlinkTime(FSavedBlinkRate);
    FBlinkSet = false;
}

// The system cannot reshape an existing caret, so it is destroyed and made again with the current
// settings. An edit without focus has no caret and skips this; its new settings take effect when
// DoEnterFocus creates one. The shown state is read first because DestroyCaret clears it.
void TELMCaret::Recreate() {
    if (!FCreated) return;
    const bool shown = FShown;
    DestroyCaret();
    CreateCaret();
    if (shown) Show();
}

// ---- TELMBaseEdit -------------------------------------------------------------------------------

struct TELMBaseEdit::TUndoRecord {
    // One record describes one ReplaceSel call. To revert it, the Inserted text is replaced by
    // Deleted.
    AnsiString Inserted, Deleted;
    // At is where the replaced range began, after any widening to a whole CR LF pair. SelStart,
    // SelLength and CaretPos are the state before the change, which Undo puts back last.
    int32_t At = 1, SelStart = 1, SelLength = 0, InsertedLength = 0, CaretPos = 1;
};

TELMBaseEdit::TELMBaseEdit(TComponent* AOwner)
    : TELMCustomControl(AOwner),
      FCaret(std::make_unique<TELMCaret>(this)),
      FFont3D(std::make_unique<TELM3DCaption>()),
      FBevel(std::make_unique<TELMBevel>()),
      FUndoList(std::make_unique<TELMDynLIFOBuffer>()),
      FRedoList(std::make_unique<TELMDynLIFOBuffer>()) {
    // The lists hold untyped pointers, so both need this callback to delete their entries with the
    // right type.
    auto dispose = [](TObject*, void* data) { delete static_cast<TUndoRecord*>(data); };
    FUndoList->SetOnFreeData(dispose);
    FRedoList->SetOnFreeData(dispose);
    FWordDelimiters.set(' ');
    FBevel->SetMode(bmStandard);
    // A new bevel alters the text rectangle, so the control goes through its resize handling
    // before it is repainted.
    FBevel->SetOnChange([this](TObject*) {
        Perform(WM_SIZE);
        Invalidate();
    });
    FFont3D->SetOnChange([this](TObject*) { Invalidate(); });
    FColor = clWindow;
    FParentColor = false;
    FCursor = crIBeam;
    FTabStop = true;
    // Keeps the framework from filling the edit's text with the component's name at design time.
    FControlStyle.Exclude(csSetCaption);
    SetBounds(FLeft, FTop, 121, 21);
}

void TELMBaseEdit::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBaseEdit> d(table);
    d.Integer("HighlightBack", &TELMBaseEdit::GetHighlightBack, &TELMBaseEdit::SetHighlightBack).Default(clHighlight);
    d.Integer("HighlightText", &TELMBaseEdit::GetHighlightText, &TELMBaseEdit::SetHighlightText)
        .Default(clHighlightText);
    d.Object("Bevel", &TELMBaseEdit::GetBevel, nullptr);
    d.Object("Caret", &TELMBaseEdit::GetCaret, nullptr);
    d.Bool("FocusOnMouseAbove", &TELMBaseEdit::GetFocusOnMouseAbove, &TELMBaseEdit::SetFocusOnMouseAbove)
        .Default(false);
    d.Bool("CtlXP", &TELMBaseEdit::GetCtlXP, &TELMBaseEdit::SetCtlXP).Default(true);
    d.Method("OnChange");
    d.Method("OnCursorPosChanged");
    d.Method("OnTextChangedAt");
    d.Method("OnModified");
}

TELMBaseEdit::~TELMBaseEdit() {
    if (FSubLabel) {
        // The notification link is cut before the label is deleted, so that the deletion does not
        // call back into an edit that is already being destroyed.
        FSubLabel->RemoveFreeNotification(this);
        delete FSubLabel;
    }
    // The timer's callback holds a plain pointer to this edit, so it has to stop before the rest
    // goes.
    FScrollTimer.reset();
    FUndoList->Clear();
    FRedoList->Clear();
}

void TELMBaseEdit::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    TELMCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    PlaceLabel();
}

void TELMBaseEdit::Loaded() {
    TELMCustomControl::Loaded();
    PlaceLabel();
}

void TELMBaseEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomControl::Notification(AComponent, Operation);
    // The label can be freed by someone else. Clearing the pointer prevents a second deletion in
    // the destructor and lets GetSubLabel create a new one.
    if (Operation == opRemove && AComponent == FSubLabel) FSubLabel = nullptr;
}

void TELMBaseEdit::FontChanged() {
    TELMCustomControl::FontChanged();
    FCaret->SetDefaultHeight(CaretDefaultHeight());
}

// Light and shadow lie on different sides of raised text, so the larger depth is added, not the
// sum: text 13 high with depths 1 and 3 gives a caret of 16.
int32_t TELMBaseEdit::CaretDefaultHeight() {
    const int32_t depth = Raised3D(FFont3D.get()) ? std::max(FFont3D->GetLightDepth(), FFont3D->GetShadowDepth()) : 0;
    return TextHeight("Qp") + depth;
}

void TELMBaseEdit::DoMouseEnter() {
    TELMCustomControl::DoMouseEnter();
    if (FFocusOnMouseAbove && !Focused() && CanFocus()) SetFocus();
}

// ---- Text model -------------------------------------------------------------------------------

void TELMBaseEdit::SetText(const AnsiString& Value) {
    AnsiString text = FMaxLength > 0 && static_cast<int32_t>(Value.size()) > FMaxLength
                          ? Value.substr(0, static_cast<size_t>(FMaxLength))
                          : Value;
    // An unchanged text leaves caret, selection and scroll position where they are and raises no
    // event.
    if (text == FText) return;
    // Marks the change as the edit's own, so that the CM_TEXTCHANGED handler does not reset the
    // caret and report the change a second time.
    FInternalText = true;
    TControl::SetText(text);
    FInternalText = false;
    FCaretPos = FPrevCaret = 1;
    FSelStart = 1;
    FSelLength = 0;
    FScrollOffset = 0;
    TextChanged(1);
    if (Focused()) CaretMoved();
}

// Stores a text without resetting the edit: caret and selection are kept and merely pulled back
// into the new length. Raising the change events is left to the caller.
void TELMBaseEdit::StoreText(const AnsiString& Value) {
    FInternalText = true;
    TControl::SetText(Value);
    FInternalText = false;
    const int32_t end = GetTextLength() + 1;
    FCaretPos = std::clamp(FCaretPos, 1, end);
    FSelStart = std::clamp(FSelStart, 1, end);
    FSelLength = std::clamp(FSelLength, 0, end - FSelStart);
}

AnsiString TELMBaseEdit::GetSelText() const {
    // Positions start at 1 and string indexes at 0: in "hello", start 2 and length 3 give "ell".
    if (FSelLength <= 0 || FSelStart > GetTextLength()) return AnsiString();
    return FText.substr(static_cast<size_t>(FSelStart - 1), static_cast<size_t>(FSelLength));
}

void TELMBaseEdit::SetSelStart(int32_t Value) {
    Value = std::clamp(Value, 1, GetTextLength() + 1);
    if (Value == FSelStart) return;
    FSelStart = Value;
    // The length is cut so that the selection still ends within the text: in "hello", moving the
    // start of a 3-character selection to 5 leaves 1 character.
    FSelLength = std::min(FSelLength, GetTextLength() + 1 - FSelStart);
    SelectionChanged();
}

void TELMBaseEdit::SetSelLength(int32_t Value) {
    Value = std::clamp(Value, 0, GetTextLength() + 1 - FSelStart);
    if (Value == FSelLength) return;
    FSelLength = Value;
    // An empty selection sits at the caret, because ExtendSelection takes the start as the anchor
    // when it begins a new one.
    if (Value == 0) FSelStart = FCaretPos;
    SelectionChanged();
}

// Sets the range only; the caret stays where it is. Callers that want it at an end of the range,
// such as SelectAll or EM_SETSEL, place it themselves.
void TELMBaseEdit::Select(int32_t Start, int32_t Length) {
    FSelStart = std::clamp(Start, 1, GetTextLength() + 1);
    FSelLength = std::clamp(Length, 0, GetTextLength() + 1 - FSelStart);
    SelectionChanged();
}

void TELMBaseEdit::SetCaretPos(int32_t Value) {
    Value = std::clamp(Value, 1, GetTextLength() + 1);
    const int32_t prev = FCaretPos;
    FPrevCaret = prev;
    FCaretPos = Value;
    // Typing and text dragging move the caret without touching the selection. With Shift held for
    // a capital letter, the typed character would otherwise be selected.
    if (!FTyping && !FDragging) ExtendSelection(prev, Value);
    CaretMoved();
}

// Moves the selection's free end from the old caret P to the new caret C while the other end stays
// as anchor. The anchor is not stored: it is deduced from which end P was at, so P must be the
// caret as it was before the move. Without Shift or a mouse drag the selection collapses at C.
void TELMBaseEdit::ExtendSelection(int32_t P, int32_t C) {
    int32_t& A = FSelStart;
    int32_t& L = FSelLength;
    if (!ShiftDown() && !FMouseExtend) {
        L = 0;
        A = C;
    } else if (L == 0) {
        L = std::abs(P - C);
        if (C < P) A = C;
    } else if (C <= A) {
        if (P == A)
            L += A - C;
        else
            L = A - C;
        A = C;
    } else if (C >= A + L) {
        if (P <= A) {
            A += L;
            L = C - A;
        } else {
            L = C - A;
        }
    } else if (C > P) {
        const int32_t end = A + L;
        A = C;
        L = end - C;
    } else {
        L = C - A;
    }
    SelectionChanged();
}

void TELMBaseEdit::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    Invalidate();
}

void TELMBaseEdit::SetModified(bool Value) {
    // The event is raised only when the flag flips, so a run of edits reports the first one alone
    // until the flag is cleared.
    if (FModified == Value) return;
    FModified = Value;
    if (FOnModified) FOnModified(this);
}

void TELMBaseEdit::SetHideSelection(bool Value) {
    if (FHideSelection == Value) return;
    FHideSelection = Value;
    Invalidate();
}

void TELMBaseEdit::SetAlignment(TAlignment Value) {
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TELMBaseEdit::SetHighlightBack(TColor Value) {
    FHighlightBack = Value;
    Invalidate();
}

void TELMBaseEdit::SetHighlightText(TColor Value) {
    FHighlightText = Value;
    Invalidate();
}

// At is the 1-based position where the change begins. While the component is loading no event is
// raised, and during a bracketed update the repaint is left out but the events still come.
void TELMBaseEdit::TextChanged(int32_t At) {
    if (!IsUpdating()) Invalidate();
    if (IsLoading()) return;
    if (FOnTextChangedAt) FOnTextChangedAt(this, At);
    if (FOnChange) FOnChange(this);
}

void TELMBaseEdit::SelectionChanged() { Invalidate(); }

void TELMBaseEdit::CaretMoved() {
    ScrollToCaret();
    if (FOnCursorPosChanged) FOnCursorPosChanged(this);
}

// ---- The editing primitive --------------------------------------------------------------------

bool TELMBaseEdit::AcceptReplacement(const AnsiString& Text, int32_t /*Start*/, int32_t Length,
                                     const AnsiString& Insert) {
    // A limit of 0 or less means none. The test uses the length after the change: with a limit of
    // 10 and 10 characters present, replacing 3 by 3 passes and replacing 3 by 4 is refused.
    return FMaxLength <= 0 ||
           static_cast<int32_t>(Text.size()) - Length + static_cast<int32_t>(Insert.size()) <= FMaxLength;
}

// Replaces the selection, or inserts at the caret when there is none; in overwrite mode the
// character at the caret goes as well. An empty Value deletes. The order matters: the range is
// settled, the change is accepted, the record is taken from the old state, and only then is the
// text altered.
void TELMBaseEdit::ReplaceSel(const AnsiString& Value) {
    if (!CanModify()) return;
    // The round trip turns characters that the OEM code page lacks into those it can represent, so
    // the text survives a later conversion.
    AnsiString insert = FOEMConvert ? OemToChar(CharToOem(Value)) : Value;

    // The range that goes: a CR LF pair is never split.
    const int32_t len = GetTextLength();
    // Answers a zero character outside the text, so the tests of neighbouring characters below
    // need no bounds checks.
    auto at = [&](int32_t pos) { return pos >= 1 && pos <= len ? FText[static_cast<size_t>(pos - 1)] : '\0'; };
    int32_t start = FSelLength > 0 ? FSelStart : FCaretPos;
    int32_t length = FSelLength;
    if (length > 0) {
        // In "ab", CR, LF, "cd" a selection of the CR alone (start 3, length 1) is widened to
        // length 2. One of the LF alone (start 4, length 1) becomes start 3, length 2.
        if (at(start + length - 1) == CR && at(start + length) == LF) ++length;
        if (at(start) == LF && at(start - 1) == CR) {
            --start;
            ++length;
        }
    } else {
        // A caret between CR and LF steps back in front of the pair. In overwrite mode the whole
        // pair counts as one character to be replaced.
        if (at(start) == LF && at(start - 1) == CR) --start;
        if (!IsInsertMode() && start <= len) length = at(start) == CR && at(start + 1) == LF ? 2 : 1;
    }
    length = std::min(length, len + 1 - start);

    // Decided before anything changes: a refused replacement leaves text and selection alone.
    if (!AcceptReplacement(FText, start, length, insert)) return;

    auto* record = new TUndoRecord;
    record->Inserted = insert;
    record->Deleted = FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
    record->SelStart = FSelStart;
    record->SelLength = FSelLength;
    record->InsertedLength = static_cast<int32_t>(insert.size());
    record->CaretPos = FCaretPos;
    record->At = start;
    // During an undo the reverse change goes onto the redo list, since pushing it onto the undo
    // list would make the next Undo revert the undo. An ordinary change makes the old redo steps
    // meaningless and clears them unless FKeepRedo is set.
    if (FUndoing) {
        FRedoList->Push(record);
    } else {
        FUndoList->Push(record);
        FCanUndo = true;
        if (!FKeepRedo) FRedoList->Clear();
    }

    AnsiString text = FText;
    text.replace(static_cast<size_t>(start - 1), static_cast<size_t>(length), insert);
    // The selection is collapsed before the text is stored, as its old range belongs to the old
    // text.
    FSelStart = start;
    FSelLength = 0;
    StoreText(text);
    SetModified(true);
    TextChanged(start);
    // Keeps SetCaretPos from extending the selection over the inserted text. The caret ends behind
    // the insertion: 3 characters placed at 5 leave it at 8.
    FTyping = true;
    SetCaretPos(start + static_cast<int32_t>(insert.size()));
    FTyping = false;
    FSelLength = 0;
    FSelStart = FCaretPos;
    Invalidate();
    AfterReplace();
}

// The record taken from the list belongs to this method and is freed on return. The text change
// itself goes through ReplaceSel, so the usual events are raised and the modified flag is set.
void TELMBaseEdit::Undo() {
    if (!FCanUndo || FUndoList->IsEmpty()) return;
    std::unique_ptr<TUndoRecord> record(static_cast<TUndoRecord*>(FUndoList->Pop()));
    // The change is replayed backwards in insert mode: its inserted text is replaced by the whole
    // text it deleted (an overwritten character comes back too).
    const uint8_t keys = ELMEditKeyState();
    ELMEditKeyState() = static_cast<uint8_t>(keys | ekInsert);
    // Makes ReplaceSel file its own record under redo instead of undo.
    FUndoing = true;
    FSelStart = std::clamp(record->At, 1, GetTextLength() + 1);
    FSelLength = std::clamp(record->InsertedLength, 0, GetTextLength() + 1 - FSelStart);
    ReplaceSel(record->Deleted);
    FUndoing = false;
    ELMEditKeyState() = keys;
    if (FUndoList->IsEmpty()) FCanUndo = false;
    // ReplaceSel has left the caret behind the restored text; the caret and selection from before
    // the original change take over, limited to the current length.
    FCaretPos = std::clamp(record->CaretPos, 1, GetTextLength() + 1);
    FSelStart = std::clamp(record->SelStart, 1, GetTextLength() + 1);
    FSelLength = std::clamp(record->SelLength, 0, GetTextLength() + 1 - FSelStart);
    CaretMoved();
    SelectionChanged();
}

void TELMBaseEdit::ClearUndo() {
    FUndoList->Clear();
    FCanUndo = false;
}

// Redo steps describe changes relative to a particular text, so they are dropped here too.
// ClearUndo alone leaves them.
void TELMBaseEdit::ClearAllUndo() {
    ClearUndo();
    FRedoList->Clear();
}

void TELMBaseEdit::CopyToClipboard() {
    if (!ClipboardAllowed() || FSelLength <= 0) return;
    Clipboard()->SetAsText(GetSelText());
}

void TELMBaseEdit::CutToClipboard() {
    // Checked before copying, so an edit that may not be changed keeps the clipboard untouched as
    // well.
    if (!ClipboardAllowed() || FSelLength <= 0 || !CanModify()) return;
    CopyToClipboard();
    ReplaceSel(AnsiString());
}

void TELMBaseEdit::PasteFromClipboard() {
    if (!ClipboardAllowed() || !Clipboard()->HasFormat(CF_TEXT)) return;
    ReplaceSel(Clipboard()->GetAsText());
}

// The fields are set directly because SetCaretPos would collapse the selection. The caret goes to
// the end, so Shift with an arrow key then moves the right end.
void TELMBaseEdit::SelectAll() {
    FCaretPos = GetTextLength() + 1;
    FSelStart = 1;
    FSelLength = GetTextLength();
    CaretMoved();
    SelectionChanged();
}

// Pos must name an existing character, from 1 to the length; callers test the bounds first. The
// cast to an unsigned byte keeps characters above 127 from becoming a negative index.
bool TELMBaseEdit::IsDelimiter(int32_t Pos) const {
    return FWordDelimiters.test(static_cast<uint8_t>(FText[static_cast<size_t>(Pos - 1)]));
}

void TELMBaseEdit::SelectWord() {
    int32_t start = FCaretPos, end = FCaretPos;
    if (start > 1 && IsDelimiter(start - 1)) --start;
    while (start > 1 && !IsDelimiter(start - 1)) --start;
    while (end <= GetTextLength() && !IsDelimiter(end)) ++end;
    FCaretPos = end;
    Select(start, end - start);
    CaretMoved();
}

// Skips the delimiters left of Pos, then the word before them. In "one  two" with two spaces,
// position 6 leads to 1, while WordRight leads from 1 to 6, the start of the next word.
int32_t TELMBaseEdit::WordLeft(int32_t Pos) const {
    while (Pos > 1 && IsDelimiter(Pos - 1)) --Pos;
    while (Pos > 1 && !IsDelimiter(Pos - 1)) --Pos;
    return Pos;
}

int32_t TELMBaseEdit::WordRight(int32_t Pos) const {
    const int32_t len = GetTextLength();
    while (Pos <= len && !IsDelimiter(Pos)) ++Pos;
    while (Pos <= len && IsDelimiter(Pos)) ++Pos;
    return Pos;
}

// ---- Keys -------------------------------------------------------------------------------------

void TELMBaseEdit::UpdateShiftBits(TShiftState Shift) {
    uint8_t& keys = ELMEditKeyState();
    // The insert bit is a mode rather than a held key, so it survives while the others are rebuilt
    // from the event.
    keys = static_cast<uint8_t>(keys & ekInsert);
    if (Shift.Contains(ssShift)) keys |= ekShift;
    if (Shift.Contains(ssCtrl)) keys |= ekCtrl;
    if (Shift.Contains(ssAlt)) keys |= ekAlt;
}

void TELMBaseEdit::KeyUp(uint16_t& Key, TShiftState Shift) {
    UpdateShiftBits(Shift);
    TELMCustomControl::KeyUp(Key, Shift);
}

void TELMBaseEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    UpdateShiftBits(Shift);
    TELMCustomControl::KeyDown(Key, Shift);
    // A key handler can consume the key by setting it to 0.
    if (Key == 0 || !GetEnabled()) return;
    const int32_t oldLength = FSelLength;
    ProcessKey(Key);
    // Several branches of ProcessKey write the selection fields directly, without a repaint of
    // their own. Comparing the lengths catches those.
    if (FSelLength != oldLength) SelectionChanged();
}

void TELMBaseEdit::ProcessKey(uint16_t& Key) {
    const int32_t len = GetTextLength();
    auto at = [&](int32_t pos) { return pos >= 1 && pos <= len ? FText[static_cast<size_t>(pos - 1)] : '\0'; };
    const bool shift = ShiftDown(), ctrl = CtrlDown(), alt = (ELMEditKeyState() & ekAlt) != 0;
    switch (Key) {
        case VK_LEFT: {
            // At the very start the caret cannot move, but a plain Left still has to drop the
            // selection. VK_RIGHT does the same at the end.
            if (FCaretPos == 1 && !shift) {
                FSelLength = 0;
                FSelStart = 1;
                break;
            }
            int32_t pos = FCaretPos - 1;
            // Steps over a CR LF pair as one unit: in "ab", CR, LF, "cd" the caret goes from 5 to
            // 3, and VK_RIGHT takes it from 3 to 5.
            if (at(pos) == LF && at(pos - 1) == CR) --pos;
            if (ctrl) pos = WordLeft(pos + 1 <= FCaretPos ? FCaretPos : pos);
            SetCaretPos(pos);
            break;
        }
        case VK_RIGHT: {
            if (FCaretPos > len) {
                if (!shift) {
                    FSelLength = 0;
                    FSelStart = FCaretPos;
                }
                break;
            }
            int32_t pos = FCaretPos + 1;
            if (at(pos) == LF && at(pos - 1) == CR) ++pos;
            if (ctrl) pos = WordRight(FCaretPos);
            SetCaretPos(pos);
            break;
        }
        case VK_HOME: {
            int32_t pos = FCaretPos;
            if (ctrl) {
                pos = 1;
            } else {
                while (pos > 1 && at(pos - 1) != LF) --pos;
            }
            SetCaretPos(pos);
            break;
        }
        case VK_END: {
            int32_t pos = FCaretPos;
            while (pos <= len && at(pos) != CR) ++pos;
            SetCaretPos(pos);
            break;
        }
        case VK_BACK: {
            if (!FEditable || FReadOnly || FSelStart < 1) break;
            if (FSelLength > 0) {
                // ExtendOnBackspace lets the character before the selection go along with it.
                if (ExtendOnBackspace() && FSelStart > 1) {
                    --FSelStart;
                    ++FSelLength;
                }
                ReplaceSel(AnsiString());
            } else if (FCaretPos > 1) {
                // A CR LF pair before the caret is removed with one keystroke. The range is
                // selected first, because ReplaceSel deletes the selection.
                int32_t count = at(FCaretPos - 1) == LF && at(FCaretPos - 2) == CR ? 2 : 1;
                FSelStart = FCaretPos - count;
                FSelLength = count;
                ReplaceSel(AnsiString());
            }
            break;
        }
        case VK_DELETE: {
            if (!FEditable) break;
            if (shift) {
                CutToClipboard();
            } else if (!FReadOnly && len > 0) {
                // Without a selection the character at the caret is selected and deleted. If that
                // is the CR of a pair, ReplaceSel widens the range to include the LF.
                if (FSelLength == 0 && FCaretPos <= len) {
                    FSelStart = FCaretPos;
                    FSelLength = 1;
                }
                if (FSelLength > 0) ReplaceSel(AnsiString());
            }
            break;
        }
        case VK_INSERT:
            if (shift) {
                if (FEditable) PasteFromClipboard();
            } else if (ctrl) {
                CopyToClipboard();
            } else if (!alt) {
                ELMEditKeyState() ^= ekInsert;
            }
            break;
        case VK_RETURN:
            if (FEnterMovesFocus && !ctrl) {
                // The message that moves the focus is meant for the dialog window, so it goes to
                // the outermost parent.
                TWinControl* top = this;
                while (top->GetParent()) top = top->GetParent();
                top->Perform(WM_NEXTDLGCTL, 0, 0);
            }
            break;
        case VK_ESCAPE:
            FSelLength = 0;
            FSelStart = FCaretPos;
            break;
        case 'A':
        case 'C':
        case 'V':
        case 'X':
            if (!ctrl) break;
            if (Key == 'A') SelectAll();
            if (Key == 'C') CopyToClipboard();
            if (Key == 'V' && FEditable) PasteFromClipboard();
            if (Key == 'X' && FEditable) CutToClipboard();
            // Marks the shortcut as handled for whoever looks at the key after this call.
            Key = 0;
            break;
        default: break;
    }
}

void TELMBaseEdit::KeyPress(char& Key) {
    TELMCustomControl::KeyPress(Key);
    if (Key == 0 || !FEditable) return;
    auto ch = static_cast<uint8_t>(Key);
    // Control characters are not text: Backspace arrives here as 8 and Enter as 13, and Ctrl+A as
    // 1, after KeyDown has already dealt with the keys.
    if (ch <= 31) return;
    char c = Key;
    // The case is changed one byte at a time by the system's own rules, so accented letters of the
    // current code page are converted too.
    if (FCharCase == eccUpperCase) CharUpperBuffA(&c, 1);
    if (FCharCase == eccLowerCase) CharLowerBuffA(&c, 1);
    ReplaceSel(AnsiString(1, c));
}

// ---- Messages -----------------------------------------------------------------------------------

void TELMBaseEdit::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_CHAR:
            if (!FEditable) return;
            break;
        case WM_CUT: CutToClipboard(); return;
        case WM_COPY: CopyToClipboard(); return;
        case WM_PASTE:
            if (FEditable) PasteFromClipboard();
            return;
        case WM_CLEAR: ClearSelection(); return;
        case WM_SETTEXT:
            // Goes through SetText, so the length limit applies and the change events are raised.
            // A null pointer stands for an empty text.
            SetText(Message.LParam ? AnsiString(reinterpret_cast<const char*>(Message.LParam)) : AnsiString());
            Message.Result = 1;
            return;
        case CM_TEXTCHANGED:
            // A text set through the control's caption resets the edit as SetText does.
            if (!FInternalText) {
                FCaretPos = FPrevCaret = FSelStart = 1;
                FSelLength = 0;
                TextChanged(1);
            }
            return;
        case WM_GETTEXTLENGTH: Message.Result = GetTextLength(); return;
        case WM_GETDLGCODE:
            TELMCustomControl::WndProc(Message);
            // Without these flags a dialog would use the arrow keys to move between its controls.
            Message.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
            return;
        case WM_SETFOCUS:
            // The base class handles the focus first; the caret is created once the window really
            // has it.
            TELMCustomControl::WndProc(Message);
            DoEnterFocus(FClickFocus);
            return;
        case WM_KILLFOCUS:
            TELMCustomControl::WndProc(Message);
            DoExitFocus();
            return;
        case WM_LBUTTONDBLCLK:
            TELMCustomControl::WndProc(Message);
            SelectWord();
            return;
        case WM_RBUTTONUP:
            TELMCustomControl::WndProc(Message);
            if (GetEnabled() && !IsDesigning()) ShowContextMenu(ClientToScreen(PointFromLParam(Message.LParam)));
            return;
        // Claims the background as erased, which avoids flicker; Paint covers the whole client
        // area.
        case WM_ERASEBKGND: Message.Result = 1; return;
        case ELM_BOUNDLABELCHANGED: PlaceLabel(); return;
        // The message counts from 0 and its end lies behind the last selected character: start 2
        // with length 3 is reported as 1 and 4. Either pointer may be null. The packed result has
        // only 16 bits for each value, so long texts need the pointers.
        case EM_GETSEL: {
            const auto start = static_cast<uint32_t>(FSelStart - 1),
                       end = static_cast<uint32_t>(FSelStart + FSelLength - 1);
            if (Message.WParam) *reinterpret_cast<uint32_t*>(Message.WParam) = start;
            if (Message.LParam) *reinterpret_cast<uint32_t*>(Message.LParam) = end;
            Message.Result =
                static_cast<LRESULT>(MAKELPARAM(static_cast<int32_t>(start), static_cast<int32_t>(end)) & 0xFFFFFFFF);
            return;
        }
        case EM_SETSEL: {
            const auto start = static_cast<int32_t>(static_cast<intptr_t>(Message.WParam));
            const auto end = static_cast<int32_t>(Message.LParam);
            // A start of -1 removes the selection and the pair 0, -1 selects everything. Otherwise
            // 1 and 4 become start 2, length 3, with the caret at the start of the range.
            if (start == -1) {
                Select(FCaretPos, 0);
            } else if (start == 0 && end == -1) {
                SelectAll();
            } else {
                FCaretPos = std::clamp(start + 1, 1, GetTextLength() + 1);
                FSelStart = FCaretPos;
                Select(FSelStart, end - FSelStart + 1);
                CaretMoved();
            }
            return;
        }
        case EM_REPLACESEL:
            ReplaceSel(Message.LParam ? AnsiString(reinterpret_cast<const char*>(Message.LParam)) : AnsiString());
            // A zero WParam says that the replacement is not to be undoable, and the older records
            // no longer fit the text, so both lists are emptied.
            if (!Message.WParam) ClearAllUndo();
            return;
        case WM_UNDO:
        case EM_UNDO:
            Undo();
            Message.Result = FCanUndo;
            return;
        case EM_CANUNDO: Message.Result = FCanUndo; return;
        case EM_EMPTYUNDOBUFFER: ClearUndo(); return;
        case EM_GETMODIFY: Message.Result = FModified; return;
        case EM_SETMODIFY: SetModified(Message.WParam != 0); return;
        case EM_SETREADONLY:
            SetReadOnly(Message.WParam != 0);
            Message.Result = 1;
            return;
        case EM_LIMITTEXT: SetMaxLength(static_cast<int32_t>(Message.WParam)); return;
        case EM_GETLIMITTEXT: Message.Result = FMaxLength; return;
        case WM_GETTEXT:
        case EM_GETLINE: {
            // WParam: the room of the buffer in LParam, which receives a terminated copy.
            auto* buffer = reinterpret_cast<char*>(Message.LParam);
            // For EM_GETLINE the caller puts the room into the first 16 bits of the buffer, so it
            // has to be read before the text overwrites it.
            const size_t room =
                Message.Msg == WM_GETTEXT ? Message.WParam : (buffer ? *reinterpret_cast<uint16_t*>(buffer) : 0);
            if (!buffer || room == 0) {
                Message.Result = 0;
                return;
            }
            // WM_GETTEXT reserves a byte for the terminator, EM_GETLINE does not: "hello" with
            // room for 4 yields "hel" and a zero for the first, "hell" without a zero for the
            // second. The result counts the copied characters without the terminator.
            const size_t n = std::min(FText.size(), Message.Msg == WM_GETTEXT ? room - 1 : room);
            FText.copy(buffer, n);
            if (Message.Msg == WM_GETTEXT || n < room) buffer[n] = '\0';
            Message.Result = static_cast<LRESULT>(n);
            return;
        }
        case EM_LINELENGTH: Message.Result = GetTextLength(); return;
        case EM_GETLINECOUNT: Message.Result = 1; return;
        case EM_LINEINDEX:
        case EM_LINEFROMCHAR:
        case EM_GETFIRSTVISIBLELINE:
        case EM_GETHANDLE:
        case EM_GETTHUMB:
        case EM_GETMARGINS:
        case EM_GETPASSWORDCHAR:
        case EM_GETWORDBREAKPROC: Message.Result = 0; return;
        case EM_GETRECT:
            if (Message.LParam) *reinterpret_cast<TRect*>(Message.LParam) = GetTextRect();
            return;
        case EM_POSFROMCHAR: {
            const auto pos = static_cast<int32_t>(Message.WParam) + 1;
            Message.Result = MAKELPARAM(PixelOfChar(pos), 0);
            return;
        }
        case EM_CHARFROMPOS: {
            const TPoint p = PointFromLParam(Message.LParam);
            // The low half carries the character and the high half the line.
            Message.Result = MAKELPARAM(CharFromPos(p.X), LineFromPos(p.Y));
            return;
        }
        case EM_SETRECT:
        case EM_SETRECTNP:
        case EM_SCROLL:
        case EM_LINESCROLL:
        case EM_SCROLLCARET:
        case EM_SETHANDLE:
        case EM_FMTLINES:
        case EM_SETTABSTOPS:
        case EM_SETPASSWORDCHAR:
        case EM_SETWORDBREAKPROC:
        // These are accepted without effect and end here, so they do not reach the base class.
        case EM_SETMARGINS: return;
        case CM_FONTCHANGED:
            TELMCustomControl::WndProc(Message);
            FCaret->SetDefaultHeight(CaretDefaultHeight());
            return;
        default: break;
    }
    TELMCustomControl::WndProc(Message);
}

// The height has to be known before the caret is created, and the caret is positioned before it is
// shown, so it does not flash at a wrong place. AutoSelect is skipped for a mouse click, which is
// about to place the caret itself.
void TELMBaseEdit::DoEnterFocus(bool ByMouse) {
    FCaret->SetDefaultHeight(CaretDefaultHeight());
    FCaret->CreateCaret();
    CaretMoved();
    FCaret->Show();
    if (FAutoSelect && !ByMouse) SelectAll();
    Invalidate();
}

void TELMBaseEdit::DoExitFocus() {
    // The system provides one caret for all windows of a thread, so it is given up as soon as the
    // focus leaves.
    FCaret->DestroyCaret();
    if (FHideSelection && FSelLength > 0) Invalidate();
}

// ---- Mouse -------------------------------------------------------------------------------------

void TELMBaseEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    UpdateShiftBits(Shift);
    if (Button == mbLeft && GetEnabled()) {
        FMouseDown = true;
        FLastMouseX = X;
        if (!Focused() && CanFocus()) {
            // The focus message arrives during SetFocus, so the flag has to be set just around
            // that call for WM_SETFOCUS to see it.
            FClickFocus = true;
            SetFocus();
            FClickFocus = false;
        }
        const int32_t pos = CharAtPixel(X);
        // A drag begins only strictly inside the selection; a press at either end starts a new
        // selection. Since FDragging is set before SetCaretPos, the caret moves and the selection
        // to be dragged stays.
        if (FAllowTextDrag && FSelLength > 0 && pos > FSelStart && pos < FSelStart + FSelLength) {
            FDragging = true;
            FOldCursor = GetCursor();
            SetCursor(crDrag);
            SetCaretPos(pos);
        } else {
            SetCaretPos(pos);
            AfterMousePlace();
        }
        FScrollTimer = std::make_unique<TELMTimer>(ScrollInterval, false, true, [this](TObject* s) { ScrollTimer(s); });
    }
    TELMCustomControl::MouseDown(Button, Shift, X, Y);
}

// Repeats the last mouse position while the button is held still. With the pointer beyond the
// edge, each call picks a character out there, CaretMoved scrolls it into view, and the next call
// reaches further.
void TELMBaseEdit::ScrollTimer(TObject*) {
    if (!FMouseDown || FDragging) return;
    FMouseExtend = true;
    SetCaretPos(CharAtPixel(FLastMouseX));
    FMouseExtend = false;
}

void TELMBaseEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (FMouseDown && Shift.Contains(ssLeft)) {
        FLastMouseX = X;
        if (!FDragging) {
            // Makes ExtendSelection act as if Shift were held, for this one move only.
            FMouseExtend = true;
            SetCaretPos(CharAtPixel(X));
            FMouseExtend = false;
        }
    }
    TELMCustomControl::MouseMove(Shift, X, Y);
}

void TELMBaseEdit::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft && FMouseDown) {
        FMouseDown = false;
        FScrollTimer.reset();
        if (FDragging) {
            FDragging = false;
            SetCursor(FOldCursor);
            DropText(CharAtPixel(X));
        }
    }
    TELMCustomControl::MouseUp(Button, Shift, X, Y);
}

void TELMBaseEdit::DropText(int32_t Pos) {
    // Dropping onto the selection or its ends moves nothing and counts as a plain click, which
    // leaves just the caret.
    if (Pos >= FSelStart && Pos <= FSelStart + FSelLength) {
        Select(FCaretPos, 0);
        return;
    }
    AnsiString moved = GetSelText();
    // ReplaceSel would take the LF along with a trailing CR, so the CR is left out of the move and
    // the pair stays whole.
    if (!moved.empty() && moved.back() == CR) {
        moved.pop_back();
        --FSelLength;
    }
    const int32_t count = static_cast<int32_t>(moved.size());
    // The text is removed first, so a target behind it shifts left. In "abcdef" with "bc" selected
    // and a drop at 6, the target becomes 4; "adef" then turns into "adebcf" and "bc" is selected
    // again at 4.
    if (Pos > FSelStart) Pos -= count;
    const uint8_t keys = ELMEditKeyState();
    // Insert mode is forced for both steps; in overwrite mode the insertion would swallow the
    // character at the target. Removal and insertion are separate ReplaceSel calls, so each leaves
    // its own undo record.
    ELMEditKeyState() = static_cast<uint8_t>(keys | ekInsert);
    ReplaceSel(AnsiString());
    // A target between CR and LF is moved in front of the pair.
    if (Pos > 1 && Pos <= GetTextLength() && FText[static_cast<size_t>(Pos - 1)] == LF) --Pos;
    FCaretPos = FSelStart = std::clamp(Pos, 1, GetTextLength() + 1);
    FSelLength = 0;
    ReplaceSel(moved);
    ELMEditKeyState() = keys;
    Select(FCaretPos - count, count);
}

// ---- Context menu --------------------------------------------------------------------------------

TPopupMenu* TELMBaseEdit::CreateContextMenu(TComponent* Owner) {
    // The items are enabled by the state at this moment, so the menu is built anew for each
    // showing. It owns its items; with a null Owner the caller must free it.
    auto* menu = new TPopupMenu(Owner);
    const bool selection = FSelLength > 0;
    auto add = [&](const char* caption, bool enabled, std::function<void()> action) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(caption);
        item->SetEnabled(enabled);
        if (action) item->SetOnClick([action](TObject*) { action(); });
        menu->GetItems()->Add(item);
    };
    add("&Undo", FCanUndo, [this] { Undo(); });
    add("-", true, nullptr);
    add("&Cut", selection && !FReadOnly, [this] { CutToClipboard(); });
    add("&Copy", selection, [this] { CopyToClipboard(); });
    add("&Paste", Clipboard()->HasFormat(CF_TEXT) && !FReadOnly, [this] { PasteFromClipboard(); });
    add("&Delete", selection, [this] { ClearSelection(); });
    add("-", true, nullptr);
    add("Select all", !FText.empty(), [this] { SelectAll(); });
    return menu;
}

void TELMBaseEdit::ShowContextMenu(TPoint Screen) {
    std::unique_ptr<TPopupMenu> menu(CreateContextMenu(nullptr));
    menu->SetPopupComponent(this);
    // A command chosen from the menu may free the edit. The token tells whether it still exists,
    // because its members must not be touched afterwards.
    std::weak_ptr<bool> alive = AliveToken();
    menu->Popup(Screen.X, Screen.Y);
    // Lets a click that is still queued reach its menu item before the menu is freed at the end of
    // this method.
    if (!alive.expired()) Application->ProcessMessages();
}

// ---- Geometry and drawing ------------------------------------------------------------------------

int32_t TELMBaseEdit::TextHeight(const AnsiString& Sample) {
    // Measuring on a small bitmap needs no window handle, so it works before the control has one.
    TBitmap scratch(1, 1);
    TCanvas* canvas = scratch.GetCanvas();
    canvas->SetFont(*GetFont());
    return canvas->TextHeight(Sample);
}

void TELMBaseEdit::AdjustForBevel(TRect& R) { InflateRect(R, -FBevel->GetBevelExtent(), -FBevel->GetBevelExtent()); }

// A client area of 121 by 21 with a bevel extent of 2 gives 3, 3, 118, 18. Without the vertical
// margin, top and bottom become 2 and 19.
TRect TELMBaseEdit::GetTextRect() {
    TRect r = GetClientRect();
    AdjustForBevel(r);
    InflateRect(r, -1, FNoVerticalMargin ? 0 : -1);
    return r;
}

// Gives the client x of the gap before character Pos, which may lie outside the text rectangle
// when the text is scrolled. With a rectangle from 2 to 102 and text 30 wide, the first character
// is at 2, 72 or 37 for left, right or centred alignment. Positions of the stored text index the
// display text here, so the two must correspond byte for byte.
int32_t TELMBaseEdit::PixelOfChar(int32_t Pos) {
    const AnsiString shown = GetDisplayText();
    TBitmap scratch(1, 1);
    TCanvas* canvas = scratch.GetCanvas();
    canvas->SetFont(*GetFont());
    canvas->SetTextCharacterExtra(FFont3D->GetTracing());
    const TRect r = GetTextRect();
    const int32_t full = canvas->TextWidth(shown);
    int32_t x0 = r.Left;
    if (FAlignment == taRightJustify) x0 = r.Right - full;
    if (FAlignment == taCenter) x0 = r.Left + (r.Width() - full) / 2;
    const size_t n = static_cast<size_t>(std::clamp(Pos - 1, 0, static_cast<int32_t>(shown.size())));
    return x0 + canvas->TextWidth(shown.substr(0, n)) - FScrollOffset;
}

// The inverse of PixelOfChar; both must use the same font, spacing and origin or clicks miss the
// drawn text.
int32_t TELMBaseEdit::CharAtPixel(int32_t X) {
    const AnsiString shown = GetDisplayText();
    TBitmap scratch(1, 1);
    TCanvas* canvas = scratch.GetCanvas();
    canvas->SetFont(*GetFont());
    canvas->SetTextCharacterExtra(FFont3D->GetTracing());
    const TRect r = GetTextRect();
    const int32_t full = canvas->TextWidth(shown);
    int32_t x0 = r.Left;
    if (FAlignment == taRightJustify) x0 = r.Right - full;
    if (FAlignment == taCenter) x0 = r.Left + (r.Width() - full) / 2;
    const auto x16 = static_cast<int16_t>(X);
    const auto count = static_cast<int32_t>(shown.size());
    for (int32_t i = 1; i <= count; ++i) {
        // Compares X with the middle of each character, so a click picks the nearer gap. With
        // characters 10 wide from 0, x = 14 gives position 2 (middle 15) and x = 16 gives 3.
        // Behind the last middle the answer is length + 1.
        const int32_t before = canvas->TextWidth(shown.substr(0, static_cast<size_t>(i)));
        const int32_t own = canvas->TextWidth(shown.substr(static_cast<size_t>(i - 1), 1));
        if (static_cast<int16_t>(x0 + before - FScrollOffset - own / 2) >= x16) return i;
    }
    return count + 1;
}

void TELMBaseEdit::ScrollToCaret() {
    const TRect r = GetTextRect();
    int32_t x = PixelOfChar(FCaretPos);
    if (Raised3D(FFont3D.get())) x += FFont3D->GetLightDepth();
    const int32_t old = FScrollOffset;
    // Scrolls just far enough to leave the caret 2 pixels inside the edge: with the right edge at
    // 100 and the caret at 107, the offset grows by 9 and the caret lands at 98. The left side
    // works alike but never takes the offset below 0.
    if (x > r.Right) FScrollOffset += x - r.Right + 2;
    if (x < r.Left && FScrollOffset > 0) FScrollOffset = std::max(0, FScrollOffset - (r.Left - x + 2));
    if (FScrollOffset != old) {
        Invalidate();
        x = PixelOfChar(FCaretPos);
    }
    if (FCaret->GetCreated()) {
        int32_t y = r.Top;
        const int32_t h = TextHeight("Qp");
        // These two styles sit near the bottom of the line: for a text height of 13, csUnder goes
        // 10 pixels down and a csUnderBlock of height 4 goes 7.
        if (FCaret->GetStyle() == csUnder) y += h - 3;
        if (FCaret->GetStyle() == csUnderBlock) y += h - FCaret->GetHeight() - 2;
        ::SetCaretPos(x, y);
    }
}

void TELMBaseEdit::Paint() {
    if (IsLoading()) return;
    TELMCustomControl::Paint();
    TRect inner;
    // The bevel comes first, as the text is drawn over the area it leaves.
    FBevel->DrawBevel(GetCanvas(), GetClientRect(), inner, GetTransparent());
    DrawText();
}

void TELMBaseEdit::DrawText() {
    if (!HandleAllocated() || IsLoading() || IsDestroying()) return;
    TCanvas* canvas = GetCanvas();
    const TRect r = GetTextRect();
    const AnsiString shown = GetDisplayText();
    canvas->SetFont(*GetFont());
    canvas->GetFont()->SetColor(GetEnabled() ? GetFont()->GetColor() : clGrayText);
    canvas->SetTextCharacterExtra(FFont3D->GetTracing());
    canvas->GetBrush()->SetStyle(bsClear);
    const int32_t y = r.Top + std::max(0, (r.Height() - canvas->TextHeight("Qp")) / 2);
    if (Raised3D(FFont3D.get())) {
        // The rectangle is made wide enough for the whole scrolled text, and the last argument
        // clips the output to the visible part.
        const TRect at{PixelOfChar(1), y, r.Right + FScrollOffset + canvas->TextWidth(shown), r.Bottom};
        ELMDrawTextFx(canvas, shown, FFont3D.get(), at, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX,
                      ELMTextClip | (GetEnabled() ? ELMTextEnabled : 0), &r);
    } else {
        canvas->TextRect(r, PixelOfChar(1), y, shown);
    }
    const bool hidden = FHideSelection && !Focused();
    if (FSelLength > 0 && !hidden) {
        // The highlight is limited to the text rectangle, but the selected text is drawn again
        // from its true position below, so it covers the first drawing exactly even when it is
        // partly scrolled out.
        TRect sel{std::max(r.Left, PixelOfChar(FSelStart)), r.Top,
                  std::min(r.Right, PixelOfChar(FSelStart + FSelLength)), r.Bottom};
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(FHighlightBack);
        canvas->FillRect(sel);
        canvas->GetFont()->SetColor(FHighlightText);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->TextRect(sel, PixelOfChar(FSelStart), y,
                         shown.substr(static_cast<size_t>(FSelStart - 1), static_cast<size_t>(FSelLength)));
    }
    // The extra spacing stays set on the canvas, so it is reset for whatever is drawn next.
    canvas->SetTextCharacterExtra(0);
}

// ---- Sub-label -------------------------------------------------------------------------------------

TELMBoundLabel* TELMBaseEdit::GetSubLabel() {
    // The label is created on first use. The free notification makes Notification clear the
    // pointer if the label is destroyed elsewhere.
    if (!FSubLabel) {
        FSubLabel = new TELMBoundLabel(this);
        FSubLabel->FreeNotification(this);
        if (GetParent()) FSubLabel->SetParent(GetParent());
        PlaceLabel();
    }
    return FSubLabel;
}

void TELMBaseEdit::SetLabelPosition(TLabelPosition Value) {
    FLabelPosition = Value;
    PlaceLabel();
}

void TELMBaseEdit::SetLabelSpacing(int32_t Value) {
    FLabelSpacing = Value;
    PlaceLabel();
}

void TELMBaseEdit::SetLabelSync(bool Value) {
    FLabelSync = Value;
    PlaceLabel();
}

void TELMBaseEdit::PlaceLabel() {
    // While properties are being read the bounds are not final; Loaded places the label once they
    // are.
    if (!FSubLabel || FPlacingLabel || IsLoading() || IsReading()) return;
    // The label tells the edit when placing resizes it; that message needs no second placing.
    FPlacingLabel = true;
    // The label is positioned in the parent's coordinates, so it has to share the edit's parent.
    if (FSubLabel->GetParent() != GetParent()) FSubLabel->SetParent(GetParent());
    int32_t w = FSubLabel->GetWidth(), h = FSubLabel->GetHeight();
    // With LabelSync the label takes the edit's width when above or below it, and the edit's
    // height when beside it.
    if (FLabelSync) {
        if (FLabelPosition == lpAbove || FLabelPosition == lpBelow)
            w = FWidth;
        else
            h = FHeight;
    }
    switch (FLabelPosition) {
        // For an edit at top 50 and a label 13 high with spacing 3, the label goes to 34, so the
        // gap lies between its lower edge and the edit.
        case lpAbove: FSubLabel->SetBounds(FLeft, FTop - h - FLabelSpacing, w, h); break;
        case lpBelow: FSubLabel->SetBounds(FLeft, FTop + FHeight + FLabelSpacing, w, h); break;
        case lpLeft: FSubLabel->SetBounds(FLeft - w - FLabelSpacing, FTop, w, h); break;
        case lpRight: FSubLabel->SetBounds(FLeft + FWidth + FLabelSpacing, FTop, w, h); break;
    }
    FPlacingLabel = false;
}
