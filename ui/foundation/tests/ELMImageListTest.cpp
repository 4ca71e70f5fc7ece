// Image lists and bitmap lists: strips, queries, storage and loading on demand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "testing/TempFolder.h"
#include "ui/foundation/ELMBitmapList.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMStream.h"

namespace {

// W x H, each pixel coloured by its cell: cell i of width Cell has red i * 40 + 10.
std::unique_ptr<TBitmap> Cells(int32_t W, int32_t H, int32_t Cell) {
    auto bitmap = std::make_unique<TBitmap>(W, H);
    TBitmap& b = *bitmap;
    // Row y goes into blue and green stays 0, so pixel (5, 2) with Cell 4 is 0xFF320002: cell 1,
    // red 50. Red has to fit in 8 bits, which holds up to cell 6 (250); cell 7 would give 290 and
    // spill into the alpha bits.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.ScanLine(y)[x] = 0xFF000000u | uint32_t((x / Cell) * 40 + 10) << 16 | uint32_t(y);
    b.Modified();
    return bitmap;
}

uint32_t RedOf(const TBitmap& b, int32_t x, int32_t y) { return b.PixelAt(x, y) >> 16; }

std::vector<uint8_t> ImageListBytes(TMemoryStream& s) {
    const auto* p = static_cast<const uint8_t*>(s.GetMemory());
    return std::vector<uint8_t>(p, p + s.GetSize());
}

}  // namespace

// Five images need two growth steps of 4, so the strip in memory is 8 x 16 = 128 wide. The stored
// strip and mask hold just the 5 x 16 = 80 used pixels; the spare room is not written.
TEST(ELMImageList, MaskedListOfFiveWritesAnEightyPixelStripAndMask) {
    TELMImageList list(nullptr);
    TELMImageListItem* item = list.AddList(16, 16, true);
    auto images = Cells(80, 16, 16);
    TBitmap mask(80, 16);
    EXPECT_EQ(item->Add(images.get(), &mask), 0);
    EXPECT_EQ(item->GetCount(), 5);
    EXPECT_EQ(item->GetBitmap()->GetWidth(), 128) << "grown by AllocBy 4 images twice";
    TMemoryStream s;
    item->SaveToStream(s);
    s.SetPosition(0);
    // flags, 3 sizes and Masked, the count, then the strip and mask records.
    uint8_t flags = 0;
    s.ReadBuffer(&flags, 1);
    EXPECT_EQ(flags, ELMItemHasData);
    EXPECT_EQ(ELMReadInteger(s), 16);
    EXPECT_EQ(ELMReadInteger(s), 16);
    EXPECT_EQ(ELMReadInteger(s), 4);
    EXPECT_TRUE(ELMReadBool(s));
    EXPECT_EQ(ELMReadInteger(s), 5);
    TBitmap strip, stripMask;
    ELMReadBitmap(s, strip, false);
    ELMReadBitmap(s, stripMask, false);
    EXPECT_EQ(strip.GetWidth(), 80);
    EXPECT_EQ(stripMask.GetWidth(), 80);
    EXPECT_EQ(stripMask.GetHeight(), 16);
    // Nothing may follow the mask record, or a reader of the next item would start in the wrong
    // place.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST(ELMImageList, ItemRoundTripKeepsImagesFormatAndMask) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        TELMImageList list(nullptr);
        // Set before AddList, so that the new item starts with this format and the copy can show
        // that it was stored.
        list.SetDefaultPixelFormat(spf8bit);
        TELMImageListItem* item = list.AddList(8, 4, true);
        item->SetCompressed(compressed);
        auto images = Cells(24, 4, 8);
        TBitmap mask(24, 4);
        mask.GetCanvas()->GetBrush()->SetColor(clBlack);
        // Image 1 gets a black mask over columns 8 to 15, while the others keep the white of a new
        // bitmap. Pixel 9 later tests the black part and pixel 1 the white one.
        mask.GetCanvas()->FillRect(TRect{8, 0, 16, 4});
        item->Add(images.get(), &mask);
        list.Add();  // an empty strip: count 0, no bitmaps
        TMemoryStream s;
        list.SaveToStream(s, true);
        s.SetPosition(0);
        TELMImageList back(nullptr);
        back.LoadFromStream(s, true);
        ASSERT_EQ(back.Count(), 2);
        TELMImageListItem* copy = back.GetItem(0);
        EXPECT_EQ(copy->GetPixelFormat(), spf8bit);
        EXPECT_EQ(copy->GetCount(), 3);
        EXPECT_EQ(copy->GetWidth(), 8);
        EXPECT_TRUE(copy->GetMasked());
        EXPECT_EQ(copy->ImageOffset(2), 16);
        EXPECT_EQ(copy->GetMaskBitmap()->PixelAt(9, 1), 0u) << "the mask's black part survives";
        EXPECT_EQ(copy->GetMaskBitmap()->PixelAt(1, 1), 0xFFFFFFu);
        EXPECT_EQ(back.GetImageCount(1), 0);
        EXPECT_EQ(back.GetItem(1)->GetBitmap()->GetWidth(), 0);
    }
}

