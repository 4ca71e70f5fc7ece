// The library's own one-line edit engine: a windowed control that keeps, edits and draws its text
// itself and answers the system edit control's messages (WM_ and EM_). Positions are 1-based
// character indexes; a CR LF pair moves, deletes and overwrites as one unit. Every change of the
// text goes through ReplaceSel, which records the undo step; a replacement that the edit refuses
// (read-only, over MaxLength, or not accepted by a subclass) changes nothing at all.
//
// TELMCaret is the caret shape an edit shows while it has the focus.
#pragma once

#include <bitset>
#include <memory>

#include "platform/gui/Alignment.h"
#include "ui/controls/ELMCustomControl.h"
#include "ui/foundation/ELMObject.h"

class TBitmap;
class TControl;
class TELM3DCaption;
class TELMBevel;
class TELMBoundLabel;
class TELMDynLIFOBuffer;
class TELMTimer;
class TPopupMenu;

enum TELMCaretStyles { csDefault, csBlock, csUnder, csOver, csBitmap, csUnderBlock };
enum TELMCaretBitmap { cbBmpSize, cbTile, cbStretch };
enum TELMEditCharCase { eccNormal, eccUpperCase, eccLowerCase };
enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

using TELMTextChangeEvent = std::function<void(TObject* Sender, int32_t At)>;

// Bits of the key state that every edit of the program shares.
constexpr uint8_t ekInsert = 1, ekShift = 2, ekCtrl = 4, ekAlt = 8;
uint8_t& ELMEditKeyState();

class TELMCaret : public TELMObject {
    KELBOR_CLASS(TELMCaret, TELMObject)
public:
    explicit TELMCaret(TWinControl* Owner);
    ~TELMCaret() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void Assign(TPersistent* Source) override;

    uint32_t GetBlinkRate() const { return FBlinkRate; }
    void SetBlinkRate(uint32_t Value);
    TELMCaretStyles GetStyle() const { return FStyle; }
    void SetStyle(TELMCaretStyles Value);
    int32_t GetWidth() const { return FWidth; }
    void SetWidth(int32_t Value);
    int32_t GetHeight() const { return FHeight; }
    void SetHeight(int32_t Value);
    TELMCaretBitmap GetCaretBmpMode() const { return FCaretBmpMode; }
    void SetCaretBmpMode(TELMCaretBitmap Value);
    TBitmap* GetBitmap() const { return FBitmap.get(); }
    void SetBitmap(TBitmap* Value);
    // The text height of "Qp" in the owner's font (set by the owner).
    void SetDefaultHeight(int32_t Value) { FDefaultHeight = Value; }

    // The system caret of the owner's window, shaped by the style.
    void CreateCaret();
    void DestroyCaret();
    // Shows with BlinkRate / hides restoring the system blink time.
    void Show();
    void Hide();
    bool GetCreated() const { return FCreated; }
    bool GetShown() const { return FShown; }
    // A hidden caret (a list-only combo) is never shown.
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value);
    // The caret's pixel size as created.
    TSize CaretSize() const;

private:
    void Recreate();

    TWinControl* FOwner;
    uint32_t FBlinkRate;
    uint32_t FSavedBlinkRate = 0;
    TELMCaretStyles FStyle = csDefault;
    int32_t FWidth = 2, FHeight = 10, FDefaultHeight = 13;
    TELMCaretBitmap FCaretBmpMode = cbBmpSize;
    std::unique_ptr<TBitmap> FBitmap, FShape;
    bool FCreated = false, FShown = false, FVisible = true, FBlinkSet = false;
};

class TELMBaseEdit : public TELMCustomControl {
    KELBOR_CLASS(TELMBaseEdit, TELMCustomControl)
public:
    explicit TELMBaseEdit(TComponent* AOwner);
    ~TELMBaseEdit() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void Loaded() override;

    // Text: a new text is cut to MaxLength, the caret goes to 1 and the selection is cleared.
    AnsiString GetText() const { return FText; }
    void SetText(const AnsiString& Value);
    int32_t GetTextLength() const { return static_cast<int32_t>(FText.size()); }

