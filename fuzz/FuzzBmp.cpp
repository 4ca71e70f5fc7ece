// BMP images: decoded; what decodes is encoded again in its format and decodes to the same pixels. Damage is
// refused with EInvalidGraphic.
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/BmpFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    TDecodedBmp image;
    if (!FuzzStep<EInvalidGraphic>("bmp: decode", [&] { image = DecodeBmp(bytes); })) return 0;
    FuzzCheck(image.Pixels.size() == size_t(image.Width) * size_t(image.Height), "bmp: decode",
              "the pixel count differs from width x height");
    if (image.Format != pf24bit && image.Format != pf32bit) return 0;
    TDecodedBmp again;
    FuzzStep<>("bmp: encode and decode again",
               [&] { again = DecodeBmp(EncodeBmp(image.Width, image.Height, image.Pixels, image.Format)); });
    FuzzCheck(again.Width == image.Width && again.Height == image.Height, "bmp: decode again", "the size changed");
    for (size_t i = 0; i < image.Pixels.size(); ++i)
        FuzzCheck((again.Pixels[i] & 0xFFFFFF) == (image.Pixels[i] & 0xFFFFFF), "bmp: decode again", "a pixel changed");
    return 0;
}
