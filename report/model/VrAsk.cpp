#include "report/model/VrAsk.h"

#include "platform/gui/MessageDialogs.h"

bool VrAskWarningYesNo(const AnsiString& text) {
    return MessageDlg(text, mtWarning, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}
