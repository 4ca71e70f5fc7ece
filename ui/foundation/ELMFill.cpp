/*
 * Holds the settings for filling a rectangle and paints from them. Property setters store a value
 * and call Change only when it differs. A change inside an owned gradient, bitmap or brush arrives
 * through its OnChange handler and becomes a change of the owner, while the list bitmap has no
 * such handler. The gradient recomputes its colour table and palette on every Change, so painting
 * only reads finished results. FillRect picks the drawing routine by style, and its result tells
 * the caller whether the background is still to be painted.
 */
#include "ui/foundation/ELMFill.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMGraphInternal.h"

namespace {

// The field is written before Change runs, because an override such as the gradient's rebuilds its
// derived data from the new value. An equal value returns early and raises nothing.
template <class T>
void Store(TELMObject& object, T& field, T value) {
    if (field == value) return;
    field = value;
    object.Change();
}

}  // namespace

// ---- TELMGradient ------------------------------------------------------------------------------

void TELMGradient::PaletteDeleter::operator()(TPalette* p) const { DeletePalette(p); }

// No setter has run yet, so the table for the default values must be built here; otherwise
// GetColorTable would be empty until the first change.
TELMGradient::TELMGradient() { RebuildTable(); }

TELMGradient::~TELMGradient() = default;

void TELMGradient::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMGradient> d(table);
    d.Integer("ColorCount", &TELMGradient::GetColorCount, &TELMGradient::SetColorCount).Default(16);
    d.Integer("Color", &TELMGradient::GetColor, &TELMGradient::SetColor).Default(clBlue);
    d.Integer("EndColor", &TELMGradient::GetEndColor, &TELMGradient::SetEndColor).Default(clBlack);
    d.Bool("PaletteRealize", &TELMGradient::GetPaletteRealize, &TELMGradient::SetPaletteRealize).Default(false);
    d.Enum("Style", &TELMGradient::GetStyle, &TELMGradient::SetStyle,
           {"gstHorizontal", "gstVertical", "gstSquare", "gstElliptic", "gstTopLeft", "gstTopRight", "gstBottomLeft",
            "gstBottomRight", "gstTopLeftDiagonal", "gstTopRightDiagonal"})
        .Default(gstVertical);
    d.Bool("TwoColors", &TELMGradient::GetTwoColors, &TELMGradient::SetTwoColors).Default(true);
}

// The limit is applied before the comparison: 0 becomes 2 and 240 becomes 236, so asking for 240
// when the count is already 236 raises no change.
void TELMGradient::SetColorCount(TELMColorCount value) {
    Store(*this, FColorCount, TELMColorCount(value < 2 ? 2 : value > 236 ? 236 : value));
}
void TELMGradient::SetColor(TColor value) { Store(*this, FColor, value); }
void TELMGradient::SetEndColor(TColor value) { Store(*this, FEndColor, value); }
void TELMGradient::SetPaletteRealize(bool value) { Store(*this, FPaletteRealize, value); }
void TELMGradient::SetStyle(TELMGradientStyle value) { Store(*this, FStyle, value); }
void TELMGradient::SetTwoColors(bool value) { Store(*this, FTwoColors, value); }
void TELMGradient::SetColorList(const TELMColorList& value) { Store(*this, FColorList, value); }

// The table comes first, so that a listener told of the change already finds the new colours. Each
// effective setter call rebuilds it, also between BeginUpdate and EndUpdate.
void TELMGradient::Change() {
    RebuildTable();
    TELMObject::Change();
}

// Frees the old palette, so a handle taken from GetPalette must not be kept across a change. In
// multi-colour mode with fewer than two stops the table stays empty.
void TELMGradient::RebuildTable() {
    FPalette.reset();
    FColorTable.clear();
    if (FTwoColors) {
        ELMColorRamp(&FColorTable, FColor, FEndColor, FColorCount, true);
    } else if (FColorList.size() > 1) {
        // Each segment gets ColorCount div (number of stops) colours; the later ones drop the
        // stop they share with the previous segment.
        const int32_t stops = int32_t(FColorList.size());
        // Integer division by the stops, not by the segments: 16 colours with 3 stops give 5 for
        // each of the 2 segments, so the table ends up shorter than ColorCount.
        const int32_t segment = FColorCount / stops;
        for (int32_t j = 0; j + 1 < stops; ++j)
            ELMColorRamp(&FColorTable, FColorList[size_t(j)], FColorList[size_t(j + 1)], segment, j == 0);
    }
    // Must follow the ramps, since the palette is made from the finished table.
    if (FPaletteRealize) FPalette.reset(ELMCreateRampPalette(FColorTable));
}

