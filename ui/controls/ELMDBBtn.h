// The data-aware navigator: a bevel panel with one speed button per navigation kind (those in
// Buttons are shown) and any number of custom buttons, laid out in one row or in a grid, each
// enabled by the state of the linked dataset. The action dispatcher and the data link are shared
// with the single DB speed button.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/data/DataSource.h"
#include "platform/rtl/Collection.h"
#include "ui/controls/ELMCustomBevelPanel.h"
#include "ui/foundation/ELMGraph.h"

class TBitmap;
class TDataSet;
class TELMBookmarkCont;
class TELMButtonLayout;
class TELMSpeedButton;
class TStringList;

// The ordinal is the button's Tag, the glyph's slice and the action code.
enum TELMNavigateBtn : uint8_t {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
    nbSetBookmark,
    nbGotoBookmark,
    nbDeleteBookmark,
    nbSearch,
    nbSetFilter,
    nbRemoveFilter,
    nbClear,
    nbOpen,
    nbClose,
    nbFindFirst,
    nbFindPrior,
    nbFindNext,
    nbFindLast
};
constexpr int ELMNavKindCount = 23;
using TELMNavButtons = TSet<TELMNavigateBtn>;
enum TELMNavGlyphSet : uint8_t { ngBlack, ngColored, ngNone };
using TELMNavClick = std::function<void(TObject* Sender, TELMNavigateBtn Button)>;
using TELMOnCustomBtnClick = std::function<void(TObject* Sender, int32_t Index)>;

// Resource id of the black glyph strip; the coloured one follows.
constexpr int32_t ELMNavGlyphStrip = 16548;

// Runs the action of `Kind` on `DataSet` for `Control` (a navigator or a DB speed button, whose
// OnSearch is fired); kinds past the last do nothing; the bookmark kinds need a container.
void DoNavigateAction(TComponent* Control, TDataSet* DataSet, int Kind, bool ConfirmDelete,
                      TELMBookmarkCont* Bookmarks);
// Loads slice `Kind` of the glyph strip of `Set` into `Glyph` (cleared for ngNone).
void LoadNavGlyph(TBitmap& Glyph, TELMNavGlyphSet Set, int Kind);

// What a control bound through TELMButtonDataLink hears.
class IELMNavLinkClient {
public:
    virtual void ActiveRule() = 0;
    virtual void DataSetRule() = 0;
    virtual void EditingRule() = 0;

protected:
    ~IELMNavLinkClient() = default;
};

class TELMButtonDataLink : public TDataLink {
    KELBOR_CLASS(TELMButtonDataLink, TDataLink)
public:
    explicit TELMButtonDataLink(IELMNavLinkClient* Control) : FControl(Control) {}
    ~TELMButtonDataLink() override { FControl = nullptr; }

protected:
    void ActiveChanged() override {
        if (FControl) FControl->ActiveRule();
    }
    void DataSetChanged() override {
        if (FControl) FControl->DataSetRule();
    }
    void EditingChanged() override {
        if (FControl) FControl->EditingRule();
    }

private:
    IELMNavLinkClient* FControl;
};

// The data source and bookmark container of a navigator or DB speed button (`Holder`, named in the messages as
// `HolderName`): both must share one data source, else the container is dropped with a message. `Client` re-runs
// its enabling rules after a change.
void ELMLinkDataSource(TComponent& Holder, IELMNavLinkClient& Client, TELMButtonDataLink& Link,
                       TELMBookmarkCont*& Bookmark, TDataSource* Value, const char* HolderName);
void ELMLinkBookmark(TComponent& Holder, IELMNavLinkClient& Client, TDataSource* Current, TELMBookmarkCont*& Bookmark,
                     TELMBookmarkCont* Value, const char* HolderName);
// Forgets the data source or bookmark container being freed.
void ELMUnlinkFreed(TComponent& Holder, IELMNavLinkClient& Client, TELMButtonDataLink& Link,
                    TELMBookmarkCont*& Bookmark, TComponent* Freed, const char* HolderName);

namespace ELMDBBtn {

// A custom navigator button: caption, hint, glyph and enabling passed to its own speed button,
// which the navigator parents; a click fires OnClick with the item's index.
class TELMSpecialButton : public TCollectionItem {
    KELBOR_CLASS(TELMSpecialButton, TCollectionItem)
public:
    explicit TELMSpecialButton(TCollection* Collection);
    ~TELMSpecialButton() override;

    // Index 0 Caption, 1 Hint.
    AnsiString GetText(int Index) const { return Index == 0 ? FCaption : FHint; }
    void SetText(int Index, const AnsiString& Value);
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& Value) { SetText(0, Value); }
    AnsiString GetHint() const { return FHint; }
    void SetHint(const AnsiString& Value) { SetText(1, Value); }
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* Value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    void SetOnClick(TELMOnCustomBtnClick Value) { FOnClick = std::move(Value); }
    TELMSpeedButton* GetButton() const { return FButton.get(); }

private:
    AnsiString FCaption, FHint;
    std::unique_ptr<TBitmap> FGlyph;
    bool FEnabled = true;
    TELMOnCustomBtnClick FOnClick;
    std::unique_ptr<TELMSpeedButton> FButton;
};

class TELMSpecialButtons : public TOwnedCollection {
    KELBOR_CLASS(TELMSpecialButtons, TOwnedCollection)
public:
    explicit TELMSpecialButtons(TWinControl* Owner);
    TELMSpecialButton* GetItem(int Index) const;
    TELMSpecialButton* Add();
    TWinControl* GetOwnerControl() const { return FOwnerControl; }
    void SetOnUpdate(TNotifyEvent Value) { FOnUpdate = std::move(Value); }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TWinControl* FOwnerControl;
    TNotifyEvent FOnUpdate;
};

}  // namespace ELMDBBtn

