// Multimedia buttons: faces from an image list per state, the pixel hit test, fall-back faces
// and automatic sizing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMMMButton.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Drives a multimedia button with injected mouse input and samples the pixels that land on its
// form. The fixture puts a 20 x 20 button on a green form, so a sampled colour tells its source:
// red or blue comes from a face, green is the form showing through. Sampling flushes pending
// painting before the window is captured.
constexpr TColor kRed = TColor(RGB(200, 0, 0)), kBlue = TColor(RGB(0, 0, 200)), kGreen = TColor(RGB(0, 160, 0));

class ELMMMButtonTest : public ELMTest {
protected:
    ELMMMButtonTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 300, 200);
        Form->SetColor(kGreen);
        Form->Show();
        Faces = new TELMImageList(Form);
        // Two 20 x 20 faces whose left half is white (the see-through colour): red, then blue.
        TELMImageListItem* item = Faces->AddList(20, 20, false);
        TBitmap strip(40, 20);
        strip.GetCanvas()->FillSolid(TRect{0, 0, 40, 20}, clWhite);
        // Face 0 takes strip columns 0 to 19 and face 1 columns 20 to 39, so red fills columns 10
        // to 19 of face 0 and blue the same columns of face 1. In either face x = 15 hits colour
        // and x = 5 hits white.
        strip.GetCanvas()->FillSolid(TRect{10, 0, 20, 20}, kRed);
        strip.GetCanvas()->FillSolid(TRect{30, 0, 40, 20}, kBlue);
        item->Add(&strip);
        Button = new TELMMMButton(Form);
        Button->SetParent(Form);
        Button->SetBounds(10, 10, 20, 20);
        Button->SetOnClick([this](TObject*) { ++Clicks; });
        Application->ProcessMessages();
    }
    // Faces: entry i shows image Images[i]; 99 is no image.
    void SetFaces(std::initializer_list<uint16_t> images) {
        int i = 0;
        for (uint16_t image : images) Button->GetButtonFace().Entries[size_t(i++)] = {image, 0};
        Button->SetButtonFaceImageList(Faces);
        // Asks for the repaint explicitly, as a second call hands over the same list and changes
        // only the entries.
        Button->Invalidate();
        UpdateAllWindows();
    }
    TColor Pixel(int32_t x, int32_t y) {
        UpdateAllWindows();
        TBitmap image;
        // EXPECT, because a fatal GoogleTest assertion cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(CaptureWindowImage(Form->GetHandle(), image));
        const TPoint p = Button->ClientToScreen(TPoint{x, y});
        return image.GetCanvas()->GetPixel(p.X - Form->GetLeft(), p.Y - Form->GetTop());
    }
    void ClickAt(int32_t x, int32_t y) {
        const TPoint p = Button->ClientToScreen(TPoint{x, y});
        InjectMouseMove(p);
        InjectClick(p);
        Application->ProcessMessages();
    }

    TForm* Form;
    TELMImageList* Faces;
    TELMMMButton* Button;
    int Clicks = 0;
};

TEST_F(ELMMMButtonTest, OnlyTheVisiblePixelsOfTheFaceReact) {
    EXPECT_FALSE(Button->HitTest(15, 5));  // no faces: nothing is inside
    SetFaces({0, 99, 99, 99, 99, 99, 99, 99, 99});
    EXPECT_EQ(Button->GetFaceRect(), (TRect{0, 0, 20, 20}));
    EXPECT_EQ(Pixel(15, 5), kRed);
    EXPECT_EQ(Pixel(5, 5), kGreen);  // see-through
    EXPECT_FALSE(Button->HitTest(5, 5));
    EXPECT_TRUE(Button->HitTest(15, 5));
    SetFaces({0, 99, 99, 99, 1, 99, 99, 99, 99});
    ClickAt(5, 10);
    EXPECT_EQ(Clicks, 0);
    ClickAt(15, 10);
    EXPECT_EQ(Clicks, 1);
}

TEST_F(ELMMMButtonTest, LatchedDownShowsThePushedFaceAndReleases) {
    SetFaces({0, 99, 99, 99, 1, 99, 99, 99, 99});
    Button->SetGroupIndex(1);
    // Lets the second click release the only button of the group.
    Button->SetAllowAllUp(true);
    ClickAt(15, 10);
    EXPECT_TRUE(Button->GetPressed());
    EXPECT_EQ(Button->GetState(), gbsDown);
    EXPECT_EQ(Pixel(15, 5), kBlue);  // the down face falls back to the pushed one
    ClickAt(15, 10);
    EXPECT_FALSE(Button->GetPressed());
    EXPECT_EQ(Clicks, 2);
    EXPECT_EQ(Pixel(15, 5), kRed);
}

TEST_F(ELMMMButtonTest, WithoutAnUpFaceNothingIsPainted) {
    // Entry 0 is the up face, entry 4 the pushed one.
    SetFaces({99, 99, 99, 99, 1, 99, 99, 99, 99});
    EXPECT_EQ(Pixel(15, 5), kGreen);
    EXPECT_EQ(Button->GetFaceRect().Width(), 0);
}

TEST_F(ELMMMButtonTest, AutosizeTakesTheFaceSizeThenPaints) {
    TELMImageListItem* big = Faces->AddList(30, 24, false);
    TBitmap face(30, 24);
    face.GetCanvas()->FillSolid(TRect{0, 0, 30, 24}, clWhite);
    face.GetCanvas()->FillSolid(TRect{0, 0, 30, 20}, kRed);
    big->Add(&face);
    Button->SetButtonFaceStyle(sbAutosize);
    // The second number picks the list: 1 is the 30 x 24 one added above, 0 the fixture's strip.
    Button->GetButtonFace().Entries[0] = {0, 1};
    Button->SetButtonFaceImageList(Faces);
    Button->Invalidate();
    UpdateAllWindows();
    EXPECT_EQ(Button->GetBoundsRect(), Bounds(10, 10, 30, 24));
    // Column 28 lies outside the old 20 x 20 bounds, so red here needs both the growth and a
    // repaint; row 18 stays above the white rows 20 to 23.
    EXPECT_EQ(Pixel(28, 18), kRed);
}

}  // namespace
