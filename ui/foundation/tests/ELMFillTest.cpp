// Gradient settings and their colour table, shape fills and fill objects painting by style.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

namespace {

// Counts the change notifications of a settings object.
struct ChangeCounter {
    int Count = 0;
    // The handler captures this and is not detached again, so the counter must stay at one
    // address, and the object must not report a change once the counter is gone. Declaring it
    // after the object it watches is enough here, as nothing is changed after the test body.
    explicit ChangeCounter(TELMObject& o) {
        o.SetOnChange([this](TObject*) { ++Count; });
    }
};

}  // namespace

// Walks one gradient through its table rules in sequence. Each step builds on the settings left by
// the one before, so the order of the setter calls matters.
TEST(TELMGradient, ColourTableByMode) {
    TELMGradient g;
    ASSERT_EQ(g.GetColorTable().size(), 16u);
    EXPECT_EQ(g.GetColorTable().front(), clBlue);
    EXPECT_EQ(g.GetColorTable().back(), clBlack);
    EXPECT_EQ(g.GetPalette(), nullptr);

    // With two colours and a count of 2 there is no room for steps between, so the table must be
    // exactly the start and end colour.
    g.SetColorCount(2);
    g.SetColor(TColor(RGB(12, 34, 56)));
    g.SetEndColor(TColor(RGB(200, 100, 0)));
    EXPECT_EQ(g.GetColorTable(), (TELMColorList{TColor(RGB(12, 34, 56)), TColor(RGB(200, 100, 0))}));

    // Multi-colour: 16 colours over three stops give 5 + 4.
    g.SetColorCount(16);
    // 16 / 3 gives 5 colours per segment, and the second segment leaves out the stop it shares
    // with the first. Red to lime takes indices 0 to 4 and lime to blue ends at 8, so the table
    // has 9 entries, not 16.
    g.SetTwoColors(false);
    EXPECT_TRUE(g.GetColorTable().empty());  // no stops yet
    g.SetColorList({clRed});
    EXPECT_TRUE(g.GetColorTable().empty());  // one stop
    g.SetColorList({clRed, clLime, clBlue});
    const TELMColorList& t = g.GetColorTable();
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[0], clRed);
    EXPECT_EQ(t[4], clLime);
    EXPECT_EQ(t[8], clBlue);
    // Few colours per stop: segments of one colour each keep only the first stop.
    g.SetColorCount(3);
    // Here 3 / 3 leaves one colour per segment: the first holds red, and the second has nothing
    // left once the shared stop is dropped, 1 + 0 entries.
    g.SetColorList({clRed, clLime, clBlue});
    EXPECT_EQ(g.GetColorTable(), (TELMColorList{clRed}));
    // Kept within 2..236.
    g.SetColorCount(1);
    // A count out of range is moved to the nearest limit instead of being refused, so the earlier
    // 3 does not survive.
    EXPECT_EQ(g.GetColorCount(), 2);
    g.SetColorCount(250);
    EXPECT_EQ(g.GetColorCount(), 236);

    // The palette exists once realizing is switched on, and it follows the table, not the
    // requested count. With 236 colours over three stops the table has 78 + 77 = 155 entries.
    g.SetPaletteRealize(true);
    ASSERT_NE(g.GetPalette(), nullptr);
    EXPECT_EQ(g.GetPalette()->Entries().size(), g.GetColorTable().size());
    EXPECT_EQ(g.GetPalette()->Entries()[0].peFlags, PC_NOCOLLAPSE);
}

TEST(TELMGradient, NotifiesOnlyRealChangesAndAssignOnce) {
    TELMGradient a, b;
    ChangeCounter counter(a);
    // Vertical is already the default style, so this call changes nothing and must stay silent.
    a.SetStyle(gstVertical);
    EXPECT_EQ(counter.Count, 0);
    a.SetStyle(gstSquare);
    EXPECT_EQ(counter.Count, 1);

    b.SetColorCount(5);
    b.SetTwoColors(false);
    b.SetColorList({clRed, clBlue});
    b.SetStyle(gstElliptic);
    // Four settings of a differ from b at this point, yet the whole copy must raise the count by
    // one, from 1 to 2.
    a.Assign(&b);
    EXPECT_EQ(counter.Count, 2);
    EXPECT_EQ(a.GetColorList(), b.GetColorList());
    EXPECT_EQ(a.GetColorTable(), b.GetColorTable());
    EXPECT_EQ(a.GetStyle(), gstElliptic);
    EXPECT_EQ(a.DisplayText(), "elliptic, Col: 5, mult. col mode");
    TELMGradient c;
    EXPECT_EQ(c.DisplayText(), "vertical, Col: 16, 2 col mode");
}

