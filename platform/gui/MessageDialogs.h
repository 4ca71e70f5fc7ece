// The standard message dialog (an icon of its type, the text and a row of buttons with the
// class library's captions), the input box, and the system's about box. They are modal forms
// built at run time; with the headless backend they run the same way and tests answer them
// with messages.
#pragma once

#include "platform/gui/Forms.h"

class TIcon;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The class library's caption and modal result of a button ("&Yes" 6 ... "&Help" 0).
AnsiString MsgDlgButtonCaption(TMsgDlgBtn button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);
// The dialog's caption for a type: "Warning", "Error", "Information", "Confirm"; mtCustom: the
// application's title.
AnsiString MsgDlgCaption(TMsgDlgType type);

// Builds the dialog (the caller owns and frees it). The default button is OK, else Yes, else the
// first; Escape answers Cancel, else No, else OK (mrCancel when none of these is shown). The
// buttons are named after their kind without "mb" ("Yes", "OK" ...).
// A message broken into lines no wider than maxWidth pixels in the font, at spaces and, for a longer word such as a
// file path, inside the word; size answers the size of those lines. Message boxes show their text so, to keep
// within the screen; UTF-8 names in the text (paths the system gave) come out as Windows-1252 (SystemTextToCp1252).
AnsiString WrapMessageText(TFont* font, const AnsiString& text, int32_t maxWidth, TSize& size);
TForm* CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// Shows the dialog modally and answers the modal result of the button pressed.
TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx = 0);
// As MessageDlg, with the dialog's top-left corner at a screen point (-1, -1: centred).
TModalResult MessageDlgPos(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx,
                           int32_t X, int32_t Y);

// A prompt with an edit and OK/Cancel. InputQuery answers true on OK and then sets Value;
// InputBox answers the text, or the default when cancelled.
bool InputQuery(const AnsiString& ACaption, const AnsiString& APrompt, AnsiString& Value);
AnsiString InputBox(const AnsiString& ACaption, const AnsiString& APrompt, const AnsiString& ADefault);

// The system's about box: `app` is "title#first line" (or the first line alone, which is then
// the title too), `other` more lines; the icon (nullptr: the application's) is drawn beside
// them. Answers true once the box was shown and closed.
bool ShellAbout(HWND owner, const AnsiString& app, const AnsiString& other, TIcon* icon);
