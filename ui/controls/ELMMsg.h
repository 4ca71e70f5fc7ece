// TELMMessageBoxDlg: a message box built at run time from the component's settings: a form
// whose caption a form styler may paint, an icon (or a custom glyph) beside the message text, a
// centred row of push buttons in a bottom panel, an optional "Don't show again" check box and
// an optional sound. The component registers itself with the library's application object;
// ELMMessageDlg shows the registered one, else the standard message dialog.
#pragma once

#include <memory>

#include "platform/gui/MessageDialogs.h"
#include "platform/gui/Alignment.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMGraph.h"

class TELM3DCaption;
class TELMCustomImageList;
class TELMGlyphTextLayout;
class TELMWaveList;
class TFont;
class TStringList;
class TStrings;

class TELMMessageBoxDlg : public TELMContainerComponent {
    KELBOR_CLASS(TELMMessageBoxDlg, TELMContainerComponent)
public:
    explicit TELMMessageBoxDlg(TComponent* AOwner);
    ~TELMMessageBoxDlg() override;
    static void DeclareProperties(TPropTableBuilder& table);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Shows the box with the component's settings; answers the modal result.
    TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
    // The building routine: Caption empty takes CaptionTitle, then the application title;
    // DlgType -1 takes the DlgType property; empty Buttons the Buttons property. The button
    // whose running number is DefaultButton becomes the default one.
    TModalResult ShowBox(const AnsiString& Msg, const AnsiString& Caption, int32_t DefaultButton, int32_t DlgType,
                         TMsgDlgButtons Buttons);

    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value) { FCtlXP = Value; }
    TELMUserButtonStyle GetButtonsStyle() const { return FButtonsStyle; }
    void SetButtonsStyle(TELMUserButtonStyle Value) { FButtonsStyle = Value; }
    int32_t GetShowAgainOffsetX() const { return FShowAgainOffsetX; }
    void SetShowAgainOffsetX(int32_t Value) { FShowAgainOffsetX = Value; }
    int32_t GetShowAgainOffsetY() const { return FShowAgainOffsetY; }
    void SetShowAgainOffsetY(int32_t Value) { FShowAgainOffsetY = Value; }
    TELM3DCaption* GetMessageFont3D() const { return FMessageFont3D.get(); }
    void SetMessageFont3D(TELM3DCaption* Value);
    TELM3DCaption* GetCaptionFont3D() const { return FCaptionFont3D.get(); }
    void SetCaptionFont3D(TELM3DCaption* Value);
    TELMGlyphTextLayout* GetMessageAlignment() const { return FMessageAlignment.get(); }
    void SetMessageAlignment(TELMGlyphTextLayout* Value);
    // Index 0 MessageFont, 1 CaptionFont, 2 ButtonFont.
    TFont* GetFont(int Index) const;
    void SetFont(int Index, TFont* Value);
    TFont* GetMessageFont() const { return GetFont(0); }
    TFont* GetCaptionFont() const { return GetFont(1); }
    TFont* GetButtonFont() const { return GetFont(2); }
    void SetMessageFont(TFont* Value) { SetFont(0, Value); }
    void SetCaptionFont(TFont* Value) { SetFont(1, Value); }
    void SetButtonFont(TFont* Value) { SetFont(2, Value); }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    const AnsiString& GetCaptionTitle() const { return FCaptionTitle; }
    void SetCaptionTitle(const AnsiString& Value) { FCaptionTitle = Value; }
    TAlignment GetCaptionAlignment() const { return FCaptionAlignment; }
    void SetCaptionAlignment(TAlignment Value) { FCaptionAlignment = Value; }
    // Line i: the caption of button i (empty keeps the standard one).
    TStrings* GetButtonTitles() const;
    void SetButtonTitles(TStrings* Value);
    // Line i: the hint of button i; line 11 the message's.
    TStrings* GetHints() const;
    void SetHints(TStrings* Value);
    TELMCustomImageList* GetCustomGlyphImageList() const { return FCustomGlyphImageList; }
    void SetCustomGlyphImageList(TELMCustomImageList* Value);
    int32_t GetCustomGlyphListIndex() const { return FCustomGlyphListIndex; }
    void SetCustomGlyphListIndex(int32_t Value) { FCustomGlyphListIndex = Value; }
    int32_t GetCustomGlyphImageIndex() const { return FCustomGlyphImageIndex; }
    void SetCustomGlyphImageIndex(int32_t Value) { FCustomGlyphImageIndex = Value; }
    TMsgDlgButtons GetButtons() const { return FButtons; }
    void SetButtons(TMsgDlgButtons Value) { FButtons = Value; }
    // Index 0 BoxLeft, 1 BoxTop, 2 BoxWidth, 3 BoxHeight, 4 WaveIndex (negative refused), 5 Colors.
    int32_t GetIntValue(int Index) const;
    void SetIntValue(int Index, int32_t Value);
    int32_t GetBoxLeft() const { return GetIntValue(0); }
    void SetBoxLeft(int32_t Value) { SetIntValue(0, Value); }
    int32_t GetBoxTop() const { return GetIntValue(1); }
    void SetBoxTop(int32_t Value) { SetIntValue(1, Value); }
    int32_t GetBoxWidth() const { return GetIntValue(2); }
    void SetBoxWidth(int32_t Value) { SetIntValue(2, Value); }
    int32_t GetBoxHeight() const { return GetIntValue(3); }
    void SetBoxHeight(int32_t Value) { SetIntValue(3, Value); }
    int32_t GetWaveIndex() const { return GetIntValue(4); }
    void SetWaveIndex(int32_t Value) { SetIntValue(4, Value); }
    int32_t GetColors() const { return GetIntValue(5); }
    void SetColors(int32_t Value) { SetIntValue(5, Value); }
    // Index 0 ShowHints, 1 CustomGlyph, 2 PlayWave, 3 CaptionFill.
    bool GetFlag(int Index) const;
    void SetFlag(int Index, bool Value);
    bool GetShowHints() const { return GetFlag(0); }
    void SetShowHints(bool Value) { SetFlag(0, Value); }
    bool GetCustomGlyph() const { return GetFlag(1); }
    void SetCustomGlyph(bool Value) { SetFlag(1, Value); }
    bool GetPlayWave() const { return GetFlag(2); }
    void SetPlayWave(bool Value) { SetFlag(2, Value); }
    bool GetCaptionFill() const { return GetFlag(3); }
    void SetCaptionFill(bool Value) { SetFlag(3, Value); }
    TELMDlgPosition GetPosition() const { return FPosition; }
    void SetPosition(TELMDlgPosition Value) { FPosition = Value; }
    TELMDlgPosRel GetRelatePos() const { return FRelatePos; }
    void SetRelatePos(TELMDlgPosRel Value) { FRelatePos = Value; }
    bool GetShowAgain() const { return FShowAgain; }
    void SetShowAgain(bool Value) { FShowAgain = Value; }
    bool GetShowAgainBox() const { return FShowAgainBox; }
    void SetShowAgainBox(bool Value) { FShowAgainBox = Value; }
    TMsgDlgType GetDlgType() const { return FDlgType; }
    void SetDlgType(TMsgDlgType Value) { FDlgType = Value; }
    // The image background of the box.
    TELMCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TELMCustomImageList* Value);
    int32_t GetListIndex() const { return FListIndex; }
    void SetListIndex(int32_t Value) { FListIndex = Value; }
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value) { FImageIndex = Value; }
    TELMWaveList* GetWaveList() const { return FWaveList; }
    void SetWaveList(TELMWaveList* Value);
    void SetOnCustomize(TNotifyEvent Value) { FOnCustomize = std::move(Value); }
    void SetOnHelpClick(TNotifyEvent Value) { FOnHelpClick = std::move(Value); }

