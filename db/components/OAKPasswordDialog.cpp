/*
 * Builds a modal password prompt in code. Ask links the database component and shows the form; an
 * OK click writes the typed text into that component's "Password" property, and Notification drops
 * the link if the component goes first.
 */
#include "db/components/OAKPasswordDialog.h"

#include <memory>

#include "platform/rtl/PropInfo.h"

TOAKPassDialog::TOAKPassDialog(TComponent* AOwner) : TForm(AOwner) {
    SetLoading(true);
    Label1 = new TLabel(this);
    Label1->SetLoading(true);
    lbName = new TLabel(this);
    lbName->SetLoading(true);
    Pass = new TEdit(this);
    Pass->SetLoading(true);
    cbOk = new TButton(this);
    cbOk->SetLoading(true);
    cbCancel = new TButton(this);
    cbCancel->SetLoading(true);

    SetBorderStyle(bsDialog);
    SetCaption("Database authentication");
    SetClientHeight(118);
    SetClientWidth(216);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    SetPosition(poScreenCenter);

    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetBounds(8, 36, 60, 13);
    Label1->SetCaption("Password:");
    // Pass must already exist here, so the controls are created before their properties are set.
    Label1->SetFocusControl(Pass);

    lbName->SetName("lbName");
    lbName->SetParent(this);
    lbName->SetBounds(8, 10, 200, 16);
    lbName->SetAlignment(taCenter);
    // A name such as "R&D" keeps its ampersand instead of underlining the next letter.
    lbName->SetShowAccelChar(false);
    lbName->SetCaption("");

    Pass->SetName("Pass");
    Pass->SetParent(this);
    Pass->SetBounds(8, 52, 200, 21);
    Pass->SetPasswordChar('*');
    Pass->SetTabOrder(0);

    cbOk->SetName("cbOk");
    cbOk->SetParent(this);
    // Centres the button pair: 28 + 75 + 10 + 75 + 28 fills the client width of 216.
    cbOk->SetBounds(28, 84, 75, 25);
    cbOk->SetCaption("OK");
    cbOk->SetDefault(true);
    cbOk->SetModalResult(mrOk);
    cbOk->SetTabOrder(1);
    cbOk->SetOnClick([this](TObject* sender) { cbOkClick(sender); });

    cbCancel->SetName("cbCancel");
    cbCancel->SetParent(this);
    cbCancel->SetBounds(113, 84, 75, 25);
    cbCancel->SetCancel(true);
    cbCancel->SetCaption("Cancel");
    cbCancel->SetModalResult(mrCancel);
    cbCancel->SetTabOrder(2);

    SetActiveControl(Pass);
    LoadedInOrder();
}

// True means OK was chosen, even with a null database, where nothing is stored; the password
// itself is not checked here.
bool TOAKPassDialog::Ask(TComponent* database, const AnsiString& name) {
    if (!Application) return false;
    std::unique_ptr<TOAKPassDialog> dialog(new TOAKPassDialog(Application));
    dialog->Pass->Clear();
    dialog->FDatabase = database;
    // Without this request, a database owned elsewhere might not report its destruction to the
    // dialog.
    if (database) dialog->FreeNotification(database);
    dialog->lbName->SetCaption(name);
    return dialog->ShowModal() == mrOk;
}

void TOAKPassDialog::cbOkClick(TObject*) {
    if (FDatabase) SetStrProp(FDatabase, "Password", Pass->GetText());
}

void TOAKPassDialog::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // A later OK click then skips the property write instead of touching a freed component.
    if (operation == opRemove && component == FDatabase) FDatabase = nullptr;
}
