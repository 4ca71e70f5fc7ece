// The UI library's stored forms, each reading the whole input: a compressed block, a block-compressed stream, plain
// and compressed object records (their bytes read back as the library's scalars, and as a bitmap), and the
// settings store's printable and keyed string decoding, and the stored settings of the fill and bevel objects
// (a gradient's colour stops among them), and the stored face tables of multimedia buttons. Damage is refused with the library's own errors only.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/ELMIniCtrl.h"
#include "ui/foundation/ELMProcs.h"
#include "ui/foundation/ELMStream.h"
#include "ui/foundation/ELMSysInfo.h"

namespace {

// A record's bytes read as a run of scalars until it ends.
void LoadScalars(TStream& record) {
    while (record.GetPosition() < record.GetSize()) {
        ELMReadShortString(record);
        ELMReadBool(record);
        ELMReadInteger(record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= ELMMaxBlockInput + 1) {
        std::vector<uint8_t> out(ELMMaxBlockInput + 1);
        uint32_t length = 0;
        if (FuzzStep<ELMECompressError>("elmstream: block", [&] {
                length = ELMLZRWDecompress(data, out.data(), uint32_t(size), uint32_t(out.size()));
            }))
            FuzzCheck(length <= out.size(), "elmstream: block", "the output overran its room");
    }
    if (size <= ELMMaxBlockInput) {
        // The compressor's block expands to its input.
        std::vector<uint8_t> packed(size + ELMCompressSlack), back(size + 1);
        const uint32_t packedSize = ELMLZRWCompress(data, packed.data(), uint32_t(size));
        uint32_t length = 0;
        FuzzStep<>("elmstream: block round trip",
                   [&] { length = ELMLZRWDecompress(packed.data(), back.data(), packedSize, uint32_t(back.size())); });
        FuzzCheck(length == size && std::equal(data, data + size, back.begin()), "elmstream: block round trip",
                  "the block does not expand to the compressor's input");
    }
    const auto source = [&] {
        auto stream = std::make_unique<TMemoryStream>();
        if (size > 0) stream->WriteBuffer(data, int64_t(size));
        stream->SetPosition(0);
        return stream;
    };
    FuzzStep<ELMECompressError>("elmstream: stream", [&] {
        TMemoryStream out;
        ELMDecompressStream(*source(), out);
    });
    for (const bool compressed : {false, true}) {
        FuzzStep<ELMECompressError>("elmstream: object", [&] { ELMReadObject(*source(), LoadScalars, compressed); });
        FuzzStep<ELMECompressError, EInvalidGraphic>("elmstream: bitmap", [&] {
            TBitmap bitmap;
            ELMReadBitmap(*source(), bitmap, compressed);
        });
    }
    FuzzStep<EReadError>("elmstream: fill settings", [&] {
        auto stream = source();
        TReader reader(*stream);
        TELMFillObject fill;
        reader.ReadProperties(&fill);
        const TELMGradient* gradient = fill.GetGradient();
        FuzzCheck(gradient->GetColorCount() >= 2 && gradient->GetColorCount() <= 236, "elmstream: fill settings",
                  "the colour count left its range");
        FuzzCheck(gradient->GetColorTable().size() <= 236, "elmstream: fill settings",
                  "the colour table is longer than the colour count allows");
    });
    FuzzStep<EReadError>("elmstream: bevel settings", [&] {
        auto stream = source();
        TReader reader(*stream);
        TELMBevel bevel;
        reader.ReadProperties(&bevel);
        FuzzCheck(bevel.GetBevelExtent() >= 0 && bevel.GetBevelMaxExtent() >= bevel.GetBevelExtent(),
                  "elmstream: bevel settings", "the extents do not fit the settings");
    });
    FuzzStep<EReadError>("elmstream: button face table", [&] {
        auto stream = source();
        TELMButtonFace face;
        ELMReadButtonFaceIndices(*stream, face);
        stream->SetPosition(0);
        ELMReadOldButtonFaceIndices(*stream, face);
    });
    const AnsiString text = FuzzBytes(data, size);
    FuzzStep<>("elmstream: printable", [&] {
        AnsiString bytes;
        if (ELMFromPrintable(text, bytes))
            FuzzCheck(ELMFromPrintable(ELMToPrintable(bytes), bytes), "elmstream: printable",
                      "the printable form of decoded bytes does not decode");
        TELMIniCtrl ini(nullptr);
        for (const TELMIniCryptMode mode : {icmKey, icmTextKey, icmCustom}) {
            ini.SetCryptMode(mode);
            ini.DecodeString(text);
        }
    });
    return 0;
}