    int32_t GetMaxLength() const { return FMaxLength; }
    // Stored only: the text is not cut.
    void SetMaxLength(int32_t Value) { FMaxLength = Value < 0 ? 0 : Value; }
    int32_t GetSelStart() const { return FSelStart; }
    void SetSelStart(int32_t Value);
    int32_t GetSelLength() const { return FSelLength; }
    void SetSelLength(int32_t Value);
    AnsiString GetSelText() const;
    int32_t GetCaretPos() const { return FCaretPos; }
    // Clamped to 1 .. length + 1; extends the selection when Shift is held.
    void SetCaretPos(int32_t Value);
    // Anchor and length at once (no Shift rule).
    void Select(int32_t Start, int32_t Length);

    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool GetModified() const { return FModified; }
    void SetModified(bool Value);
    bool GetHideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool GetAutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    bool GetOEMConvert() const { return FOEMConvert; }
    void SetOEMConvert(bool Value) { FOEMConvert = Value; }
    bool GetFocusOnMouseAbove() const { return FFocusOnMouseAbove; }
    void SetFocusOnMouseAbove(bool Value) { FFocusOnMouseAbove = Value; }
    bool GetEnterMovesFocus() const { return FEnterMovesFocus; }
    void SetEnterMovesFocus(bool Value) { FEnterMovesFocus = Value; }
    bool GetAllowTextDrag() const { return FAllowTextDrag; }
    void SetAllowTextDrag(bool Value) { FAllowTextDrag = Value; }
    bool GetEditable() const { return FEditable; }
    void SetEditable(bool Value) { FEditable = Value; }
    TELMEditCharCase GetCharCase() const { return FCharCase; }
    void SetCharCase(TELMEditCharCase Value) { FCharCase = Value; }
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TColor GetHighlightBack() const { return FHighlightBack; }
    void SetHighlightBack(TColor Value);
    TColor GetHighlightText() const { return FHighlightText; }
    void SetHighlightText(TColor Value);
    void SetWordDelimiters(const std::bitset<256>& Value) { FWordDelimiters = Value; }
    const std::bitset<256>& GetWordDelimiters() const { return FWordDelimiters; }
    TELMCaret* GetCaret() const { return FCaret.get(); }
    TELM3DCaption* GetFont3D() const { return FFont3D.get(); }
    TELMBevel* GetBevel() const { return FBevel.get(); }
    int32_t GetScrollOffset() const { return FScrollOffset; }

    // The editing primitive: replaces the selection with Value (see the file comment).
    void ReplaceSel(const AnsiString& Value);
    bool CanUndo() const { return FCanUndo; }
    void Undo();
    void ClearUndo();
    // Empties the undo and the redo list.
    void ClearAllUndo();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    virtual void SelectAll();
    void ClearSelection() { ReplaceSel(AnsiString()); }
    // Selects the word at the caret.
    void SelectWord();

    // The text drawing rectangle (client area less bevel and margins).
    virtual TRect GetTextRect();
    // The character position for a client x: a click on a character's left half gives its
    // position, on its right half the next one.
    virtual int32_t CharAtPixel(int32_t X);
    // Client x of the left edge of a character position.
    int32_t PixelOfChar(int32_t Pos);

    // The built-in context menu (owned by the caller) with its items enabled for the current
    // state: "&Undo", "-", "&Cut", "&Copy", "&Paste", "&Delete", "-", "Select all".
    TPopupMenu* CreateContextMenu(TComponent* Owner);

    // The label bound to the edit (a plain label), created on first use; its caption is the
    // control's text.
    TELMBoundLabel* GetSubLabel();
    TLabelPosition GetLabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition Value);
    int32_t GetLabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int32_t Value);
    bool GetLabelSync() const { return FLabelSync; }
    void SetLabelSync(bool Value);
    void PlaceLabel();

    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
    void SetOnModified(TNotifyEvent Value) { FOnModified = std::move(Value); }
    void SetOnCursorPosChanged(TNotifyEvent Value) { FOnCursorPosChanged = std::move(Value); }
    void SetOnTextChangedAt(TELMTextChangeEvent Value) { FOnTextChangedAt = std::move(Value); }

