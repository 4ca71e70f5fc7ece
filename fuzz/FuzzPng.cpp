// PNG images: decoded, from bytes and from a stream that holds the bytes followed by others; what decodes
// is written as PNG again and decodes to the same pixels. Damage is refused with EInvalidGraphic.
#include <cstring>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    stream.WriteBuffer("tail", 4);
    stream.SetPosition(0);
    // A stream reader learns where an image ends from its chunks only, so it may read on into the bytes after it.
    TBitmap fromStream;
    FuzzStep<EInvalidGraphic>("png: read from a stream", [&] { fromStream.LoadFromStream(stream); });

    TBitmap image;
    if (!FuzzStep<EInvalidGraphic>("png: decode", [&] { image.LoadFromPNGBytes(bytes); })) return 0;
    FuzzCheck(image.GetWidth() > 0 && image.GetHeight() > 0, "png: decode", "a decoded image has no size");
    TBitmap again;
    FuzzStep<>("png: write and decode again", [&] { again.LoadFromPNGBytes(image.SaveToPNGBytes()); });
    FuzzCheck(again.GetWidth() == image.GetWidth() && again.GetHeight() == image.GetHeight(), "png: decode again",
              "the size changed");
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            FuzzCheck((image.ScanLine(y)[x] & 0xFFFFFF) == (again.ScanLine(y)[x] & 0xFFFFFF), "png: decode again",
                      "a pixel changed");
    return 0;
}