TEST(TELMGradient, ColorListTravelsAsAnExtraProperty) {
    TELMGradient source;
    source.SetTwoColors(false);
    // The entries cover a named colour, a plain RGB value and a system colour index with its flag,
    // so each kind passes through the stream.
    source.SetColorList({clRed, TColor(0x123456), clSystemColor | COLOR_BTNFACE});
    TMemoryStream stream;
    {
        // The writer ends with this scope, before the stream is rewound, so nothing it may still
        // hold back is missing when reading starts.
        TWriter writer(stream);
        writer.WriteProperties(&source);
    }
    // The target starts in two-colour mode with no stops, so the matches below can only come from
    // the values read.
    TELMGradient target;
    stream.SetPosition(0);
    TReader reader(stream);
    reader.ReadProperties(&target);
    EXPECT_EQ(target.GetColorList(), source.GetColorList());
    EXPECT_FALSE(target.GetTwoColors());
    EXPECT_EQ(target.GetColorTable(), source.GetColorTable());

    // An empty list is not written at all.
    TELMGradient plain;
    TMemoryStream empty;
    {
        TWriter writer(empty);
        writer.WriteProperties(&plain);
    }
    // Property names stand in the stream as text, so a search of the raw bytes shows whether the
    // list was written. The length is passed because binary data may contain zero bytes.
    const AnsiString bytes(static_cast<const char*>(empty.GetMemory()), size_t(empty.GetSize()));
    EXPECT_EQ(bytes.find("ColorList"), AnsiString::npos);
}

// Whether a fill is empty depends on its style and on the picture that this style needs, so the
// same object turns empty and non-empty as either changes.
TEST(TELMShapeFill, EmptinessPaletteSummaryAndOwnedChanges) {
    TELMShapeFill f;
    ChangeCounter counter(f);
    EXPECT_FALSE(f.IsEmptyFill());  // sfBrush
    f.SetStyle(sfBitmap);
    EXPECT_TRUE(f.IsEmptyFill());
    TBitmap picture(4, 4);
    f.SetBitmap(&picture);
    EXPECT_FALSE(f.IsEmptyFill());
    // The picture given for sfBitmap does not count for the list style, which looks at its own
    // bitmap.
    f.SetStyle(sfBitmapList);
    EXPECT_TRUE(f.IsEmptyFill());
    f.SetListBitmap(&picture);
    EXPECT_FALSE(f.IsEmptyFill());
    f.SetListBitmap(nullptr);
    EXPECT_TRUE(f.IsEmptyFill());
    f.SetStyle(sfNone);
    EXPECT_TRUE(f.IsEmptyFill());
    EXPECT_EQ(f.DisplayText(), "{Disabled}");
    f.SetStyle(sfGradient);
    EXPECT_EQ(f.DisplayText(), "{Gradient}");
    EXPECT_EQ(f.GetPalette(), nullptr);
    f.GetGradient()->SetPaletteRealize(true);
    // The fill hands out the gradient's own palette, the same pointer and not a copy.
    EXPECT_EQ(f.GetPalette(), f.GetGradient()->GetPalette());
    EXPECT_NE(f.GetPalette(), nullptr);
    // Changes of the owned gradient and bitmap reach the fill's owner.
    const int before = counter.Count;
    f.GetGradient()->SetColor(clRed);
    EXPECT_EQ(counter.Count, before + 1);
    f.GetBitmap()->SetSize(2, 2);
    // A resize may report more than one change, so just the lower bound is fixed.
    EXPECT_GT(counter.Count, before + 1);
}