class TELMDBNavigator : public TELMCustomBevelPanel, public IELMNavLinkClient {
    KELBOR_CLASS(TELMDBNavigator, TELMCustomBevelPanel)
public:
    explicit TELMDBNavigator(TComponent* AOwner);
    ~TELMDBNavigator() override;

    void Loaded() override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void WndProc(TMessage& Message) override;

    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    // Drops an attached container whose data source differs (with a message).
    void SetDataSource(TDataSource* Value);
    TELMBookmarkCont* GetBookmark() const { return FBookmark; }
    // Refuses (with a message) a container bound to another data source.
    void SetBookmark(TELMBookmarkCont* Value);
    TELMNavButtons GetButtons() const { return FButtons; }
    void SetButtons(TELMNavButtons Value);
    TStringList* GetButtonCaptions() const { return FCaptions.get(); }
    void SetButtonCaptions(TStringList* Value);
    TStringList* GetButtonHints() const { return FHints.get(); }
    void SetButtonHints(TStringList* Value);
    ELMDBBtn::TELMSpecialButtons* GetCustomButtons() const { return FCustomButtons.get(); }
    TELMNavGlyphSet GetGlyphSet() const { return FGlyphSet; }
    void SetGlyphSet(TELMNavGlyphSet Value);
    // Index 0 MinBtnWidth, 1 MinBtnHeight.
    int32_t GetMinBtnSize(int Index) const { return Index == 0 ? FMinBtnWidth : FMinBtnHeight; }
    void SetMinBtnSize(int Index, int32_t Value);
    int32_t GetMinBtnWidth() const { return FMinBtnWidth; }
    void SetMinBtnWidth(int32_t Value) { SetMinBtnSize(0, Value); }
    int32_t GetMinBtnHeight() const { return FMinBtnHeight; }
    void SetMinBtnHeight(int32_t Value) { SetMinBtnSize(1, Value); }
    // Index 0 SingleLine, 1 ConfirmDelete.
    bool GetFlag(int Index) const { return Index == 0 ? FSingleLine : FConfirmDelete; }
    void SetFlag(int Index, bool Value);
    bool GetSingleLine() const { return FSingleLine; }
    void SetSingleLine(bool Value) { SetFlag(0, Value); }
    bool GetConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool Value) { SetFlag(1, Value); }
    bool GetRepeatedClick() const { return FRepeatedClick; }
    void SetRepeatedClick(bool Value);
    uint16_t GetRepeatingInterval() const { return FRepeatingInterval; }
    void SetRepeatingInterval(uint16_t Value);
    bool GetShowButtonHints() const { return FShowButtonHints; }
    void SetShowButtonHints(bool Value);
    bool GetHideHint() const { return FHideHint; }
    void SetHideHint(bool Value) { FHideHint = Value; }
    TELMUserButtonStyle GetButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TELMUserButtonStyle Value);
    TELMButtonLayout* GetButtonLayout() const { return FButtonLayout.get(); }
    void SetButtonLayout(TELMButtonLayout* Value);
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value);

    void SetOnNavBtnClick(TELMNavClick Value) { FOnNavBtnClick = std::move(Value); }
    void SetOnBeforeNavBtnAction(TELMNavClick Value) { FOnBeforeNavBtnAction = std::move(Value); }
    const TNotifyEvent& GetOnSearch() const { return FOnSearch; }
    void SetOnSearch(TNotifyEvent Value) { FOnSearch = std::move(Value); }

    TELMSpeedButton* GetKindButton(TELMNavigateBtn Kind) const { return FKindButtons[Kind]; }
    // Presses the kind's button as a click does.
    void BtnClick(TELMNavigateBtn Kind);

    void ActiveRule() override;
    void DataSetRule() override;
    void EditingRule() override;
    // Places the buttons and sets the navigator's size from them.
    void Arrange();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void BevelChanged(TObject* Sender) override;
    void DoMouseExit() override;

private:
    bool RepeatsFor(int Kind) const;
    void ApplyRepeat();
    void ApplyHintsAndCaptions();
    void ApplyLayout();
    bool EnabledTerm() const;

    std::unique_ptr<TELMButtonDataLink> FDataLink;
    TELMNavButtons FButtons;
    TELMBookmarkCont* FBookmark = nullptr;
    bool FHideHint = false;
    bool FSingleLine = false;
    bool FShowButtonHints = true;
    bool FConfirmDelete = true;
    int32_t FMinBtnWidth = 20;
    int32_t FMinBtnHeight = 18;
    TELMUserButtonStyle FButtonStyle = ubsWin40;
    std::unique_ptr<TStringList> FCaptions, FHints;
    // Owned by the navigator as their owner component.
    std::array<TELMSpeedButton*, ELMNavKindCount> FKindButtons{};
    std::unique_ptr<ELMDBBtn::TELMSpecialButtons> FCustomButtons;
    std::unique_ptr<TELMButtonLayout> FButtonLayout;
    TELMNavGlyphSet FGlyphSet = ngBlack;
    TELMNavClick FOnNavBtnClick, FOnBeforeNavBtnAction;
    TNotifyEvent FOnSearch;
    bool FRepeatedClick = false;
    uint16_t FRepeatingInterval = 100;
    bool FCtlXP = true;
    bool FArranging = false;
};
