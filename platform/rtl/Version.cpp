/*
 * Holds one constant version record, built on first use and returned by reference.
 */
#include "platform/rtl/Version.h"

const TVersionInfo& GetVersionInfo() {
    static const TVersionInfo info = {
        "Kelbor 2", "Kelbor 2 topic planner", "2.5.0.0", "2.5", "Murvale", "Copyright (c) Murvale", "kelbor2", 2, 5, 0,
        0,
    };
    return info;
}
