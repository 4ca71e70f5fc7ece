// The connector over standard image lists.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/ImgList.h"
#include "ui/foundation/ELMImageListConnector.h"

// Puts a connector over one standard image list and one entry without a list, then checks that
// counts, sizes, colours and drawing come from the wrapped list. The change handler bumps a
// counter, which is reset before the list is cleared so that earlier changes do not count. The
// list is deleted last, because the checks on entry 0 read through it.
TEST(ELMImageListConnector, OperationsThroughTheWrappedLists) {
    TComponent owner(nullptr);
    auto* images = new TImageList(&owner);
    images->SetWidth(4);
    images->SetHeight(3);
    TBitmap strip(8, 3);
    strip.GetCanvas()->FillSolid(TRect{0, 0, 8, 3}, clRed);
    images->Add(&strip, nullptr);
    auto* connector = new TELMImageListConnector(&owner);
    int changes = 0;
    connector->SetOnChange([&](TObject*) { ++changes; });
    auto* entry = static_cast<TELMBorImageListItem*>(connector->GetImageLists()->Add());
    static_cast<TELMBorImageListItem*>(connector->GetImageLists()->Add())->SetName("empty");
    entry->SetImageList(images);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(ELMIsImageListConnector(connector));

    EXPECT_EQ(connector->Count(), 2);
    EXPECT_EQ(connector->GetImageCount(0), 2);
    EXPECT_EQ(connector->GetImageCount(1), 0);
    // An entry without a list counts 0 images; an index past the last entry gives -1.
    EXPECT_EQ(connector->GetImageCount(2), -1);
    EXPECT_TRUE(connector->IsValidImage(0, 1));
    EXPECT_FALSE(connector->IsValidImage(1, 0));
    EXPECT_EQ(connector->GetDimension(0, 1), 3);
    TRect r;
    connector->GetImageRect(0, 1, r);
    EXPECT_EQ(r, (TRect{0, 0, 4, 3}));
    EXPECT_EQ(connector->GetPixelColor(0, TPoint{0, 0}, 0), clWhite);
    EXPECT_EQ(connector->GetListCanvas(0), nullptr);
    EXPECT_EQ(connector->GetImageLists()->GetItem(1)->GetDisplayName(), "empty");

    TBitmap canvas(6, 6);
    connector->DrawImage(canvas.GetCanvas(), 1, 1, 0, 1);
    EXPECT_EQ(canvas.PixelAt(1, 1), 0xFF0000u);
    // Image 1 is 4 pixels wide and drawn at x = 1, so it covers columns 1 to 4.
    EXPECT_EQ(canvas.PixelAt(5, 1), 0xFFFFFFu);
    TRect drawn;
    connector->DrawImageRect(canvas.GetCanvas(), TRect{0, 4, 4, 6}, 0, 0, 0, drawn);
    EXPECT_FALSE(drawn.Width() == 0);

    changes = 0;
    images->Clear();
    EXPECT_GE(changes, 1) << "the wrapped list's change is the connector's";
    delete images;
    // The entry has to drop its pointer when the list goes first, or the next count would read
    // freed memory.
    EXPECT_EQ(entry->GetImageList(), nullptr);
    EXPECT_EQ(connector->GetImageCount(0), 0);
}