protected:
    // Reads "ButtonsStyle" also by the names of the older button styles.
    void DefineProperties(TFiler& Filer) override;

private:
    bool FCtlXP = true;
    TELMUserButtonStyle FButtonsStyle = ubsWin40;
    int32_t FShowAgainOffsetX = 0, FShowAgainOffsetY = 0;
    std::unique_ptr<TELM3DCaption> FMessageFont3D, FCaptionFont3D;
    std::unique_ptr<TELMGlyphTextLayout> FMessageAlignment;
    std::unique_ptr<TFont> FFonts[3];
    TColor FColor = clBtnFace;
    AnsiString FCaptionTitle;
    TAlignment FCaptionAlignment = taLeftJustify;
    std::unique_ptr<TStringList> FButtonTitles, FHints;
    TELMCustomImageList* FCustomGlyphImageList = nullptr;
    int32_t FCustomGlyphListIndex = 0, FCustomGlyphImageIndex = 0;
    TMsgDlgButtons FButtons{mbOK};
    int32_t FInts[6] = {0, 0, 0, 0, 0, 32};
    bool FFlags[4] = {false, false, false, false};
    TELMDlgPosition FPosition = bpCenter;
    TELMDlgPosRel FRelatePos = brScreen;
    bool FShowAgain = true, FShowAgainBox = false;
    TMsgDlgType FDlgType = mtCustom;
    TELMCustomImageList* FImageList = nullptr;
    int32_t FListIndex = 0, FImageIndex = 0;
    TELMWaveList* FWaveList = nullptr;
    TNotifyEvent FOnCustomize, FOnHelpClick;
};

// Shows Msg in the message box registered with the library's application object, else in the
// standard message dialog; answers the modal result.
TModalResult ELMMessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
