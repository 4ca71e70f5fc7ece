// Start-up of the planner.
#include <cstdio>

#include "platform/rtl/Version.h"

int main() {
    const TVersionInfo& v = GetVersionInfo();
    std::printf("%s %s\n", v.ProductName, v.FileVersion);
    return 0;
}
