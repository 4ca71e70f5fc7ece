// Answers and requests of the data-connection protocol (report/model/VrDataComm.h) as a peer sends them. The first
// byte picks the reader (hello record, column records, row answer, filter items, sort names); the rest is a main
// buffer, header included. Damage is refused with EVeroPrinter.
#include <vector>

#include "fuzz/FuzzContract.h"
#include "report/model/VrDataComm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> buffer(data + 1, data + size);
    const int reader = data[0] % 5;
    FuzzStepReadable<EVeroPrinter>("dataanswer", [&] {
        const TVeroHeader header = ReadVeroHeader(buffer.data(), buffer.size());
        TVeroWire wire(buffer.data(), buffer.size());
        if (header.Alternate == 0) wire.SetLimit(static_cast<size_t>(header.Length));
        switch (reader) {
            case 0: (void)ReadVeroHello(wire); break;
            case 1: (void)ReadVeroColumns(wire); break;
            case 2: {
                const uint8_t* row = nullptr;
                size_t length = 0;
                if (ReadVeroRowAnswer(wire, row, length))
                    FuzzCheck(row >= buffer.data() && row + length <= buffer.data() + buffer.size(), "dataanswer",
                              "a row reaches past the buffer");
                break;
            }
            case 3: {
                TVeroFilterItem item;
                while (ReadVeroFilterItem(wire, item)) {
                }
                break;
            }
            default:
                while (!wire.AtLimit()) (void)wire.ReadString();
                break;
        }
    });
    return 0;
}
