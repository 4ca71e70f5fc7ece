// Rich text: converted to the report engine's formatted text. Any text converts; nothing raises.
#include "fuzz/FuzzContract.h"
#include "report/output/VpRTF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStep<>("rtf: convert", [&] { RTFToFormatString(FuzzBytes(data, size)); });
    return 0;
}
