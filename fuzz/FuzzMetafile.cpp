// Metafiles (EMF, EMF+, placeable WMF): recognised and drawn onto a small bitmap. Nothing raises: bytes that
// form no metafile are kept as they are, have no size and draw the crossed box.
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/Metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    TMetafile metafile;
    FuzzStep<>("metafile: load", [&] { metafile.LoadFromBytes(bytes); });
    FuzzCheck(metafile.SaveToBytes() == bytes, "metafile: load", "the bytes changed");
    FuzzCheck((metafile.GetFormat() == mfNone) == (metafile.GetWidth() == 0 || metafile.GetHeight() == 0),
              "metafile: load", "a recognised metafile has no size, or an unrecognised one has one");
    TBitmap target(48, 32);
    FuzzStep<>("metafile: draw", [&] { target.GetCanvas()->StretchDraw(TRect{2, 2, 46, 30}, &metafile); });
    return 0;
}
