/*
 * Builds a small status dialog with one button whose modal result decides what a click does:
 * mrCancel aborts the report that is running, mrOk only sets FormClosed.
 */
#include "report/output/VpFormStatus.h"

#include "report/output/VpSystem.h"

TVpStatusForm::TVpStatusForm(TComponent* AOwner) : TForm(AOwner) {
    SetLoading(true);
    StatusLabel = new TLabel(this);
    StatusLabel->SetLoading(true);
    CancelButton = new TButton(this);
    CancelButton->SetLoading(true);

    // With no border icons the window has no close box, so the button is the way out.
    SetBorderIcons(TBorderIcons{});
    SetBorderStyle(bsDialog);
    SetCaption(MessageText("Report Status"));
    SetClientHeight(89);
    SetClientWidth(289);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    SetPosition(poScreenCenter);

    StatusLabel->SetName("StatusLabel");
    StatusLabel->SetParent(this);
    StatusLabel->SetBounds(8, 12, 273, 33);
    StatusLabel->SetAlignment(taCenter);
    StatusLabel->SetCaption("");

    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(this);
    CancelButton->SetBounds(107, 52, 75, 25);
    CancelButton->SetCancel(true);
    CancelButton->SetCaption(MessageText("Cancel"));
    // As both cancel and default button it answers to Esc and Enter alike.
    CancelButton->SetDefault(true);
    CancelButton->SetModalResult(mrCancel);
    CancelButton->SetTabOrder(0);
    CancelButton->SetOnClick([this](TObject* sender) { CancelButtonClick(sender); });

    LoadedInOrder();
}

void TVpStatusForm::CancelButtonClick(TObject*) {
    if (CancelButton->GetModalResult() == mrCancel) {
        // Without a report system or base report the click has nothing to abort.
        if (ReportSystem && ReportSystem->GetBaseReport()) ReportSystem->GetBaseReport()->Abort();
    } else if (CancelButton->GetModalResult() == mrOk) {
        FormClosed = true;
    }
}
