// The clipboard's text (Windows-1252 here; the backend converts for the desktop).
#pragma once

#include "platform/os/SysTypes.h"

constexpr uint32_t CF_TEXT = 1;

class TClipboard {
public:
    AnsiString GetAsText() const;
    void SetAsText(const AnsiString& value);
    bool HasFormat(uint32_t format) const;
    void Clear();
};

TClipboard* Clipboard();