TEST(TELMFillObject, DefaultsAndPlacementNotifications) {
    TELMFillObject f;
    EXPECT_EQ(f.GetStyle(), sfNone);
    EXPECT_EQ(f.GetTileMode(), tmTile);
    // The value 5 is bits 0 and 2. foQuickDraw alone gives 2 further down, so it is off by
    // default.
    EXPECT_EQ(f.GetOptions().ToBits(), 5u);
    ChangeCounter counter(f);
    // A placement value is stored even when the style makes it irrelevant; just the notification
    // is held back.
    f.SetAlignment(agCenter);
    f.SetOffsetX(3);
    EXPECT_EQ(counter.Count, 0);  // they do not matter for this style
    EXPECT_EQ(f.GetAlignment(), agCenter);
    f.SetStyle(sfBitmap);
    f.SetTileMode(tmNone);
    // The style and tile mode changes notify too, so the count restarts before the placement
    // setters are measured.
    counter.Count = 0;
    f.SetOffsetY(4);
    f.SetAlignment(agBottomRight);
    EXPECT_EQ(counter.Count, 2);
    // The brush reports through the fill even while the style is sfBitmap and does not paint with
    // it.
    f.GetBrush()->SetColor(clRed);
    EXPECT_EQ(counter.Count, 3);

    // Assign leaves the target's placement alone.
    TELMFillObject g;
    g.SetStyle(sfGradient);
    g.SetOptions(TELMFillOptions{foQuickDraw});
    g.GetBrush()->SetStyle(bsCross);
    f.Assign(&g);
    EXPECT_EQ(f.GetStyle(), sfGradient);
    EXPECT_EQ(f.GetOptions().ToBits(), 2u);
    EXPECT_EQ(f.GetBrush()->GetStyle(), bsCross);
    EXPECT_EQ(f.GetAlignment(), agBottomRight);
    EXPECT_EQ(f.GetOffsetX(), 3);
    EXPECT_EQ(f.GetOffsetY(), 4);
}

