/*
 * Hands out one shared, changeable settings object, or fresh default ones.
 */
#include "platform/rtl/FormatSettings.h"

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

TFormatSettings DefaultFormatSettings() { return TFormatSettings(); }
