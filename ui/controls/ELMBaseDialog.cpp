/*
 * Runs the modal part shared by the library's dialogs. A derived dialog builds its form, gets a
 * disabled styler from ELMCreateDialogStyler and calls ShowDialogForm, which applies the stored
 * settings, places the form, plays the opening effect and waits for the result. The form and its
 * styler are borrowed for that call, so the caller keeps ownership.
 */
#include "ui/controls/ELMBaseDialog.h"

#include "platform/gui/Windows.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "ui/controls/ELMBack.h"
#include "ui/controls/ELMButton.h"
#include "ui/controls/ELMCustomControl.h"
#include "ui/controls/ELMFormStyler.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Gives every library control of the form the dialog's theme switch.
void ApplyCtlXP(TWinControl* Parent, bool Value) {
    // Recurses into every windowed child, so controls nested in panels are reached as well; a
    // control without children ends the descent.
    for (int i = 0; i < Parent->GetControlCount(); ++i) {
        TControl* c = Parent->GetControl(i);
        if (auto* button = dynamic_cast<TELMCustomButton*>(c)) button->SetCtlXP(Value);
        if (auto* custom = dynamic_cast<TELMCustomControl*>(c)) custom->SetCtlXP(Value);
        if (auto* win = dynamic_cast<TWinControl*>(c)) ApplyCtlXP(win, Value);
    }
}

}  // namespace

TELMFormStyler* ELMCreateDialogStyler(TCustomForm* Form) {
    try {
        // Off until the dialog decides, so that the form is laid out in its plain frame.
        auto* styler = new TELMFormStyler(Form);
        styler->SetEnabled(false);
        return styler;
    } catch (const ELMEOneInstError&) {
        // The dialog then runs without a styler, so callers and ShowDialogForm must accept null.
        // Other exceptions pass through.
        return nullptr;
    }
}

TELMBaseDialog::TELMBaseDialog(TComponent* AOwner)
    : TELMContainerComponent(AOwner), FHints(std::make_unique<TStringList>()) {}

TELMBaseDialog::~TELMBaseDialog() = default;

void TELMBaseDialog::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBaseDialog> d(table);
    d.String("CaptionTitle", &TELMBaseDialog::GetCaptionTitle, &TELMBaseDialog::SetCaptionTitle);
    d.String("CustomButton", &TELMBaseDialog::GetCustomButton, &TELMBaseDialog::SetCustomButton);
    d.Enum("Effect", &TELMBaseDialog::GetEffect, &TELMBaseDialog::SetEffect, {"deNone", "deExplode", "deExplodeExt"})
        .Default(deNone);
    d.Object("Hints", &TELMBaseDialog::GetHints, &TELMBaseDialog::SetHints);
    d.Bool("CtlXP", &TELMBaseDialog::GetCtlXP, &TELMBaseDialog::SetCtlXP).Default(true);
    d.Bool("ShowHints", &TELMBaseDialog::GetShowHints, &TELMBaseDialog::SetShowHints).Default(true);
    d.Bool("CaptionFill", &TELMBaseDialog::GetCaptionFill, &TELMBaseDialog::SetCaptionFill).Default(false);
    d.Integer("Colors", &TELMBaseDialog::GetColors, &TELMBaseDialog::SetColors).Default(32);
    d.Enum("Position", &TELMBaseDialog::GetPosition, &TELMBaseDialog::SetPosition,
           {"bpCustom", "bpTopLeft", "bpTopCenter", "bpTopRight", "bpCenterLeft", "bpCenter", "bpCenterRight",
            "bpBottomLeft", "bpBottomCenter", "bpBottomRight"})
        .Default(bpCenter);
    d.Enum("RelatePos", &TELMBaseDialog::GetRelatePos, &TELMBaseDialog::SetRelatePos,
           {"brScreen", "brScreenWorkArea", "brMainForm", "brActiveWindow"})
        .Default(brScreen);
    d.Method("OnCustomize");
    d.Method("OnCustomClick");
}

