// The plain message box: a modal dialog with an icon, the text and the buttons of its type.
#pragma once

#include "platform/gui/Forms.h"

// Answers IDOK, IDCANCEL, IDYES ... (IDCANCEL when closed otherwise). With the headless backend
// nothing can answer: the text goes to the standard error and the default button's answer is
// returned.
int MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, uint32_t type);
void ShowMessage(const AnsiString& text);
// The task's other windows disabled around a modal phase of one's own, and enabled again.
std::vector<HWND> DisableTaskWindows(HWND active);
void EnableTaskWindows(const std::vector<HWND>& windows);