// The area leaves two pixels free on each side of the 20 x 16 page, so paint that runs over the
// edge shows up in the ink box. The third argument of FillRect is the owner's colour, used for
// gaps and for the space around a picture.
TEST(TELMFillObject, FillRectByStyle) {
    const TRect area{2, 2, 18, 14};
    {
        TELMFillObject f;  // sfNone
        Page p(20, 16);
        EXPECT_FALSE(f.FillRect(p.C, area, clYellow));
        EXPECT_EQ(p.Ink(), TRect{});
        f.SetStyle(TELMFillStyle(9));
        EXPECT_FALSE(f.FillRect(p.C, area, clYellow));
    }
    {
        TELMFillObject f;
        f.SetStyle(sfBrush);
        f.GetBrush()->SetColor(clTeal);
        Page p(20, 16);
        EXPECT_TRUE(f.FillRect(p.C, area, clYellow));
        EXPECT_EQ(p.InkIn(clTeal), area);
        // A hatch shows the owner's colour in its gaps.
        f.GetBrush()->SetStyle(bsHorizontal);
        Page q(20, 16);
        EXPECT_TRUE(f.FillRect(q.C, area, clYellow));
        const auto h = q.Histogram(area);
        // A colour that is absent has no entry, and at() would throw; falling back to 0 turns that
        // into an ordinary failed expectation.
        EXPECT_GT(h.count(clTeal) ? h.at(clTeal) : 0, 0);
        EXPECT_GT(h.count(clYellow) ? h.at(clYellow) : 0, 0);
        // Fuchsia is the untouched page, so a count of zero means that the hatch and its gaps
        // together cover the area.
        EXPECT_EQ(h.count(clFuchsia), 0u);
    }
    {
        // An empty picture: the inner fill only with foFillInner, and false either way.
        TELMFillObject f;
        f.SetStyle(sfBitmap);
        Page p(20, 16);
        // The default options include foFillInner, so yellow is painted although the call returns
        // false. A caller cannot take false to mean that the page is unchanged.
        EXPECT_FALSE(f.FillRect(p.C, area, clYellow));
        EXPECT_EQ(p.InkIn(clYellow), area);
        f.SetOptions(TELMFillOptions{});
        Page q(20, 16);
        EXPECT_FALSE(f.FillRect(q.C, area, clYellow));
        EXPECT_EQ(q.Ink(), TRect{});
    }
    TBitmap picture(4, 4);
    picture.GetCanvas()->FillSolid(TRect{0, 0, 4, 4}, clRed);
    struct Case {
        TELMTileMode mode;
        TELMAlignment alignment;
        // The box expected for the picture. For bottom-right it is 18 - 4 - 1 = 13 and 14 - 4 - 1
        // = 9; for top-left 2 - 3 = -1, so the picture spans -1 to 3 and one pixel is left inside.
        // Centring gives 2 + (16 - 4) / 2 = 8 and ignores the offset.
        TRect red;
        bool inner;
    } cases[] = {
        {tmNone, agBottomRight, {13, 9, 17, 13}, true},  // moved by the offset (-1, -1)
        {tmNone, agTopLeft, {2, 2, 3, 3}, true},         // cut at the area
        {tmCenter, agTopLeft, {8, 6, 12, 10}, true},
        {tmStretch, agTopLeft, area, false},
        {tmTile, agTopLeft, area, false},  // tiles cut at the area
    };
    for (const Case& c : cases) {
        TELMFillObject f;
        f.SetStyle(sfBitmap);
        f.SetBitmap(&picture);
        f.SetTileMode(c.mode);
        f.SetAlignment(c.alignment);
        // An offset of -3 pushes the top-left picture over the edge to test the cut, while -1
        // keeps the bottom-right one whole inside the area.
        if (c.alignment == agTopLeft)
            f.SetOffsetX(-3), f.SetOffsetY(-3);
        else
            f.SetOffsetX(-1), f.SetOffsetY(-1);
        Page p(20, 16);
        EXPECT_TRUE(f.FillRect(p.C, area, clYellow));
        EXPECT_EQ(p.InkIn(clRed), c.red) << int(c.mode);
        EXPECT_EQ(p.Ink(), c.inner ? area : c.red) << int(c.mode);
        // Cutting at the area must not leave a clip region behind, or later drawing on this canvas
        // would be cut as well.
        EXPECT_FALSE(p.C->HasClipRegion());
    }
    {
        TELMFillObject f;
        f.SetStyle(sfGradient);
        f.GetGradient()->SetStyle(gstHorizontal);
        f.GetGradient()->SetColor(clRed);
        f.GetGradient()->SetEndColor(clBlue);
        Page p(20, 16);
        EXPECT_TRUE(f.FillRect(p.C, area, clYellow));
        EXPECT_EQ(p.Ink(), area);
        // The end colours must be reached exactly in the first and last column; the right edge 18
        // is exclusive, so the last one is 17.
        EXPECT_EQ(p.At(2, 5), clRed);
        EXPECT_EQ(p.At(17, 5), clBlue);
        // A multi-colour gradient without stops paints nothing but still answers for the area.
        f.GetGradient()->SetTwoColors(false);
        Page q(20, 16);
        EXPECT_TRUE(f.FillRect(q.C, area, clYellow));
        EXPECT_EQ(q.Ink(), TRect{});
    }
    {
        // A pattern bitmap repeats over the area.
        TELMFillObject f;
        f.SetStyle(sfBrushBitmap);
        TBitmap pattern(2, 2);
        pattern.GetCanvas()->FillSolid(TRect{0, 0, 2, 2}, clLime);
        // One navy pixel in a 2 x 2 pattern is a quarter of it. The area is 16 x 12, even both
        // ways, so it holds 192 / 4 = 48 navy pixels wherever the tiling starts.
        pattern.GetCanvas()->SetPixel(0, 0, clNavy);
        f.SetBitmap(&pattern);
        Page p(20, 16);
        EXPECT_TRUE(f.FillRect(p.C, area, clYellow));
        const auto h = p.Histogram(area);
        EXPECT_EQ(h.at(clNavy), area.Width() * area.Height() / 4);
        // The pattern must be taken off the canvas brush afterwards, or the next fill would still
        // paint with it.
        EXPECT_EQ(p.C->GetBrush()->GetBitmap(), nullptr);
    }
}
