// The list combo box: a drop-down edit whose drop-down window is a list of strings
// (TELMCustomListComboBox, published as TELMListComboBox), the same with a bound label beside it
// (TELMLabeledListComboBox), and the auto-complete list that shows matching strings under an edit
// while typing (TELMAutoComplete).
#pragma once

#include "ui/controls/ELMExtCombo.h"

class TStrings;
class TStringList;
class TCustomListBox;
class TListBoxHack;

enum class TELMDropDownStyle : uint8_t { csDropDown, csDropDownList };

class TELMCustomListComboBox : public TELMCustomExtCombo {
    KELBOR_CLASS(TELMCustomListComboBox, TELMCustomExtCombo)
public:
    explicit TELMCustomListComboBox(TComponent* AOwner);
    ~TELMCustomListComboBox() override;

    // The list's strings; assigning copies them.
    TStrings* GetItems();
    TStrings* GetItemsConst() const { return const_cast<TELMCustomListComboBox*>(this)->GetItems(); }
    void SetItems(TStrings* Value);
    TCustomListBox* GetListBox();
    int32_t GetChosenIndex() const { return FChosenIndex; }
    int32_t GetDropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int32_t Value) { FDropDownCount = std::max(1, Value); }
    // 0: the edit's width.
    int32_t GetDropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int32_t Value) { FDropDownWidth = std::max(0, Value); }
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool Value);
    TELMDropDownStyle GetStyle() const { return FStyle; }
    void SetStyle(TELMDropDownStyle Value);
    void SetOnChoice(TNotifyEvent Value) { FOnChoice = std::move(Value); }

    // The next and previous item (no wrap); accepted at once while the list is closed.
    void NextItem();
    void PreviousItem() override;

    TRect GetTextRect() override;

protected:
    TWinControl* CreateDropDownControl() override;
    void SizeDropDown() override;
    void DoBeforeDropDown() override;
    void AfterDropDown() override;
    void AcceptDropDown() override;
    void CancelDropDown() override;
    bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void DrawText() override;

private:
    void MoveItem(int32_t Step);
    TListBoxHack* List();

    AnsiString FSavedText;
    int32_t FChosenIndex = -1, FDropDownCount = 8, FDropDownWidth = 0;
    bool FSorted = false;
    TELMDropDownStyle FStyle = TELMDropDownStyle::csDropDown;
    TNotifyEvent FOnChoice;
};

class TELMListComboBox : public TELMCustomListComboBox {
    KELBOR_CLASS(TELMListComboBox, TELMCustomListComboBox)
public:
    explicit TELMListComboBox(TComponent* AOwner) : TELMCustomListComboBox(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};

class TELMLabeledListComboBox : public TELMListComboBox {
    KELBOR_CLASS(TELMLabeledListComboBox, TELMListComboBox)
public:
    explicit TELMLabeledListComboBox(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    TELMBoundLabel* GetEditLabel() { return GetSubLabel(); }
};

using TELMAutoCompleteAddEvent = std::function<void(TObject* Sender, const AnsiString& Text, bool& Accept)>;

// Matches an edit's text against a list of strings while the user types: the candidates show in a
// list under the edit; inline completion puts the first candidate into the edit with the rest
// selected; recording adds new entries on Enter or on leaving. Attach it with
// TELMCustomEdit::SetAutoComplete.
class TELMAutoComplete : public TComponent, public IELMAutoComplete {
    KELBOR_CLASS(TELMAutoComplete, TComponent)
public:
    explicit TELMAutoComplete(TComponent* AOwner);
    ~TELMAutoComplete() override;

    TStrings* GetStrings() const;
    // A string list to match against instead of the own strings (not owned).
    void SetSource(TStrings* Value) { FSource = Value; }
    bool GetCaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
    bool GetInline() const { return FInline; }
    void SetInline(bool Value) { FInline = Value; }
    bool GetRecordOnEnter() const { return FRecordOnEnter; }
    void SetRecordOnEnter(bool Value) { FRecordOnEnter = Value; }
    bool GetRecordOnExit() const { return FRecordOnExit; }
    void SetRecordOnExit(bool Value) { FRecordOnExit = Value; }
    int32_t GetRowLimit() const { return FRowLimit; }
    void SetRowLimit(int32_t Value) { FRowLimit = std::max(1, Value); }
    void SetOnAdd(TELMAutoCompleteAddEvent Value) { FOnAdd = std::move(Value); }

    // The entries that start with a text, by the case rule.
    std::vector<AnsiString> Candidates(const AnsiString& Text) const;
    // The list window (nullptr before first use) and whether it shows.
    TCustomListBox* GetListBox() const;
    bool IsShowing() const;
    void Hide();

    // IELMAutoComplete.
    void EditTextChanged(TELMCustomEdit* Edit) override;
    bool CompletesInline() const override { return FInline; }
    bool RecordsOnEnter() const override { return FRecordOnEnter; }
    bool RecordsOnExit() const override { return FRecordOnExit; }
    void Record(const AnsiString& Text) override;
    TComponent* AutoCompleteComponent() override { return this; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool Same(const AnsiString& A, const AnsiString& B) const;
    void EditMessage(TMessage& Message);

    std::unique_ptr<TStringList> FStrings;
    TStrings* FSource = nullptr;
    bool FCaseSensitive = false, FInline = false, FRecordOnEnter = false, FRecordOnExit = false;
    int32_t FRowLimit = 8;
    TELMAutoCompleteAddEvent FOnAdd;
    TCustomListBox* FList = nullptr;  // owned as a component
    TELMCustomEdit* FEdit = nullptr;  // the edit whose messages pass through the object
    TWndMethod FOldWndProc;
    bool FCompleting = false;
    int32_t FLastLength = 0;
};