void TELMGradient::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMGradient*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    BeginUpdate();
    SetColorCount(source->FColorCount);
    SetColor(source->FColor);
    SetStyle(source->FStyle);
    SetEndColor(source->FEndColor);
    SetPaletteRealize(source->FPaletteRealize);
    SetTwoColors(source->FTwoColors);
    // The stops are copied straight into the field, so this step neither compares nor calls Change
    // itself, unlike the setters above.
    FColorList.clear();
    for (TColor stop : source->FColorList) FColorList.push_back(stop);
    EndUpdate(true);
}

void TELMGradient::DefineProperties(TFiler& Filer) {
    TELMObject::DefineProperties(Filer);
    Filer.DefineProperty(
        "ColorList",
        [this](TReader& reader) {
            // Stops are gathered in a local list and handed over once, so loading causes at most
            // one rebuild instead of one for each stop.
            TELMColorList stops;
            reader.ReadListBegin();
            while (!reader.EndOfList()) stops.push_back(reader.ReadInteger());
            reader.ReadListEnd();
            SetColorList(stops);
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (TColor stop : FColorList) writer.WriteInteger(int32_t(stop));
            writer.WriteListEnd();
        },
        !FColorList.empty());
}

AnsiString TELMGradient::DisplayText() const {
    static const char* const names[] = {"horizontal", "vertical",    "square",       "elliptic",      "top left",
                                        "top right",  "bottom left", "bottom right", "top left diag", "top right diag"};
    // The names follow the order of the style values; a value past the last one gives an empty
    // name instead of reading beyond the array.
    AnsiString text = FStyle <= gstTopRightDiagonal ? names[FStyle] : "";
    text += ", Col: " + IntToStr(FColorCount);
    text += FTwoColors ? ", 2 col mode" : ", mult. col mode";
    return text;
}

// ---- TELMShapeFill -----------------------------------------------------------------------------

TELMShapeFill::TELMShapeFill()
    : FBitmap(std::make_unique<TBitmap>()),
      FGradient(std::make_unique<TELMGradient>()),
      FListBitmap(std::make_unique<TBitmap>()) {
    // Only these two report to the fill. Replacing the list bitmap raises no change, so whoever
    // puts it in has to repaint by other means.
    FBitmap->SetOnChange([this](TObject*) { Change(); });
    FGradient->SetOnChange([this](TObject*) { Change(); });
}

// The handlers capture this object, so they are detached before the members are destroyed and can
// no longer call into it.
TELMShapeFill::~TELMShapeFill() {
    FBitmap->SetOnChange(nullptr);
    FGradient->SetOnChange(nullptr);
}

void TELMShapeFill::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMShapeFill> d(table);
    d.Object("Gradient", &TELMShapeFill::GetGradient, &TELMShapeFill::SetGradient);
    d.Enum("Style", &TELMShapeFill::GetStyle, &TELMShapeFill::SetStyle,
           {"sfNone", "sfBrushBitmap", "sfBrush", "sfBitmap", "sfBitmapList", "sfGradient"})
        .Default(sfBrush);
    d.Enum("TileMode", &TELMShapeFill::GetTileMode, &TELMShapeFill::SetTileMode,
           {"tmNone", "tmCenter", "tmStretch", "tmTile"})
        .Default(tmTile);
}

// The caller keeps its bitmap, as the pointer is not stored. The change report comes from the
// owned bitmap's handler, not from this method.
void TELMShapeFill::SetBitmap(TBitmap* value) {
    if (value)
        FBitmap->Assign(*value);
    else
        FBitmap->Assign(TBitmap());
}

void TELMShapeFill::SetGradient(TELMGradient* value) { FGradient->Assign(value); }
void TELMShapeFill::SetStyle(TELMFillStyle value) { Store(*this, FStyle, value); }
void TELMShapeFill::SetTileMode(TELMTileMode value) { Store(*this, FTileMode, value); }