protected:
    void Paint() override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void FontChanged() override;

    // Hooks of the descendants.
    virtual bool CanModify() { return !FReadOnly; }
    // Whether replacing Length characters at Start of Text by Insert is accepted (asked before
    // anything changes).
    virtual bool AcceptReplacement(const AnsiString& Text, int32_t Start, int32_t Length, const AnsiString& Insert);
    virtual void AfterReplace() {}
    // The text as shown (a masking character replaces every character in the custom edit).
    virtual AnsiString GetDisplayText() { return FText; }
    virtual void TextChanged(int32_t At);
    virtual void SelectionChanged();
    virtual void CaretMoved();
    virtual bool ClipboardAllowed() { return true; }
    virtual bool ExtendOnBackspace() { return false; }
    // The EM_CHARFROMPOS lookups.
    virtual int32_t CharFromPos(int32_t X) { return CharAtPixel(X); }
    virtual int32_t LineFromPos(int32_t) { return 0; }
    // Draws the text and the selection and places the caret.
    virtual void DrawText();
    // Takes the bevel off the client rectangle.
    virtual void AdjustForBevel(TRect& R);
    virtual void DoEnterFocus(bool ByMouse);
    virtual void DoExitFocus();
    // Selects the caret's surroundings after a mouse placement (date sections in the mask edit).
    virtual void AfterMousePlace() {}
    // Sets the text without the reset of SetText (the text keeps caret and selection clamped).
    void StoreText(const AnsiString& Value);
    void ProcessKey(uint16_t& Key);
    bool IsInsertMode() const { return (ELMEditKeyState() & ekInsert) != 0; }
    bool ShiftDown() const { return (ELMEditKeyState() & ekShift) != 0; }
    bool CtrlDown() const { return (ELMEditKeyState() & ekCtrl) != 0; }
    void ScrollToCaret();
    int32_t TextHeight(const AnsiString& Sample);
    // The text height of "Qp" and the depth of a raised or lowered caption.
    int32_t CaretDefaultHeight();
    void DoMouseEnter() override;

    bool FNoVerticalMargin = false;
    bool FTyping = false;
    TNotifyEvent FOnChange;

private:
    struct TUndoRecord;
    void UpdateShiftBits(TShiftState Shift);
    void ExtendSelection(int32_t Prev, int32_t Caret);
    bool IsDelimiter(int32_t Pos) const;
    int32_t WordLeft(int32_t Pos) const;
    int32_t WordRight(int32_t Pos) const;
    void DropText(int32_t Pos);
    void ScrollTimer(TObject*);
    void ShowContextMenu(TPoint Screen);

    int32_t FMaxLength = 0, FCaretPos = 1, FPrevCaret = 1, FSelStart = 1, FSelLength = 0, FScrollOffset = 0;
    bool FReadOnly = false, FModified = false, FHideSelection = true, FAutoSelect = false, FOEMConvert = false,
         FFocusOnMouseAbove = false, FEnterMovesFocus = false, FAllowTextDrag = true, FEditable = true;
    bool FCanUndo = false, FUndoing = false, FKeepRedo = false, FInternalText = false;
    bool FMouseDown = false, FMouseExtend = false, FDragging = false, FClickFocus = false;
    int32_t FLastMouseX = 0;
    TCursor FOldCursor = crIBeam;
    TELMEditCharCase FCharCase = eccNormal;
    TAlignment FAlignment = taLeftJustify;
    TColor FHighlightBack = clHighlight, FHighlightText = clHighlightText;
    std::bitset<256> FWordDelimiters;
    std::unique_ptr<TELMCaret> FCaret;
    std::unique_ptr<TELM3DCaption> FFont3D;
    std::unique_ptr<TELMBevel> FBevel;
    std::unique_ptr<TELMDynLIFOBuffer> FUndoList, FRedoList;
    std::unique_ptr<TELMTimer> FScrollTimer;
    TELMBoundLabel* FSubLabel = nullptr;  // owned by the edit; forgotten when freed elsewhere
    bool FPlacingLabel = false;
    TLabelPosition FLabelPosition = lpAbove;
    int32_t FLabelSpacing = 3;
    bool FLabelSync = false;
    TNotifyEvent FOnModified, FOnCursorPosChanged;
    TELMTextChangeEvent FOnTextChangedAt;
};
