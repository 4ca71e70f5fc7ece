// The UI library's containers and the stored forms beside them, each reading the whole input: the container stream
// of each list kind (indexed and not), one item record of each kind, the buffer stream, a wave image, and the
// stored properties of a wave, an image strip, a face controller and a button face controller. Damage is refused
// with the readers' own errors only, and a refused input leaves the object as it was.
#include <memory>

#include "fuzz/FuzzContract.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMBitmapList.h"
#include "ui/foundation/ELMBuffer.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMFaceController.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMStringList.h"
#include "ui/foundation/ELMWave.h"
#include "ui/foundation/ELMWaveList.h"

namespace {

std::unique_ptr<TMemoryStream> Source(const uint8_t* data, size_t size) {
    auto stream = std::make_unique<TMemoryStream>();
    if (size > 0) stream->WriteBuffer(data, int64_t(size));
    stream->SetPosition(0);
    return stream;
}

template <class TList>
void ReadContainer(const char* what, const uint8_t* data, size_t size) {
    for (const bool indexed : {false, true}) {
        TList list(nullptr);
        list.Add();
        if (!FuzzStepReadable<EReadError, EInvalidGraphic, EInvalidGraphicOperation, EInvalidWave, EErrorCheckingWave>(
                what, [&] { list.LoadFromStream(*Source(data, size), indexed); }))
            FuzzCheck(list.Count() == 1, what, "a refused stream changed the container");
        TMemoryStream out;
        FuzzStep<>(what, [&] { list.SaveToStream(out, indexed); });
    }
}

// The input as a stored property list of Object.
template <class T>
void ReadProperties(const char* what, T& Object, const uint8_t* data, size_t size) {
    FuzzStepReadable<EReadError, EConvertError, EInvalidGraphic, EInvalidGraphicOperation, EInvalidWave,
                     EErrorCheckingWave>(what, [&] {
        auto stream = Source(data, size);
        TReader reader(*stream);
        reader.ReadProperties(&Object);
        Object.Loaded();
    });
}

template <class TItem>
void ReadItem(const char* what, const uint8_t* data, size_t size) {
    TItem item(nullptr);
    item.SetDescription("kept");
    if (!FuzzStepReadable<EReadError, EInvalidGraphic, EInvalidGraphicOperation, EInvalidWave, EErrorCheckingWave>(
            what, [&] { item.LoadFromStream(*Source(data, size)); }))
        FuzzCheck(item.GetDescription() == "kept", what, "a refused record changed the item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadContainer<TELMImageList>("elmcontainer: image list", data, size);
    ReadContainer<TELMBitmapList>("elmcontainer: bitmap list", data, size);
    ReadContainer<TELMStringList>("elmcontainer: string list", data, size);
    ReadContainer<TELMWaveList>("elmcontainer: wave list", data, size);
    ReadItem<TELMImageListItem>("elmcontainer: image list item", data, size);
    ReadItem<TELMBitmapListItem>("elmcontainer: bitmap list item", data, size);
    ReadItem<TELMStringListItem>("elmcontainer: string list item", data, size);
    ReadItem<TELMWaveListItem>("elmcontainer: wave list item", data, size);

    TELMDynLIFOBuffer buffer;
    buffer.SetMaxCount(4);
    if (!FuzzStepReadable<EReadError>("elmcontainer: buffer", [&] { buffer.ReadFromStream(*Source(data, size)); }))
        FuzzCheck(buffer.IsEmpty(), "elmcontainer: buffer", "a refused stream changed the buffer");

    TELMWave wave;
    FuzzStepReadable<EInvalidWave, EErrorCheckingWave>("elmcontainer: wave",
                                                       [&] { wave.LoadFromStream(*Source(data, size)); });
    FuzzStepReadable<EReadError, EInvalidWave, EErrorCheckingWave>("elmcontainer: wave property", [&] {
        auto stream = Source(data, size);
        TReader reader(*stream);
        reader.ReadProperties(&wave);
    });

    TELMImageListItem strip(nullptr);
    ReadProperties("elmcontainer: image strip properties", strip, data, size);
    TELMFaceController faces(nullptr);
    ReadProperties("elmcontainer: face controller", faces, data, size);
    TELMMMButtonFaceController buttonFaces(nullptr);
    ReadProperties("elmcontainer: button face controller", buttonFaces, data, size);
    return 0;
}
