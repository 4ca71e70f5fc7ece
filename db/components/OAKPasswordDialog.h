// The password dialog that a database component shows when its file refuses the password.
//
// Ask shows it modally for a database component: "OK" stores the typed text in the component's
// published "Password" property (through the property table, so any component that publishes a
// password can be asked for) and answers true; "Cancel" or closing the dialog leaves the
// component untouched and answers false.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TOAKPassDialog : public TForm {
    KELBOR_CLASS(TOAKPassDialog, TForm)
public:
    // Builds the dialog as its form resource would: components, stored properties, Loaded.
    explicit TOAKPassDialog(TComponent* AOwner);

    // Asks for the password of `database`, showing `name` above the edit. False without an
    // application object, as nobody could answer.
    static bool Ask(TComponent* database, const AnsiString& name);

    void cbOkClick(TObject* Sender);
    void Notification(TComponent* component, TOperation operation) override;

    // The form's components, owned by the form.
    TLabel* Label1 = nullptr;
    TLabel* lbName = nullptr;
    TEdit* Pass = nullptr;
    TButton* cbOk = nullptr;
    TButton* cbCancel = nullptr;

private:
    TComponent* FDatabase = nullptr;  // not owned; forgotten when it is freed
};
