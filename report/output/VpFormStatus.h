// TVpStatusForm: the Report Status window. Shows the recorder's progress text while pages are
// generated and offers Cancel, which aborts the run; in the report system's wait mode the button
// reads "Ok" and only ends the wait.
#pragma once

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TVrSystem;

class TVpStatusForm : public TForm {
    KELBOR_CLASS(TVpStatusForm, TForm)
public:
    explicit TVpStatusForm(TComponent* AOwner);

    TLabel* StatusLabel = nullptr;
    TButton* CancelButton = nullptr;
    // The report system whose run the window shows (not owned).
    TVrSystem* ReportSystem = nullptr;
    // Set by the button when it carries the OK result.
    bool FormClosed = false;

    void CancelButtonClick(TObject* Sender);
};
