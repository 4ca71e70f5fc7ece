/*
 * Works out how much room a control's frame takes and paints that frame in one of four modes.
 * Setters store a value and go through Change, which refreshes the two cached extents before
 * reporting. Layout and painting then rely on those extents: DrawBevel paints nothing while the
 * extent is 0, so a field written without a later Change leaves both working from old numbers.
 */
#include "ui/foundation/ELMBevel.h"

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMGraphInternal.h"

namespace {

// Shared body of the plain setters. An equal value returns without a notification; otherwise the
// field is written first, because Change computes the extents from it.
template <class T>
void Store(TELMObject& object, T& field, T value) {
    if (field == value) return;
    field = value;
    object.Change();
}

bool IsFrameStyle(TELMBevelStyle style) { return style == bvFrameLowered || style == bvFrameRaised; }

// bvNone takes no room even when a width is set, and the two frame styles take one pixel more than
// their width: a width of 2 gives 0 for bvNone, 3 for bvFrameRaised and 2 for bvRaised.
int32_t BevelWidth(TELMBevelStyle style, int32_t width) {
    if (style == bvNone) return 0;
    return width + (IsFrameStyle(style) ? 1 : 0);
}

}  // namespace

void TELMBevel::DeclareProperties(TPropTableBuilder& table) {
    static const std::initializer_list<const char*> bevelStyles = {
        "bvNone", "bvLowered", "bvRaised", "bvFrameLowered", "bvFrameRaised", "bvNormal", "bvShadow"};
    TPropDeclarer<TELMBevel> d(table);
    // The defaults below repeat the field initializers in the header; change the two together.
    d.Enum("StyleInner", &TELMBevel::GetStyleInner, &TELMBevel::SetStyleInner, bevelStyles).Default(bvNone);
    d.Enum("StyleOuter", &TELMBevel::GetStyleOuter, &TELMBevel::SetStyleOuter, bevelStyles).Default(bvNone);
    d.Integer("WidthInner", &TELMBevel::GetWidthInner, &TELMBevel::SetWidthInner).Default(1);
    d.Integer("WidthOuter", &TELMBevel::GetWidthOuter, &TELMBevel::SetWidthOuter).Default(1);
    d.Integer("BorderColor", &TELMBevel::GetBorderColor, &TELMBevel::SetBorderColor).Default(clBtnFace);
    d.Integer("BorderInnerWidth", &TELMBevel::GetBorderInnerWidth, &TELMBevel::SetBorderInnerWidth).Default(0);
    d.Integer("BorderWidth", &TELMBevel::GetBorderWidth, &TELMBevel::SetBorderWidth).Default(0);
    // The default 15 is the mask of all four sides, 1 + 2 + 4 + 8.
    d.Set("BorderSides", &TELMBevel::GetBorderSides, &TELMBevel::SetBorderSides,
          {"fsBottom", "fsLeft", "fsRight", "fsTop"})
        .Default(15);
    d.Enum("EdgeStyle", &TELMBevel::GetEdgeStyle, &TELMBevel::SetEdgeStyle,
           {"etRaisedInner", "etRaisedOuter", "etSunkenInner", "etSunkenOuter", "etBump", "etEtched", "etRaised",
            "etSunken"})
        .Default(etEtched);
    d.Integer("LightColor", &TELMBevel::GetLightColor, &TELMBevel::SetLightColor).Default(clBtnHighlight);
    d.Enum("Mode", &TELMBevel::GetMode, &TELMBevel::SetMode, {"bmCustom", "bmStandard", "bmEdge", "bmWindows"})
        .Default(bmCustom);
    d.Integer("ShadowColor", &TELMBevel::GetShadowColor, &TELMBevel::SetShadowColor).Default(clBtnShadow);
    d.Enum("StandardStyle", &TELMBevel::GetStandardStyle, &TELMBevel::SetStandardStyle,
           {"lsNone", "lsSingle", "lsLowered", "lsRaised", "lsRaisedspb", "lsLoweredspb", "lsRaisedExt", "lsLoweredExt",
            "lsFrameInset", "lsFrameOffset", "lsWindowBorder", "lsSingleRaised", "lsSingleLowered", "lsDoubleRaised",
            "lsDoubleLowered"})
        .Default(lsSingleLowered);
}

// The partner style is written directly, not through its setter, so one call gives one Change.
// IsShadow tests FStyleInner alone and relies on this pairing.
void TELMBevel::SetStyleInner(TELMBevelStyle value) {
    if (FStyleInner == value) return;
    if (value == bvShadow)
        FStyleOuter = bvShadow;
    else if (FStyleInner == bvShadow)
        FStyleOuter = bvNone;
    FStyleInner = value;
    Change();
}