TEST(ELMImageList, WrongSizeAndTooManyImagesRaiseAndLeaveTheItem) {
    TELMImageList list(nullptr);
    TELMImageListItem* item = list.AddList(16, 16, false);
    // One is a row short and the other's width is no multiple of 16; both must be refused before
    // anything is added.
    TBitmap wrongHeight(16, 15), wrongWidth(20, 16);
    EXPECT_THROW(item->Add(&wrongHeight), EInvalidGraphicOperation);
    EXPECT_THROW(item->Add(&wrongWidth), EInvalidGraphicOperation);
    EXPECT_EQ(item->GetCount(), 0);

    item->SetWidth(1000);
    item->SetHeight(1);
    item->SetAllocBy(5);
    // Growth goes in steps of 5 images, or 5000 pixels. Image 31 would take the strip from 30000
    // to 35000, so that step is cut to ELMMaxStripWidth, which has room for 32 images but not for
    // a 33rd.
    for (int i = 0; i < 32; ++i) item->Add();
    EXPECT_EQ(item->GetBitmap()->GetWidth(), ELMMaxStripWidth) << "the last step stops at the widest strip";
    try {
        item->Add();
        FAIL() << "a strip grew beyond its widest";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.GetMessage(), "Too many images");
    }
    EXPECT_EQ(item->GetCount(), 32);
}

TEST(ELMImageList, QueriesOnAllThreeOutcomes) {
    TELMImageList list(nullptr);
    TELMImageListItem* item = list.AddList(4, 3, false);
    auto images = Cells(8, 3, 4);
    item->Add(images.get());
    TRect r;
    list.GetImageRect(0, 1, r);
    EXPECT_EQ(r, (TRect{4, 0, 8, 3}));
    EXPECT_EQ(list.GetDimension(0, 0), 4);
    EXPECT_EQ(list.GetDimension(0, 1), 3);
    EXPECT_EQ(list.GetImageCount(0), 2);
    // A list index out of range gives -1, which keeps it apart from an existing list with 0
    // images.
    EXPECT_EQ(list.GetImageCount(1), -1);
    EXPECT_TRUE(list.IsValidImage(0, 1));
    EXPECT_FALSE(list.IsValidImage(0, 2));
    EXPECT_FALSE(list.IsValidImage(1, 0));
    EXPECT_FALSE(list.GetMasked(0));
    EXPECT_NE(list.GetListCanvas(0), nullptr);
    EXPECT_EQ(list.GetListCanvas(3), nullptr);
    // Bottom-left pixel of image 1: red 50, green 0, blue = y = 2.
    EXPECT_EQ(list.GetTransparentColor(0, 1), TColor(0x020032));
    // The point is relative to the image: (1, 1) in image 1 is strip column 5, so red is 50 (0x32)
    // and blue is y = 1. TColor keeps red in the low byte.
    EXPECT_EQ(list.GetPixelColor(0, TPoint{1, 1}, 1), TColor(0x010032));
    EXPECT_EQ(list.GetTransparentColor(5, 0), clWhite);
    EXPECT_EQ(list.GetPixelColor(5, TPoint{0, 0}, 0), clWhite);
    TBitmap target;
    list.GetImage(0, 1, &target);
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_EQ(RedOf(target, 0, 0), 50u);
    list.GetImage(0, 1, nullptr);

    item->Delete(0);
    EXPECT_EQ(item->GetCount(), 1);
    EXPECT_EQ(RedOf(*item->GetBitmap(), 0, 0), 50u) << "the images after a deleted one move left";
    // Cells one pixel wide give each column its own red; column 3 has 3 * 40 + 10 = 130.
    auto other = Cells(4, 3, 1);
    item->ReplaceImage(0, other.get(), nullptr);
    EXPECT_EQ(RedOf(*item->GetBitmap(), 3, 0), 130u);
    item->SetWidth(2);
    EXPECT_EQ(item->GetCount(), 0) << "a new size empties the strip";
}

