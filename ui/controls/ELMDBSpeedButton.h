// A speed button that performs one navigation kind on the linked dataset and enables itself by
// the dataset's state, as the navigator's button of that kind does.
#pragma once

#include <memory>

#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMSpeedButton.h"

// Holds a navigation kind together with the data link it acts through, so one button can stand
// alone where a navigator would have a row of them. The three rule methods implement the link
// client interface and are the entry points for changes in the dataset's state, while Click is the
// entry point for the user.
class TELMDBSpeedButton : public TELMCustomSpeedButton, public IELMNavLinkClient {
    KELBOR_CLASS(TELMDBSpeedButton, TELMCustomSpeedButton)
public:
    explicit TELMDBSpeedButton(TComponent* AOwner);
    ~TELMDBSpeedButton() override;

    void Click() override;

    TELMNavigateBtn GetKind() const { return FKind; }
    void SetKind(TELMNavigateBtn Value);
    TELMNavGlyphSet GetGlyphSet() const { return FGlyphSet; }
    void SetGlyphSet(TELMNavGlyphSet Value);
    // The data source is kept in the link and not copied here, so this getter needs FDataLink to
    // exist.
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* Value);
    TELMBookmarkCont* GetBookmark() const { return FBookmark; }
    void SetBookmark(TELMBookmarkCont* Value);
    bool GetConfirmDelete() const { return FConfirmDelete; }
    // Only stores the flag; nothing is redrawn or re-evaluated.
    void SetConfirmDelete(bool Value) { FConfirmDelete = Value; }

    void SetOnNavBtnClick(TELMNavClick Value) { FOnNavBtnClick = std::move(Value); }
    void SetOnBeforeNavBtnAction(TELMNavClick Value) { FOnBeforeNavBtnAction = std::move(Value); }
    const TNotifyEvent& GetOnSearch() const { return FOnSearch; }
    void SetOnSearch(TNotifyEvent Value) { FOnSearch = std::move(Value); }

    void ActiveRule() override;
    void DataSetRule() override;
    void EditingRule() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void LoadGlyph();

    // Owned by the button and destroyed with it, unlike the raw FBookmark pointer below.
    std::unique_ptr<TELMButtonDataLink> FDataLink;
    TELMNavigateBtn FKind = nbFirst;
    TELMBookmarkCont* FBookmark = nullptr;
    bool FConfirmDelete = true;
    TELMNavGlyphSet FGlyphSet = ngBlack;
    TELMNavClick FOnNavBtnClick, FOnBeforeNavBtnAction;
    TNotifyEvent FOnSearch;
};