void TELMBevel::SetStyleOuter(TELMBevelStyle value) {
    if (FStyleOuter == value) return;
    if (value == bvShadow)
        FStyleInner = bvShadow;
    else if (FStyleOuter == bvShadow)
        FStyleInner = bvNone;
    FStyleOuter = value;
    Change();
}

// The cap is applied before the comparison, so asking for 80 when 50 is already stored changes
// nothing and reports nothing.
void TELMBevel::SetWidthInner(TELMBevelWidth value) {
    Store(*this, FWidthInner, TELMBevelWidth(value > 50 ? 50 : value));
}
void TELMBevel::SetWidthOuter(TELMBevelWidth value) {
    Store(*this, FWidthOuter, TELMBevelWidth(value > 50 ? 50 : value));
}

void TELMBevel::SetColor(int Index, TColor value) {
    // The conditional yields a reference to the chosen field, so Store writes the member itself.
    // An index other than 0 or 1 selects the shadow colour.
    Store(*this, Index == 0 ? FBorderColor : Index == 1 ? FLightColor : FShadowColor, value);
}

void TELMBevel::SetBorderInnerWidth(TELMBorderWidth value) { Store(*this, FBorderInnerWidth, value); }
void TELMBevel::SetBorderWidth(TELMBorderWidth value) { Store(*this, FBorderWidth, value); }
void TELMBevel::SetBorderSides(TELMFrameSides value) { Store(*this, FBorderSides, value); }
void TELMBevel::SetEdgeStyle(TELMEdgeStyle value) { Store(*this, FEdgeStyle, value); }
void TELMBevel::SetMode(TELMBevelMode value) { Store(*this, FMode, value); }
void TELMBevel::SetWindowsBorderByOwner(bool value) { Store(*this, FWindowsBorderByOwner, value); }

void TELMBevel::SetStandardStyle(TELMBorderStyle value) {
    if (FStandardStyle == value) return;
    FStandardStyle = value;
    // In the other modes this style affects neither the extents nor the painting. It is picked up
    // when SetMode switches to bmStandard and calls Change.
    if (FMode == bmStandard) Change();
}

void TELMBevel::Change() {
    UpdateExtents();
    TELMObject::Change();
}

void TELMBevel::UpdateExtents() {
    switch (FMode) {
        case bmCustom:
            // A shadow is wider on the right and bottom. With WidthInner 1, WidthOuter 4 and
            // BorderInnerWidth 2, the extent is 3 and the maximum 7. The early return keeps the
            // last line from overwriting that maximum.
            if (IsShadow()) {
                FBevelExtent = FWidthInner + FBorderInnerWidth;
                FBevelMaxExtent = FWidthInner + FWidthOuter + FBorderInnerWidth;
                return;
            }
            // Example: BorderWidth 2, BorderInnerWidth 0, a bvRaised outer bevel of width 1 and a
            // bvFrameLowered inner one of width 1 give 2 + 0 + 1 + 2 = 5.
            FBevelExtent = FBorderWidth + FBorderInnerWidth + BevelWidth(FStyleOuter, FWidthOuter) +
                           BevelWidth(FStyleInner, FWidthInner);
            break;
        case bmStandard: FBevelExtent = ELMFrameSidesCount(FStandardStyle) + FBorderInnerWidth; break;
        case bmEdge: FBevelExtent = (FBorderSides.Empty() ? 0 : 2) + FBorderInnerWidth; break;
        // The condition covers the whole sum: with BorderInnerWidth 3 the extent is 0 when the
        // owner supplies the border and 5 otherwise.
        case bmWindows: FBevelExtent = FWindowsBorderByOwner ? 0 : 2 + FBorderInnerWidth; break;
    }
    FBevelMaxExtent = FBevelExtent;
}

void TELMBevel::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMBevel*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    // Fields are copied directly because the style setters would rewrite the partner style halfway
    // through. The shadow pairing still holds, since the source already keeps it. The extents are
    // not copied; they derive from these fields.
    BeginUpdate();
    FStyleInner = source->FStyleInner;
    FStyleOuter = source->FStyleOuter;
    FWidthInner = source->FWidthInner;
    FWidthOuter = source->FWidthOuter;
    FBorderColor = source->FBorderColor;
    FBorderInnerWidth = source->FBorderInnerWidth;
    FBorderWidth = source->FBorderWidth;
    FBorderSides = source->FBorderSides;
    FEdgeStyle = source->FEdgeStyle;
    FLightColor = source->FLightColor;
    FMode = source->FMode;
    FShadowColor = source->FShadowColor;
    FStandardStyle = source->FStandardStyle;
    FWindowsBorderByOwner = source->FWindowsBorderByOwner;
    EndUpdate(true);
}

