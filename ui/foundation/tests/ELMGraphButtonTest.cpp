// Button faces: the fourteen styles in every state as one sheet, and the colours and frames
// that the styles promise, by pixels.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

namespace {

// Draws button faces on fuchsia pages and checks them in two ways: a sheet of styles against
// states, saved as a picture, and single faces whose pixels are compared with expected colours.
// The sheet test walks kStates and calls ELMDrawButtonFace itself, while the colour and frame
// tests go through Face, which draws one face at the page's origin. In both, the rectangle passed
// in comes back as the content area, so a test learns from one call where the caption goes and
// what was painted.
struct State {
    const char* Name;
    uint8_t Value;
    uint32_t Flags;
    bool Hot;
};
// The loop and the page width in the sheet test use a literal 7, so a row added here needs both
// changed. Hot is passed beside the state value, not as one.
const State kStates[] = {{"up", 0, 0, false},
                         {"hot", 0, 0, true},
                         {"pushed", 4, 0, false},
                         {"checked", 3, 0, false},
                         {"disabled", 1, 0, false},
                         {"default", 0, ELMBFDefault, false},
                         {"focused", 0, ELMBFFocused, false}};
constexpr int32_t kW = 64, kH = 26, kGap = 6;

// The drawing call shrinks r in place, so the value returned is the content rectangle and not the
// face's own.
TRect Face(Page& p, TELMUserButtonStyle style, uint8_t state, uint32_t flags, bool hot) {
    TRect r{0, 0, kW, kH};
    ELMDrawButtonFace(p.C, r, style, state, flags, hot, nullptr, clBtnFace);
    return r;
}

}  // namespace

