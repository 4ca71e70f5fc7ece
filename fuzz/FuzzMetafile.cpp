// Metafiles (EMF, EMF+, placeable WMF): recognised and drawn onto a small bitmap. Nothing raises: bytes that
// form no metafile are kept as they are, have no size and draw the crossed box. A font the SVG renderer's text
// layout cannot make (the font rasteriser refused its size) is a finding where it happens: the font library
// loses memory each time, which the leak checker would blame on a later input.
#include <cstring>
#include <vector>

#include <glib.h>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/Metafile.h"

namespace {
GLogWriterOutput FailOnRefusedFont(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0 &&
            std::strstr(static_cast<const char*>(fields[i].value), "failed to create cairo scaled font") != nullptr)
            FuzzFinding("metafile: draw", "refused font", static_cast<const char*>(fields[i].value));
    return g_log_writer_default(level, fields, count, data);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool watching = [] {
        g_log_set_writer_func(FailOnRefusedFont, nullptr, nullptr);
        return true;
    }();
    (void)watching;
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