AnsiString TELMBevel::DisplayText() const {
    static const char* const names[] = {"Custom style", "Standard style", "Edged style", "Windows style"};
    // The names stand in the order of the mode values; a mode past bmWindows gives "{}" instead of
    // reading beyond the table.
    return AnsiString("{") + (FMode <= bmWindows ? names[FMode] : "") + "}";
}

TRect TELMBevel::GetClientRect(const TRect& Rect) const {
    TRect r = Rect;
    // The shadow insets are unequal, so the sides are moved separately: a 100 by 100 Rect at the
    // origin with WidthInner 1, WidthOuter 4 and BorderInnerWidth 0 becomes 1, 1, 95, 95.
    if (IsShadow()) {
        const int32_t topLeft = FWidthInner + FBorderInnerWidth;
        const int32_t bottomRight = FWidthInner + FWidthOuter + FBorderInnerWidth;
        r.Left += topLeft;
        r.Top += topLeft;
        r.Right -= bottomRight;
        r.Bottom -= bottomRight;
    } else {
        InflateRect(r, -FBevelExtent, -FBevelExtent);
    }
    return r;
}

void TELMBevel::DrawBevel(TCanvas* Canvas, const TRect& Rect, TRect& InnerRect, bool Transparent) {
    if (FBevelExtent == 0 || !Canvas) {
        InnerRect = Rect;
        return;
    }
    TRect r = Rect;
    // Works on r itself, moving it in one pixel per ring. The shrinking stays outside the
    // Transparent test so that the inner area does not depend on it.
    auto rings = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if (!Transparent) elmgraph::FrameSolid(Canvas, r, FBorderColor);
            InflateRect(r, -1, -1);
        }
    };
    switch (FMode) {
        case bmCustom:
            if (IsShadow()) {
                ELMDrawShadowFrame(Canvas, r, FWidthOuter, FWidthInner, FShadowColor, FLightColor, FBorderColor,
                                   Transparent);
            } else {
                // The frame is built from the outside in: outer bevel, BorderWidth rings, inner
                // bevel, and after the switch the BorderInnerWidth rings.
                ELMDrawBevelFrame(Canvas, r, FStyleOuter, FWidthOuter, FLightColor, FShadowColor);
                rings(FBorderWidth);
                ELMDrawBevelFrame(Canvas, r, FStyleInner, FWidthInner, FLightColor, FShadowColor);
            }
            break;
        case bmStandard: ELMDrawStdFrame(Canvas, r, FStandardStyle, 0); break;
        case bmEdge: {
            // Leaves the switch rather than the method, because the inner rings still have to be
            // painted.
            if (FBorderSides.Empty()) break;
            static const uint32_t edges[] = {BDR_RAISEDINNER, BDR_RAISEDOUTER, BDR_SUNKENINNER, BDR_SUNKENOUTER,
                                             EDGE_BUMP,       EDGE_ETCHED,     EDGE_RAISED,     EDGE_SUNKEN};
            uint32_t sides = 0;
            // shrunk becomes the area inside the edge, while grown serves to find the sides that
            // have none. With r 0, 0, 100, 50 and just fsTop, shrunk is 0, 2, 100, 50. grown
            // starts as 0, -2, 100, 50 and is 2, 0, 98, 48 once pulled in by 2, so r minus grown
            // leaves strips on the left, right and bottom but not on the top.
            TRect grown = r, shrunk = r;
            if (FBorderSides.Contains(fsBottom)) {
                sides |= BF_BOTTOM;
                grown.Bottom += 2;
                shrunk.Bottom -= 2;
            }
            if (FBorderSides.Contains(fsLeft)) {
                sides |= BF_LEFT;
                grown.Left -= 2;
                shrunk.Left += 2;
            }
            if (FBorderSides.Contains(fsRight)) {
                sides |= BF_RIGHT;
                grown.Right += 2;
                shrunk.Right -= 2;
            }
            if (FBorderSides.Contains(fsTop)) {
                sides |= BF_TOP;
                grown.Top -= 2;
                shrunk.Top += 2;
            }
            // Drawn through a copy, since the band below is computed from the full r.
            TRect edge = r;
            DrawEdge(Canvas->Handle(), edge, edges[FEdgeStyle <= etSunken ? FEdgeStyle : etEtched], sides);
            if (!Transparent) {
                // The 2-pixel band along the sides without an edge is cleared with the canvas brush.
                InflateRect(grown, -2, -2);
                const TRegion band = TRegion(r).Subtracted(TRegion(grown));
                for (const TRect& part : band.Rects()) Canvas->FillRect(part);
            }
            r = shrunk;
            break;
        }
        // Reached when the owner does not supply the border; otherwise the extent is 0 and the
        // method has already returned.
        case bmWindows: ELMDrawStdFrame(Canvas, r, lsLoweredExt, 0); break;
    }
    rings(FBorderInnerWidth);
    InnerRect = r;
}
