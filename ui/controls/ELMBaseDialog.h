// TELMBaseDialog: the base of the dialog components that build a form at run time and show it
// modally. It holds the settings every such dialog shares (caption, an optional extra button,
// show effect, hints, caption styling, placement) and the routine that positions, decorates
// and shows the built form. The inherited container reference is the image list whose image
// fills the form.
#pragma once

#include <memory>

#include "platform/gui/Forms.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMGraph.h"

class TELMBack;
class TELMFormStyler;
class TStringList;
class TStrings;

enum TELMDlgEffect : uint8_t { deNone, deExplode, deExplodeExt };

// A form styler for Form, or null when another styler of the process exists (only one may);
// the dialog then keeps the system's caption.
TELMFormStyler* ELMCreateDialogStyler(TCustomForm* Form);

class TELMBaseDialog : public TELMContainerComponent {
    KELBOR_CLASS(TELMBaseDialog, TELMContainerComponent)
public:
    explicit TELMBaseDialog(TComponent* AOwner);
    ~TELMBaseDialog() override;
    static void DeclareProperties(TPropTableBuilder& table);

    const AnsiString& GetCaptionTitle() const { return FCaptionTitle; }
    virtual void SetCaptionTitle(const AnsiString& Value) { FCaptionTitle = Value; }
    const AnsiString& GetCustomButton() const { return FCustomButton; }
    void SetCustomButton(const AnsiString& Value) { FCustomButton = Value; }
    TELMDlgEffect GetEffect() const { return FEffect; }
    void SetEffect(TELMDlgEffect Value) { FEffect = Value; }
    TStrings* GetHints() const;
    void SetHints(TStrings* Value);
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value) { FCtlXP = Value; }
    bool GetShowHints() const { return FShowHints; }
    void SetShowHints(bool Value) { FShowHints = Value; }
    bool GetCaptionFill() const { return FCaptionFill; }
    void SetCaptionFill(bool Value) { FCaptionFill = Value; }
    TELMColorCount GetColors() const { return FColors; }
    void SetColors(TELMColorCount Value) { FColors = Value; }
    TELMDlgPosition GetPosition() const { return FPosition; }
    void SetPosition(TELMDlgPosition Value) { FPosition = Value; }
    TELMDlgPosRel GetRelatePos() const { return FRelatePos; }
    void SetRelatePos(TELMDlgPosRel Value) { FRelatePos = Value; }
    void SetOnCustomize(TNotifyEvent Value) { FOnCustomize = std::move(Value); }
    void SetOnCustomClick(TNotifyEvent Value) { FOnCustomClick = std::move(Value); }

    // The form being shown (only during the modal run).
    TCustomForm* GetForm() const { return FForm; }

protected:
    // Captions, places, decorates and shows Form modally; answers its modal result. Relative
    // (may be null) gives the reference rectangle; FormFill (may be null) shows the image of the
    // dialog's image list; Styler (may be null) is set up by CaptionFill and Colors; CustomButton
    // (may be null) shows CustomButton's text or is hidden.
    TModalResult ShowDialogForm(TCustomForm* Form, TControl* Relative, const AnsiString& DefaultCaption,
                                TELMBack* FormFill, TELMFormStyler* Styler, TControl* CustomButton);

    TCustomForm* FForm = nullptr;
    TELMFormStyler* FStyler = nullptr;  // of the shown form

private:
    AnsiString FCaptionTitle;
    AnsiString FCustomButton;
    TELMDlgEffect FEffect = deNone;
    std::unique_ptr<TStringList> FHints;
    bool FCtlXP = true;
    bool FShowHints = true;
    bool FCaptionFill = false;
    TELMColorCount FColors = 32;
    TELMDlgPosition FPosition = bpCenter;
    TELMDlgPosRel FRelatePos = brScreen;
    TNotifyEvent FOnCustomize, FOnCustomClick;
};