TEST(ELMImageList, DamagedRecordsRaiseAndLeaveTheItem) {
    TELMImageList list(nullptr);
    TELMImageListItem* item = list.AddList(8, 4, true);
    auto images = Cells(16, 4, 8);
    item->Add(images.get(), nullptr);
    TMemoryStream good;
    item->SaveToStream(good);
    const auto bytes = ImageListBytes(good);
    // Each call patches a fresh copy of the good record, so a case holds a single damage.
    auto withInt = [&](size_t at, int32_t v) {
        auto b = bytes;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct TCase {
        const char* name;
        std::vector<uint8_t> data;
    };
    // Offsets: flags 0, Height 1, Width 5, AllocBy 9, Masked 13, count 14, strip record 18.
    const TCase cases[] = {
        {"height 0", withInt(1, 0)},
        {"negative width", withInt(5, -8)},
        {"AllocBy 0", withInt(9, 0)},
        {"negative count", withInt(14, -1)},
        {"count beyond the widest strip", withInt(14, 4096)},
        {"count beyond the strip read", withInt(14, 3)},
        {"strip of another height", withInt(1, 5)},
        {"mask cut off", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, filled with one 16 x 16 image. The record has width 8 and
        // two images, so a load that changed the item before failing would show in the width or
        // the count.
        TELMImageListItem target(nullptr);
        auto one = Cells(16, 16, 16);
        target.Add(one.get());
        target.SetDescription("kept");
        TMemoryStream s;
        s.WriteBuffer(c.data.data(), int32_t(c.data.size()));
        s.SetPosition(0);
        EXPECT_THROW(target.LoadFromStream(s), EReadError);
        EXPECT_EQ(target.GetDescription(), "kept");
        EXPECT_EQ(target.GetCount(), 1);
        EXPECT_EQ(target.GetWidth(), 16);
    }
}

TEST(ELMImageList, BitmapPropertyRoundTrip) {
    TELMImageListItem item(nullptr);
    item.SetWidth(4);
    item.SetHeight(2);
    auto images = Cells(12, 2, 4);
    item.Add(images.get());
    TMemoryStream s;
    {
        // The writer has its own block so that it is destroyed, and has written everything out,
        // before the stream is rewound.
        TWriter writer(s);
        writer.WriteProperties(&item);
    }
    s.SetPosition(0);
    TELMImageListItem back(nullptr);
    // Marks the item as loading while its properties arrive one by one; Loaded ends that state and
    // has to come after the last of them.
    back.SetLoading(true);
    TReader reader(s);
    reader.ReadProperties(&back);
    back.Loaded();
    EXPECT_EQ(back.GetWidth(), 4);
    EXPECT_EQ(back.GetCount(), 3);
    // Column 9 lies in cell 2 (9 / 4), whose red is 2 * 40 + 10 = 90.
    EXPECT_EQ(RedOf(*back.GetBitmap(), 9, 1), 90u);
}

TEST(ELMBitmapList, ItemsRoundTripAndQueries) {
    TELMBitmapList list(nullptr);
    list.SetDefaultPixelFormat(spf4bit);
    auto* item = static_cast<TELMBitmapListItem*>(list.Add());
    auto picture = Cells(6, 5, 3);
    item->SetBitmap(picture.get());
    item->SetIdent(9);
    list.Add();
    TMemoryStream s;
    list.SaveToStream(s, false);
    s.SetPosition(0);
    TELMBitmapList back(nullptr);
    back.LoadFromStream(s, false);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(0)->GetPixelFormat(), spf4bit);
    EXPECT_EQ(back.GetItem(0)->GetIdent(), 9);
    EXPECT_EQ(back.GetImageCount(0), 1);
    EXPECT_EQ(back.GetImageCount(1), 0);
    EXPECT_EQ(back.GetImageCount(2), -1);
    EXPECT_TRUE(back.IsValidImage(0, 7)) << "the image index is not used";
    EXPECT_FALSE(back.IsValidImage(1, 0));
    EXPECT_EQ(back.GetDimension(0, 0), 6);
    TRect r;
    back.GetImageRect(0, 3, r);
    EXPECT_EQ(r, (TRect{0, 0, 6, 5}));
    EXPECT_EQ(back.GetTransparentColor(4, 0), clWhite);
}

TEST(ELMBitmapList, LoadsOnDemandFromOneFilePerItemAndFromAContainerFile) {
    TTempFolder folder;
    auto picture = Cells(7, 3, 7);
    picture->SaveToFile(folder.File("ICO12.bmp"));

    TELMBitmapList list(nullptr);
    list.SetStorageMode(4);
    list.SetPathPrefix(ppFixed);
    list.SetFileName(folder.File("ICONS.LST"));
    auto* item = static_cast<TELMBitmapListItem*>(list.Add());
    item->SetIdent(12);
    // GetStoredBitmap shows what the item already holds, while GetBitmap loads on demand, so this
    // check has to come first. ICONS.LST with Ident 12 leads to ICO12.bmp in the same folder.
    EXPECT_TRUE(item->GetStoredBitmap()->Empty());
    EXPECT_EQ(item->GetBitmap()->GetWidth(), 7);
    EXPECT_EQ(list.GetImageCount(0), 1);

    // A container file of bitmaps: item 1 by its Ident.
    TELMBitmapList source(nullptr);
    // An empty item comes first, so the picture sits at index 1 and a load that ignored Ident 1
    // would not find it.
    source.Add();
    static_cast<TELMBitmapListItem*>(source.Add())->SetBitmap(picture.get());
    TMemoryStream file;
    // The container file opens with a length byte of 8 and the 8 signature bytes for this kind of
    // list; the items follow.
    const uint8_t len = 8;
    file.WriteBuffer(&len, 1);
    file.WriteBuffer(ELMContainerSignatures[ELMBitmapListKind], 8);
    source.SaveToStream(file, true);
    file.SaveToFile(folder.File("pics.bml"));
    TELMBitmapList fromFile(nullptr);
    fromFile.SetStorageMode(1);
    fromFile.SetPathPrefix(ppFixed);
    fromFile.SetFileName(folder.File("pics.bml"));
    auto* lazy = static_cast<TELMBitmapListItem*>(fromFile.Add());
    lazy->SetIdent(1);
    EXPECT_EQ(lazy->GetBitmap()->GetHeight(), 3);
}
