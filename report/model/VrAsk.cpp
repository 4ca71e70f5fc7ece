/*
 * Turns the platform's message dialog into plain answers; every result other than Yes or Retry,
 * such as Cancel, counts as false.
 */
#include "report/model/VrAsk.h"

#include "platform/gui/MessageDialogs.h"

bool VrAskWarningYesNo(const AnsiString& text) {
    return MessageDlg(text, mtWarning, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}

bool VrAskErrorRetry(const AnsiString& text) {
    return MessageDlg(text, mtError, TMsgDlgButtons{mbRetry, mbCancel}) == mrRetry;
}

void VrShowErrorBox(const AnsiString& text) { MessageDlg(text, mtError, TMsgDlgButtons{mbOK}); }