void TELMShapeFill::SetListBitmap(TBitmap* value) {
    if (value)
        FListBitmap->Assign(*value);
    else
        FListBitmap->Assign(TBitmap());
}

// An empty picture under sfBrushBitmap does not count as empty, in step with FillRect, which then
// still paints with the canvas's current brush.
bool TELMShapeFill::IsEmptyFill() const {
    switch (FStyle) {
        case sfNone: return true;
        case sfBitmap: return FBitmap->Empty();
        case sfBitmapList: return FListBitmap->Empty();
        default: return false;
    }
}

// The handle stays owned by the bitmap or gradient. For a gradient it is null unless
// PaletteRealize is on.
HPALETTE TELMShapeFill::GetPalette() const {
    switch (FStyle) {
        case sfBrushBitmap:
        case sfBitmap: return FBitmap->GetPalette();
        case sfBitmapList: return FListBitmap->GetPalette();
        case sfGradient: return FGradient->GetPalette();
        default: return nullptr;
    }
}

void TELMShapeFill::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMShapeFill*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    BeginUpdate();
    FBitmap->Assign(*source->FBitmap);
    FListBitmap->Assign(*source->FListBitmap);
    FGradient->Assign(source->FGradient.get());
    SetStyle(source->FStyle);
    SetTileMode(source->FTileMode);
    EndUpdate(true);
}

AnsiString TELMShapeFill::DisplayText() const {
    static const char* const names[] = {"Disabled", "BitmapBrush", "Brush", "Bitmap", "BitmapList", "Gradient"};
    return AnsiString("{") + (FStyle <= sfGradient ? names[FStyle] : "") + "}";
}

// ---- TELMFillObject ----------------------------------------------------------------------------

TELMFillObject::TELMFillObject() : FBrush(std::make_unique<TBrush>()) {
    // The base class starts with sfBrush, so the style is moved to sfNone here, matching the
    // default declared for this class.
    FBrush->SetOnChange([this](TObject*) { Change(); });
    BeginUpdate();
    SetStyle(sfNone);
    EndUpdate(false);
}

TELMFillObject::~TELMFillObject() { FBrush->SetOnChange(nullptr); }

void TELMFillObject::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMFillObject> d(table);
    d.Enum("Alignment", &TELMFillObject::GetAlignment, &TELMFillObject::SetAlignment,
           {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter", "agCenterRight", "agBottomLeft",
            "agBottomCenter", "agBottomRight"})
        .Default(agTopLeft);
    d.Integer("OffsetX", &TELMFillObject::GetOffsetX, &TELMFillObject::SetOffsetX).Default(0);
    d.Integer("OffsetY", &TELMFillObject::GetOffsetY, &TELMFillObject::SetOffsetY).Default(0);
    d.Object("Brush", &TELMFillObject::GetBrush, &TELMFillObject::SetBrush);
    // The default is the set as bits: foFillInner is 1 and foGrUseBitmap is 4, together 5, the
    // same as the initial value of FOptions.
    d.Set("Options", &TELMFillObject::GetOptions, &TELMFillObject::SetOptions,
          {"foFillInner", "foQuickDraw", "foGrUseBitmap"})
        .Default(5);
    // The inherited Style defaults to sfNone here.
    d.Enum("Style", &TELMFillObject::GetStyle, &TELMFillObject::SetStyle,
           {"sfNone", "sfBrushBitmap", "sfBrush", "sfBitmap", "sfBitmapList", "sfGradient"})
        .Default(sfNone);
}

bool TELMFillObject::PlacementShows() const {
    return (GetStyle() == sfBitmap || GetStyle() == sfBitmapList) && GetTileMode() == tmNone;
}

// The value is stored even when it has no visible effect, but then without a report. Switching to
// tmNone later raises its own change, and the stored placement shows from then on.
void TELMFillObject::SetAlignment(TELMAlignment value) {
    if (FAlignment == value) return;
    FAlignment = value;
    if (PlacementShows()) Change();
}

void TELMFillObject::SetOffset(int Index, int32_t value) {
    int32_t& field = Index == 0 ? FOffsetX : FOffsetY;
    if (field == value) return;
    field = value;
    if (PlacementShows()) Change();
}

// Null is ignored here, whereas SetBitmap empties the picture. The report comes through the
// brush's handler.
void TELMFillObject::SetBrush(TBrush* value) {
    if (value) FBrush->Assign(*value);
}