TEST(ELMDrawButtonFace, SheetOfEveryStyleAndState) {
    // Seven columns of 64 + 6 and fourteen rows of 26 + 6, plus a closing gap, make a page of 496
    // by 454.
    Page sheet(7 * (kW + kGap) + kGap, 14 * (kH + kGap) + kGap, clWhite);
    for (int s = 0; s <= ubsWin40Ext; ++s)
        for (int i = 0; i < 7; ++i) {
            const State& st = kStates[i];
            const int32_t x = kGap + i * (kW + kGap), y = kGap + s * (kH + kGap);
            TRect r = Bounds(x, y, kW, kH);
            // Kept because the call below overwrites r with the content rectangle.
            const TRect face = r;
            ELMDrawButtonFace(sheet.C, r, TELMUserButtonStyle(s), st.Value, st.Flags, st.Hot, nullptr, clBtnFace);
            // The content rectangle lies inside the face.
            EXPECT_GE(r.Left, face.Left) << s << " " << st.Name;
            EXPECT_LE(r.Right, face.Right + 1) << s << " " << st.Name;
            // A clear brush keeps DrawText from filling the caption's background over the face
            // just drawn.
            sheet.C->GetBrush()->SetStyle(bsClear);
            sheet.C->GetFont()->SetColor(st.Value == 1 ? clGrayText : clBtnText);
            DrawText(sheet.C->Handle(), "Ok", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    const AnsiString file = ::testing::TempDir() + "kelbor_elm_button_faces.png";
    sheet.Bitmap.SaveToPNGFile(file);
    std::printf("button faces: %s\n", file.c_str());
    TBitmap back;
    // Reading the file back shows that the PNG was written and can be decoded; the width is the
    // one property compared.
    back.LoadFromFile(file);
    EXPECT_EQ(back.GetWidth(), sheet.Bitmap.GetWidth());
}

TEST(ELMDrawButtonFace, OfficeColours) {
    struct Case {
        TELMUserButtonStyle style;
        uint8_t state;
        bool hot;
        TColor inside;
        TColor border;
    } cases[] = {
        {ubsOffice, 0, false, Sys(clBtnFace), Sys(clBtnFace)},
        {ubsOffice, 4, false, TColor(RGB(214, 223, 247)), TColor(RGB(49, 105, 198))},
        {ubsOffice, 4, true, TColor(RGB(198, 211, 239)), TColor(RGB(49, 105, 198))},  // over wins
        {ubsOffice, 3, true, TColor(RGB(141, 168, 224)), TColor(RGB(49, 105, 198))},
        {ubsOfficeTransp, 0, false, clFuchsia, clFuchsia},
        {ubsOfficeTransp, 0, true, TColor(RGB(198, 211, 239)), TColor(RGB(49, 105, 198))},
    };
    // A fresh page per case leaves fuchsia wherever the style paints nothing, which is how the
    // transparent style at rest is recognised.
    for (const Case& c : cases) {
        Page p(kW, kH);
        const TRect content = Face(p, c.style, c.state, 0, c.hot);
        // (10, 10) lies inside the face, (0, 10) on its left border and (63, 25) on its
        // bottom-right corner.
        EXPECT_EQ(p.At(10, 10), c.inside) << int(c.style) << " " << int(c.state);
        EXPECT_EQ(p.At(0, 10), c.border) << int(c.style) << " " << int(c.state);
        EXPECT_EQ(p.At(kW - 1, kH - 1), c.border) << int(c.style) << " " << int(c.state);
        // Checked and pushed faces move their content one pixel right and down without resizing
        // it: {3, 3, 61, 23} becomes {4, 4, 62, 24}.
        const int32_t shift = (c.state == 3 || c.state == 4) ? 1 : 0;
        EXPECT_EQ(content, (TRect{3 + shift, 3 + shift, kW - 3 + shift, kH - 3 + shift}));
    }
    // The mouse-over flag does what Hot does.
    Page a(kW, kH), b(kW, kH);
    Face(a, ubsOffice, 0, ELMBFHot, false);
    Face(b, ubsOffice, 0, 0, true);
    EXPECT_EQ(a.At(10, 10), b.At(10, 10));
}

TEST(ELMDrawButtonFace, Win40Frames) {
    {
        Page p(kW, kH);
        EXPECT_EQ(Face(p, ubsWin40, 0, 0, false), (TRect{3, 3, kW - 3, kH - 3}));
        EXPECT_EQ(p.At(0, 10), Sys(clBtnHighlight));
        EXPECT_EQ(p.At(10, 0), Sys(clBtnHighlight));
        EXPECT_EQ(p.At(kW - 1, 10), Sys(cl3DDkShadow));
        EXPECT_EQ(p.At(kW - 2, 10), Sys(clBtnShadow));
        EXPECT_EQ(p.At(10, kH - 2), Sys(clBtnShadow));
        EXPECT_EQ(p.At(10, 10), Sys(clBtnFace));
    }
    {
        Page p(kW, kH);
        // The 3-pixel inset moved by one, as for a pushed Office face: 64 - 3 + 1 = 62 = kW - 2.
        EXPECT_EQ(Face(p, ubsWin40, 4, 0, false), (TRect{4, 4, kW - 2, kH - 2}));
        EXPECT_EQ(p.At(0, 10), clBlack);
        EXPECT_EQ(p.At(kW - 1, 10), clBlack);
        EXPECT_EQ(p.At(1, 10), TColor(RGB(128, 128, 128)));
        EXPECT_EQ(p.At(kW - 2, 10), TColor(RGB(128, 128, 128)));
    }
    {
        // The default button gets the window-frame ring outside the frame.
        Page p(kW, kH);
        // The ring takes one pixel on each side, so the inset grows from 3 to 4 and the highlight
        // moves from column 0 to column 1.
        EXPECT_EQ(Face(p, ubsWin40, 0, ELMBFDefault, false), (TRect{4, 4, kW - 4, kH - 4}));
        EXPECT_EQ(p.At(0, 10), Sys(clWindowFrame));
        EXPECT_EQ(p.At(1, 10), Sys(clBtnHighlight));
    }
    {
        // Checked: the checkerboard of face colour and white.
        Page p(kW, kH);
        Face(p, ubsWin40, 3, 0, false);
        // The sample is 8 by 8, so 32 pixels of each colour account for all 64 and leave no room
        // for a third colour.
        const auto h = p.Histogram(TRect{5, 5, 13, 13});
        EXPECT_EQ(h.at(Sys(clBtnFace)), 32);
        EXPECT_EQ(h.at(clWhite), 32);
    }
    {
        // Focused, not down: the window-frame ring, then the focus frame 3 pixels inside it.
        Page p(kW, kH);
        Face(p, ubsWin40, 0, ELMBFFocused, false);
        EXPECT_EQ(p.At(0, 10), Sys(clWindowFrame));
        // The ring fills column 0, so the frame 3 pixels inside it falls on 4, and 5 is plain face
        // again.
        EXPECT_NE(p.At(4, 4), Sys(clBtnFace));
        EXPECT_EQ(p.At(5, 5), Sys(clBtnFace));
    }
}
