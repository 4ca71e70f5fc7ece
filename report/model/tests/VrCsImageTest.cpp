/*
 * Checks how image controls get a picture from a file, a stored image or a data field, and what
 * they then print. Most tests place a control at (1, 2) with its default size, record its output
 * and compare the replayed drawing calls as text. A picture that cannot be used must give the
 * crossed box, while a null data field gives no output. Other tests reload a control into a second
 * project and compare the picture it carries. The fixture writes its sample files before each
 * test, and the data-field test changes the process's current folder and must put it back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Streams.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrFiler.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "testing/TempFolder.h"
#include "testing/gfx/MetafileBuilder.h"
#include "testing/report/VpTestSupport.h"
#include "testing/report/VrTestDataView.h"

namespace {
// The corners come from the position set in Add, (1, 2), plus the default size of 3 x 3 inches.
// Both diagonals follow the rectangle.
const char* const kCrossedBox[] = {"Rectangle 1.000 2.000 4.000 5.000", "MoveTo 1.000 2.000", "LineTo 4.000 5.000",
                                   "MoveTo 1.000 5.000", "LineTo 4.000 2.000"};

// Nothing is drawn into the bitmap, since the tests look only at its size and whether it loads.
std::vector<uint8_t> BitmapBytes(int width, int height) {
    TBitmap bitmap(width, height);
    bitmap.SetPixelFormat(pf24bit);
    return bitmap.SaveToBytes();
}

// Copies by range, so zero bytes inside the picture do not end the string.
AnsiString AsText(const std::vector<uint8_t>& bytes) { return AnsiString(bytes.begin(), bytes.end()); }

struct Images : ::testing::Test {
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    TTempFolder folder;

    void SetUp() override {
        RegisterVeroCsImageClasses();
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
        WriteFileBytes(folder.File("wide.bmp"), BitmapBytes(200, 100));
        // The two signature letters are right, but the file ends long before a full bitmap header.
        WriteFileBytes(folder.File("damaged.bmp"), {'B', 'M', 1, 2, 3});
    }
    template <class T = TVeroBitmap>
    T* Add() {
        auto* image = new T(page);
        image->SetParent(page);
        image->SetLeft(1);
        image->SetTop(2);
        return image;
    }
    // What the control prints on a page of its own.
    static std::vector<std::string> Printed(TVeroBaseImage* image) {
        // Each call has its own recorder and log, so cases do not see each other's output. An
        // empty result means that the control drew nothing.
        TRecorder recorder;
        recorder.Writer->Start();
        image->Print(recorder.Writer.get());
        recorder.Writer->Finish();
        TLogRender render;
        recorder.Stream.SetPosition(0);
        return recorder.Replay(render);
    }
    static std::vector<std::string> CrossedBox() { return {std::begin(kCrossedBox), std::end(kCrossedBox)}; }
};

// Bitmaps and metafiles alike; a metafile is drawn stretched into the rectangle (pixels of the
// replaying log, 72 to the inch).
TEST_F(Images, APictureIsFittedByItsMatchingRule) {
    WriteFileBytes(folder.File("square.bmp"), BitmapBytes(100, 100));
    const std::vector<TTestShape> red = {{TRect{0, 0, 200, 100}, clRed}};
    WriteFileBytes(folder.File("wide.emf"), TestEmf(200, 100, red));
    WriteFileBytes(folder.File("wide.wmf"), TestWmf(200, 100, red));
    // The control is 3 inches wide and high, and the wide pictures are 2:1. Matching the width
    // keeps 3 and gives a height of 1.5, so the bottom is 2 + 1.5 = 3.5. Matching the height gives
    // a width of 6, so the right edge is 1 + 6 = 7. In the metafile lines the same edges are times
    // 72, for example 3.5 * 72 = 252. The last number is the picture's width in pixels.
    const struct {
        TMatchSide Side;
        const char* File;
        const char* Printed;
        bool Metafile = false;
    } cases[] = {
        {msWidth, "wide.bmp", "PrintBitmapRect 1.000 2.000 4.000 3.500 200"},
        {msHeight, "wide.bmp", "PrintBitmapRect 1.000 2.000 7.000 5.000 200"},
        {msInside, "wide.bmp", "PrintBitmapRect 1.000 2.000 4.000 3.500 200"},
        {msBoth, "wide.bmp", "PrintBitmapRect 1.000 2.000 4.000 5.000 200"},
        {msInside, "square.bmp", "PrintBitmapRect 1.000 2.000 4.000 5.000 100"},  // same proportions
        {msWidth, "wide.emf", "StretchDraw 72 144 288 252 200", true},
        {msHeight, "wide.emf", "StretchDraw 72 144 504 360 200", true},
        {msBoth, "wide.wmf", "StretchDraw 72 144 288 360 200", true},
        {msInside, "wide.wmf", "StretchDraw 72 144 288 252 200", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Printed);
        // The cast gives both branches one type; pointers to two sibling classes could not stand
        // in the same conditional expression.
        TVeroBaseImage* image = c.Metafile ? static_cast<TVeroBaseImage*>(Add<TVeroMetaFile>()) : Add();
        image->SetMatchSide(c.Side);
        image->SetFileLink(folder.File(c.File));
        EXPECT_EQ(Printed(image), std::vector<std::string>{c.Printed});
        EXPECT_FALSE(image->HasImage());  // the loaded picture goes after printing
        delete image;
    }
}

TEST_F(Images, FileLinkIsStoredTrimmed) {
    auto* image = Add();
    // Only the blanks, tabs and line breaks around the name go; no file has to exist for the link
    // to be stored.
    image->SetFileLink(" \t pictures/logo.bmp \r\n");
    EXPECT_EQ(image->GetFileLink(), "pictures/logo.bmp");
    EXPECT_EQ(image->ImageName(), "Bitmap");
    EXPECT_EQ(image->ImageFilter(), "Bitmap Files (*.bmp)|*.bmp");
    EXPECT_EQ(Add<TVeroMetaFile>()->ImageFilter(), "MetaFile Files(*.emf;*.wmf)|*.emf;*.wmf");
}

// Files that give no picture print the grey crossed box over the bounds.
TEST_F(Images, NoPictureIsACrossedBox) {
    // Three ways to have no picture: a file that is not there, one that cannot be read, and no
    // link.
    for (const std::string& file : {folder.File("missing.bmp"), folder.File("damaged.bmp"), std::string()}) {
        SCOPED_TRACE(file);
        auto* image = Add();
        image->SetFileLink(file);
        EXPECT_EQ(Printed(image), CrossedBox());
        delete image;
    }
    // A bitmap or damaged metafile bytes are no metafile.
    std::vector<uint8_t> damaged = TestEmf(200, 100, {});
    // In an enhanced metafile the header's signature starts at byte 40, so this one change spoils
    // the file while its length stays right.
    damaged[40] = 'X';
    WriteFileBytes(folder.File("damaged.emf"), damaged);
    for (const char* file : {"wide.bmp", "damaged.emf"}) {
        SCOPED_TRACE(file);
        auto* meta = Add<TVeroMetaFile>();
        meta->SetFileLink(folder.File(file));
        EXPECT_EQ(Printed(meta), CrossedBox());
        delete meta;
    }
}

// Stored metafile bytes travel with the project as they are, also when they form no metafile.
TEST_F(Images, StoredMetafileBytesTravelAsTheyAre) {
    std::vector<uint8_t> damaged = TestWmf(200, 100, {});
    // One flipped bit is enough for HasImage to answer false after the reload, yet the bytes must
    // come back with that bit still flipped.
    damaged[20] ^= 1;
    const struct {
        std::vector<uint8_t> Bytes;
        bool Picture;
    } cases[] = {{TestWmf(200, 100, {{TRect{0, 0, 10, 10}, clRed}}), true}, {damaged, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Picture);
        auto* image = Add<TVeroMetaFile>();
        TMetafile stored;
        stored.LoadFromBytes(c.Bytes);
        image->SetImage(&stored);
        TVeroProjectManager other(nullptr);
        auto* read = dynamic_cast<TVeroMetaFile*>(ReloadComponent(image, other));
        // The original goes before the checks, so the reloaded control has to live on its own copy
        // of the bytes.
        delete image;
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetImage()->SaveToBytes(), c.Bytes);
        EXPECT_EQ(read->HasImage(), c.Picture);
    }
}

// A picture kind whose pictures count as present with no pixels at all.
struct TZeroSizeImage : TVeroBitmap {
    using TVeroBitmap::TVeroBitmap;
    // Answers true as soon as a graphic exists, whatever its size, so printing cannot fall back to
    // the box on this answer alone.
    bool HasImage() const override { return CurrentGraphic() != nullptr; }
};

TEST_F(Images, APictureWithoutPixelsIsACrossedBox) {
    auto* image = Add<TZeroSizeImage>();
    // Fitting inside compares proportions, and a width of zero gives none to work with; the result
    // must still be the box.
    image->SetMatchSide(msInside);
    ASSERT_TRUE(image->HasImage());
    ASSERT_EQ(image->ImageWidth(), 0);
    EXPECT_EQ(Printed(image), CrossedBox());
}

TEST_F(Images, PicturesFromDataFields) {
    RegisterVrTestDataView();
    // Test tables are found by name and outlive a single view, so old ones are cleared before this
    // one is filled.
    VrClearTestTables();
    TVrTestTable& table = VrTestTable("Kids");
    table.Columns = VrTestColumns({{"Photo", dtGraphic}, {"PhotoFile", dtString}, {"Age", dtInteger}});
    // The first row has the picture's bytes, a file name and a number. The second has null in both
    // picture columns.
    table.Rows = {{TVrTestCell(AsText(BitmapBytes(200, 100))), "wide.bmp", "4"}, {TVrTestCell(), TVrTestCell(), "5"}};
    auto* kids = new TVrTestDataView(&project);
    kids->SetName("Kids");
    kids->SetParent(&project);
    kids->SetSource("Kids");
    kids->CreateFields();
    kids->First();

    // A relative name in a string field is found from the current folder.
    char* saved = getcwd(nullptr, 0);
    // The current folder belongs to the whole process, so it is put back after the cases or later
    // tests would run in the temporary folder.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    const struct {
        const char* Field;
        std::vector<std::string> Printed;
    } cases[] = {
        {"Photo", {"PrintBitmapRect 1.000 2.000 4.000 3.500 200"}},
        {"PhotoFile", {"PrintBitmapRect 1.000 2.000 4.000 3.500 200"}},
        {"Age", CrossedBox()},      // four bytes are no picture
        {"Nothing", CrossedBox()},  // no such field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        auto* image = Add();
        image->SetDataView(kids);
        image->SetDataField(c.Field);
        EXPECT_EQ(Printed(image), c.Printed);
        delete image;
    }
    EXPECT_EQ(chdir(saved), 0);
    // getcwd with a null buffer allocates the string, so it is released here.
    free(saved);

    // A null field leaves the control blank.
    kids->Next();
    // The view now stands on the second row, where Photo is null. A null prints nothing, unlike a
    // value that is there but gives no picture.
    auto* image = Add();
    image->SetDataView(kids);
    image->SetDataField("Photo");
    EXPECT_TRUE(Printed(image).empty());
    // The control still points at the view at this moment; deleting the view has to clear that
    // pointer.
    delete kids;
    EXPECT_EQ(image->GetDataView(), nullptr);
}

TEST_F(Images, TheStoredPictureTravelsWithTheControl) {
    auto* image = Add();
    TBitmap bitmap;
    bitmap.LoadFromBytes(BitmapBytes(200, 100));
    image->SetImage(&bitmap);
    // The matching rule must travel as well: the right edge of 7 below is 1 + 3 * 2, which only
    // the height rule gives for this picture.
    image->SetMatchSide(msHeight);
    TVeroProjectManager other(nullptr);
    auto* read = dynamic_cast<TVeroBitmap*>(ReloadComponent(image, other));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ImageWidth(), 200);
    EXPECT_EQ(read->ImageHeight(), 100);
    EXPECT_EQ(Printed(read), std::vector<std::string>{"PrintBitmapRect 1.000 2.000 7.000 5.000 200"});
}
}  // namespace