TStrings* TELMBaseDialog::GetHints() const { return FHints.get(); }

void TELMBaseDialog::SetHints(TStrings* Value) {
    // Copies the lines into the owned list, so the caller keeps its own; null is ignored.
    if (Value) FHints->Assign(Value);
}

TModalResult TELMBaseDialog::ShowDialogForm(TCustomForm* Form, TControl* Relative, const AnsiString& DefaultCaption,
                                            TELMBack* FormFill, TELMFormStyler* Styler, TControl* CustomButton) {
    // Kept while the dialog runs so that a derived class can reach the open form, as the about box
    // does to change its caption.
    FForm = Form;
    FStyler = Styler;
    Form->SetCaption(FCaptionTitle.empty() ? DefaultCaption : FCaptionTitle);
    if (CustomButton) {
        if (!FCustomButton.empty()) {
            CustomButton->SetCaption(FCustomButton);
            // The handler is looked up at the click, so it may be assigned or removed while the
            // dialog is open.
            CustomButton->SetOnClick([this](TObject* Sender) {
                if (FOnCustomClick) FOnCustomClick(Sender);
            });
            CustomButton->Show();
        } else {
            CustomButton->Hide();
        }
    }

    // The styler changes the window's frame: set it up before the form is measured for placing.
    if (Styler) {
        Styler->SetEnabled(FCaptionFill);
        Styler->SetColors(FColors);
        Styler->SetOptions(Styler->GetOptions().Include(fsCheckSystemGradient));
    }

    // The rectangle the form is placed in: the work area at design time, else the screen rectangle
    // of Relative, else the area chosen by RelatePos. A control at screen position 100, 50 sized
    // 200 by 80 gives exactly that rectangle.
    TRect reference;
    if (IsDesigning())
        reference = Screen->GetWorkAreaRect();
    else if (Relative)
        reference = Bounds(Relative->ClientToScreen(TPoint{0, 0}).X, Relative->ClientToScreen(TPoint{0, 0}).Y,
                           Relative->GetWidth(), Relative->GetHeight());
    else
        reference = ELMGetDialogPosRect(FRelatePos);
    // Keeps the form from choosing its own position when shown, which would undo the placing
    // below.
    Form->SetPosition(poDesigned);
    // The window (and so its frame) exists before the form is measured for placing.
    Form->HandleNeeded();
    ELMPositionWindowInRect(Form, FPosition, reference);

    // The effect comes after the placing because it works on the form's final rectangle, and
    // before ShowModal because that call blocks until the dialog closes.
    if (FEffect == deExplode)
        ELMExplodeRect(Form);
    else if (FEffect == deExplodeExt)
        ELMExplodeRectExt(Form, -1, -1, ELMApplication ? ELMApplication->GetEffectSpeed() : 3, 0);

    if (FormFill) {
        // Only a container that is an image list supplies a background; otherwise the fill stays
        // as the caller passed it. The list is set before the fill is enabled, so it never turns
        // on without its image source.
        if (auto* list = dynamic_cast<TELMCustomImageList*>(GetContainer())) {
            FormFill->SetImageList(list);
            FormFill->SetListIndex(GetListIndex());
            FormFill->SetImageIndex(GetItemIndex());
            FormFill->SetEnabled(true);
        }
    }
    ApplyCtlXP(Form, FCtlXP);
    // Called after the captions, placing and theme switch are applied, so changes made by the
    // handler are the ones shown.
    if (FOnCustomize) FOnCustomize(Form);
    TModalResult result = mrNone;
    try {
        result = Form->ShowModal();
    } catch (...) {
        // The caller may destroy the form as soon as this returns or throws, so both pointers are
        // cleared on either way out of ShowModal.
        FForm = nullptr;
        FStyler = nullptr;
        throw;
    }
    FForm = nullptr;
    FStyler = nullptr;
    return result;
}