void TELMFillObject::SetOptions(TELMFillOptions value) { Store(*this, FOptions, value); }

// A plain shape fill as source takes the inherited path and leaves brush and options alone. For a
// fill object the inherited settings are copied one by one, so a field added to the base class
// must be added here too.
void TELMFillObject::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMFillObject*>(Source);
    if (!source) {
        TELMShapeFill::Assign(Source);
        return;
    }
    BeginUpdate();
    FBrush->Assign(*source->FBrush);
    SetOptions(source->FOptions);
    GetBitmap()->Assign(*source->GetBitmap());
    GetListBitmap()->Assign(*source->GetListBitmap());
    GetGradient()->Assign(source->GetGradient());
    SetStyle(source->GetStyle());
    SetTileMode(source->GetTileMode());
    EndUpdate(true);
}

bool TELMFillObject::FillRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
    if (!Canvas) return false;
    // Background for the cases where the picture may not cover the area. An empty picture gets it
    // as well, yet the result is still false.
    auto fillInner = [&] {
        if (FOptions.Contains(foFillInner)) Canvas->FillSolid(Rect, Color);
    };
    switch (GetStyle()) {
        case sfBrushBitmap: {
            TBitmap* pattern = GetBitmap();
            if (!pattern->Empty()) {
                // The canvas brush only borrows the pattern, so it is taken out again after the
                // fill; the bitmap belongs to this object and may change or go away.
                Canvas->GetBrush()->SetBitmap(pattern);
                Canvas->FillRect(Rect);
                Canvas->GetBrush()->SetBitmap(nullptr);
            } else {
                Canvas->FillRect(Rect);
            }
            return true;
        }
        case sfBrush:
            Canvas->SetBrush(*FBrush);
            Canvas->GetPen()->SetColor(Color);
            if (FBrush->GetStyle() != bsSolid) {
                // Hatch gaps show the owner's colour.
                TCanvas* dc = Canvas->Handle();
                dc->SetBkColor(ColorToRGB(Color));
                // Opaque mode is what makes the background colour appear in the gaps; in
                // transparent mode they would keep the old pixels.
                dc->SetBkMode(OPAQUE);
            }
            Canvas->FillRect(Rect);
            return true;
        case sfBitmap:
        case sfBitmapList: {
            TBitmap* picture = GetStyle() == sfBitmap ? GetBitmap() : GetListBitmap();
            if (picture->Empty()) {
                fillInner();
                return false;
            }
            uint16_t flags = FOptions.Contains(foQuickDraw) ? 0 : ELMDrawPalette;
            TRect dest = Rect;
            switch (GetTileMode()) {
                case tmNone:
                    fillInner();
                    // If alignment gives (80,40,100,50) in a Rect of (0,0,100,50), offsets 5 and
                    // -5 move it to (85,35,105,45), and the clip below cuts off the part right of
                    // 100.
                    dest = ELMAlignRect(TSize{picture->GetWidth(), picture->GetHeight()}, Rect, FAlignment);
                    OffsetRect(dest, FOffsetX, FOffsetY);
                    break;
                case tmCenter:
                    fillInner();
                    flags |= ELMDrawCenter;
                    break;
                // Stretching and tiling spread the picture over the whole area, so the background
                // is not filled first.
                case tmStretch: flags |= ELMDrawStretch; break;
                default: flags |= ELMDrawTile; break;
            }
            // The picture never paints outside the area the fill was given.
            elmgraph::ClipGuard clip(Canvas, Rect, 0);
            TRect drawn;
            ELMDrawBitmapExt(Canvas, dest, picture, flags, clNone, drawn);
            return true;
        }
        case sfGradient: {
            TELMGradient* g = GetGradient();
            uint32_t flags = 0;
            if (FOptions.Contains(foGrUseBitmap)) flags |= ELMGradientBitmap;
            // The same setting decides whether the gradient owns a palette, so the flag is never
            // set while PaletteRealize is off and the handle is null.
            if (g->GetPaletteRealize()) flags |= ELMDrawPalette;
            ELMDrawGradient(Canvas, Rect, g->GetStyle(), &g->GetColorTable(), g->GetPalette(), flags, 0);
            return true;
        }
        // With sfNone nothing is painted, not even the background that foFillInner asks for.
        default: return false;
    }
}
