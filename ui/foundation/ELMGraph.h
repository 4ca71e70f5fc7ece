// The drawing vocabulary shared by the library's settings objects, drawing procedures and
// controls (values in order from 0, one byte each), and the free drawing procedures every
// control paints with: frames and bevels, arrows, bitmaps (placed, stretched, tiled,
// transparent, disabled), gradients, text with effects, glyph-and-text layout, button faces and
// window placement. The procedures keep no state of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/rtl/Set.h"
#include "platform/os/SysTypes.h"

class TBitmap;
class TCanvas;
class TFont;
class TGraphic;
class TWinControl;
class TELM3DCaption;

enum TELMOrientation : uint8_t { toHorizontal, toVertical };
enum TELMBevelStyle : uint8_t { bvNone, bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal, bvShadow };
enum TELMBevelMode : uint8_t { bmCustom, bmStandard, bmEdge, bmWindows };
enum TELMBorderStyle : uint8_t {
    lsNone,
    lsSingle,
    lsLowered,
    lsRaised,
    lsRaisedspb,
    lsLoweredspb,
    lsRaisedExt,
    lsLoweredExt,
    lsFrameInset,
    lsFrameOffset,
    lsWindowBorder,
    lsSingleRaised,
    lsSingleLowered,
    lsDoubleRaised,
    lsDoubleLowered
};
enum TELMEdgeStyle : uint8_t {
    etRaisedInner,
    etRaisedOuter,
    etSunkenInner,
    etSunkenOuter,
    etBump,
    etEtched,
    etRaised,
    etSunken
};
enum TELMFrameSide : uint8_t { fsBottom, fsLeft, fsRight, fsTop };
using TELMFrameSides = TSet<TELMFrameSide, 8>;
enum TELMTextArrange : uint8_t { taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom, taBottomLeft };
enum TELMAlignment : uint8_t {
    agTopLeft,
    agTopCenter,
    agTopRight,
    agCenterLeft,
    agCenter,
    agCenterRight,
    agBottomLeft,
    agBottomCenter,
    agBottomRight
};
enum TELMFillStyle : uint8_t { sfNone, sfBrushBitmap, sfBrush, sfBitmap, sfBitmapList, sfGradient };
enum TELMTileMode : uint8_t { tmNone, tmCenter, tmStretch, tmTile };
enum TELMGradientStyle : uint8_t {
    gstHorizontal,
    gstVertical,
    gstSquare,
    gstElliptic,
    gstTopLeft,
    gstTopRight,
    gstBottomLeft,
    gstBottomRight,
    gstTopLeftDiagonal,
    gstTopRightDiagonal
};
enum TELMGlyphTextFocusStyle : uint8_t { fcControl, fcText, fcGlyph, fcGlyphText, fcNone };
enum TELMThreeDStyle : uint8_t {
    tdNone,
    tdSunken,
    tdRaised,
    tdSunkenShadow,
    tdRaisedShadow,
    tdPColorSunken,
    tdPColorRaised,
    tdShadow,
    tdOutline,
    tdExtrude,
    tdExtrudeEnh
};
enum TELMThreeDOrientation : uint8_t { toBottomLeft, toBottomRight, toTopLeft, toTopRight };
enum TELMDisabledStyle : uint8_t { dsAuto, dsStandard, ds3d, dsNone };
enum TELMBitmapStyle : uint8_t {
    sbNone,
    sbAutosize,
    sbCenter,
    sbStretch,
    sbTile,
    sbKeepAspRatio,
    sbKeepWidth,
    sbKeepHeight
};
enum TELMSavePixelFormat : uint8_t { spfDefault, spfMono, spf4bit, spf8bit, spf16bit };
enum TELMFillOption : uint8_t { foFillInner, foQuickDraw, foGrUseBitmap };
using TELMFillOptions = TSet<TELMFillOption, 8>;
// Where a dialog is placed, and in what.
enum TELMDlgPosition : uint8_t {
    bpCustom,
    bpTopLeft,
    bpTopCenter,
    bpTopRight,
    bpCenterLeft,
    bpCenter,
    bpCenterRight,
    bpBottomLeft,
    bpBottomCenter,
    bpBottomRight
};
enum TELMDlgPosRel : uint8_t { brScreen, brScreenWorkArea, brMainForm, brActiveWindow };
enum TELMUserButtonStyle : uint8_t {
    ubsWin31,
    ubsWin40,
    ubsDelphi,
    ubsDelphiFlat,
    ubsFlat,
    ubsFlatUnColored,
    ubsNavigator,
    ubsExplorer,
    ubsExplorerColored,
    ubsIntegrated,
    ubsCombo,
    ubsOffice,
    ubsOfficeTransp,
    ubsWin40Ext
};
enum TELMArrowPosition : uint8_t { apRightText, apLeftText, apRightGlyph, apLeftGlyph };

// Degrees, 0 to 360.
using TELMAngle = uint16_t;
// 2..236 colours of a gradient.
using TELMColorCount = uint8_t;
// 0..50 and 0..255.
using TELMBevelWidth = uint8_t;
using TELMBorderWidth = uint8_t;
// 2..10.
using TELMDDArrowSize = uint8_t;
// A list of colours: the stops of a gradient or its computed ramp (RGB values).
using TELMColorList = std::vector<TColor>;

// The flags 64, 128 and 256 for the focus styles fcText, fcGlyph and fcGlyphText; 0 otherwise.
uint16_t ELMFocusStyleFlags(int32_t Value);

// ---- Frames and bevels -------------------------------------------------------------------

// A standard border style by the system edge painter; R moves inwards by the frame. Flags are
// added to the edge flags.
void ELMDrawStdFrame(TCanvas* Canvas, TRect& R, TELMBorderStyle Style, uint32_t Flags);
// The width one standard frame takes: 0, 1 or 2.
int32_t ELMFrameSidesCount(TELMBorderStyle Style);
// A bevel of Width pixels; R moves inwards (Width + 1 for the frame styles). False when the
// style draws nothing (bvNone, bvShadow).
bool ELMDrawBevelFrame(TCanvas* Canvas, TRect& R, TELMBevelStyle Style, int32_t Width, TColor LightColor,
                       TColor ShadowColor);
// A solid shadow ShadowWidth pixels deep along the right and bottom edges (the two corner squares
// it leaves in BackColor unless Transparent), then FrameCount one-pixel frames in FrameColor
// inside the rest; R becomes the area inside them.
void ELMDrawShadowFrame(TCanvas* Canvas, TRect& R, int32_t ShadowWidth, int32_t FrameCount, TColor ShadowColor,
                        TColor FrameColor, TColor BackColor, bool Transparent);
// A filled triangle of Size rows (2 to 15; other sizes draw nothing) pointing down or up from
// (X, Y). A disabled arrow is embossed: highlight one pixel down-right, then grey.
void ELMDrawArrow(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Size, TColor Color, bool Down, bool Enabled);
// Inset by Inset pixels, then the dotted focus frame with the text colour TextColor.
void ELMDrawFocusRectangle(TCanvas* Canvas, TRect R, int32_t Inset, TColor TextColor);

// ---- Bitmaps -----------------------------------------------------------------------------

// Drawing flags shared by the bitmap procedures, the image lists and the fill objects.
constexpr uint16_t ELMDrawClip = 0x0001;         // clip to the destination (clipping variants)
constexpr uint16_t ELMDrawCenter = 0x0008;       // centred, unscaled
constexpr uint16_t ELMDrawStretch = 0x0010;      // stretched into the destination
constexpr uint16_t ELMDrawTile = 0x0020;         // tiled
constexpr uint16_t ELMDrawTransparent = 0x0040;  // transparent by a given colour
constexpr uint16_t ELMDrawBrushCopy = 0x0080;    // the bitmap's transparent colour replaced by a given one
constexpr uint16_t ELMDrawMasked = 0x0100;       // transparent by a given mask
constexpr uint16_t ELMDrawKeepHeight = 0x0200;   // with ELMDrawStretch
constexpr uint16_t ELMDrawKeepWidth = 0x0400;    // with ELMDrawStretch
constexpr uint16_t ELMDrawKeepAspect = 0x0600;   // with ELMDrawStretch
constexpr uint16_t ELMDrawPalette = 0x1000;      // select and realise the bitmap's palette

// The core painter: SrcRect of SrcCanvas into DestRect by Flags. Bitmap is the source bitmap
// for ELMDrawBrushCopy (SrcCanvas may then be nullptr); Mask is the canvas of a monochrome mask
// laid out like the source, for ELMDrawMasked. DrawnRect receives the image box (empty when
// nothing was drawn). An empty source draws nothing.
void ELMDrawBitmapTransparent(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, const TRect& SrcRect,
                              uint16_t Flags, TColor TransparentColor, HPALETTE Palette, TBitmap* Bitmap, TCanvas* Mask,
                              TRect& DrawnRect);
// The same with ELMDrawClip honoured: clipped to DestRect moved by the packed ClipOffset (low 16
// bits right, high 16 bits down).
void ELMDrawBitmapTransparentClipped(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, const TRect& SrcRect,
                                     uint16_t Flags, uint32_t ClipOffset, TColor TransparentColor, HPALETTE Palette,
                                     TBitmap* Bitmap, TCanvas* Mask, TRect& DrawnRect);
// ImageBitmap receives SrcRect of SrcCanvas with its TransparentColor pixels black, MaskBitmap
// the monochrome mask (white where transparent).
void ELMSplitMask(TCanvas* SrcCanvas, const TRect& SrcRect, TBitmap* MaskBitmap, TBitmap* ImageBitmap,
                  TColor TransparentColor);
void ELMSplitBitmapMask(TBitmap* Bitmap, TBitmap* MaskBitmap, TBitmap* ImageBitmap, TColor TransparentColor);
// The whole bitmap into DestRect by Flags (no mask can be given: ELMDrawMasked alone copies).
void ELMDrawBitmapExt(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, uint16_t Flags, TColor TransparentColor,
                      TRect& DrawnRect);
void ELMDrawBitmapClipped(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, uint16_t Flags, uint32_t ClipOffset,
                          TColor TransparentColor);
// Resizes the bitmap to R's size and fills it with Color; nothing for an empty R.
void ELMFillBitmap(TBitmap* Bitmap, const TRect& R, TColor Color);
// Sizes the bitmap to the graphic, fills it with Color and draws the graphic on it.
void ELMDrawGraphicOnColor(TBitmap* Bitmap, TGraphic* Graphic, TColor Color);
// The embossed disabled look of Source drawn into Target at (X, Y).
void ELMMakeDisabledGlyph(TBitmap* Target, TBitmap* Source, int32_t X, int32_t Y);
// The four-tone flat look of Source (white, highlight, shadow, black by brightness).
void ELMMakeFlatGlyph(TBitmap* Target, TBitmap* Source);

// ---- Gradients ---------------------------------------------------------------------------

constexpr uint32_t ELMGradientClip = 0x0001;    // clip to R (moved by the clip offset)
constexpr uint32_t ELMGradientBitmap = 0x0004;  // draw off-screen, then copy
// ELMDrawPalette (0x1000) selects and realises the palette.

// Appends Count colours running from A to B to List (emptied first with Clear). Appending starts
// at the second colour so that a continued ramp does not repeat the shared stop; a ramp of one
// colour is A.
void ELMColorRamp(TELMColorList* List, TColor A, TColor B, int32_t Count, bool Clear);
// A palette of the colours (owned by the caller, DeletePalette).
HPALETTE ELMCreateRampPalette(const TELMColorList& Colors);
// Fills R with the colours in bands of Style. Nothing for a missing or empty list or an empty R.
void ELMDrawGradient(TCanvas* Canvas, const TRect& R, TELMGradientStyle Style, const TELMColorList* Colors,
                     HPALETTE Palette, uint32_t Flags, uint32_t ClipOffset);
void ELMDrawTwoColorGradient(TCanvas* Canvas, const TRect& R, TColor Color1, TColor Color2, uint8_t Count,
                             TELMGradientStyle Style, uint32_t Flags, uint32_t ClipOffset);

// ---- Text --------------------------------------------------------------------------------

// The DrawText alignment flags of an alignment (DT_LEFT | DT_TOP for agTopLeft ...).
uint32_t ELMAlignmentTextFlags(TELMAlignment Alignment);
// A rectangle of Size placed in R at Alignment, centring by half the free space.
TRect ELMAlignRect(TSize Size, const TRect& R, TELMAlignment Alignment);
// Measures a caption into R (the top-left kept). Caption3D may be nullptr, a TELM3DCaption or a
// TELMFxCaption (whose text position it sets). R grows by 2 * (Margin + 1).
void ELMMeasureFxText(TCanvas* Canvas, const AnsiString& Text, TELM3DCaption* Caption3D, TRect& R, TFont* Font,
                      bool WordWrap, bool ShowAccelChar, int32_t Margin, uint32_t Flags);
void ELMMeasureText(const AnsiString& Text, TELM3DCaption* Caption3D, TRect& R, TFont* Font, bool WordWrap,
                    bool ShowAccelChar, int32_t Margin, uint32_t Flags);
// The measured caption placed in R by Alignment.
void ELMAlignTextRect(TELMAlignment Alignment, const AnsiString& Text, TELM3DCaption* Caption3D, const TRect& R,
                      TFont* Font, bool WordWrap, bool ShowAccelChar, uint32_t Flags, TRect& Result);
// Options of ELMDrawTextFx.
constexpr uint32_t ELMTextEnabled = 0x0002;
constexpr uint32_t ELMTextDisabledSunken = 0x0004;
constexpr uint32_t ELMTextClip = 0x0008;
// Draws a caption with the effects of Caption3D (nullptr: plain DrawTextEx with Flags). ClipRect
// (nullptr: R) is used with ELMTextClip.
void ELMDrawTextFx(TCanvas* Canvas, const AnsiString& Text, TELM3DCaption* Caption3D, const TRect& R, uint32_t Flags,
                   uint32_t Options, const TRect* ClipRect);
// The text metric of a font on the screen, of a canvas's font, and a text's extent in a font.
bool ELMFontTextMetrics(TFont* Font, TTextMetric& Metric);
bool ELMCanvasTextMetrics(TCanvas* Canvas, TTextMetric& Metric);
TSize ELMTextExtent(const AnsiString& Text, TFont* Font);

// ---- Glyph, caption and button -------------------------------------------------------------

// Drawing flags of ELMDrawGlyphAndText.
constexpr uint32_t ELMGTEnabled = 0x0002;
constexpr uint32_t ELMGTKeepBlock = 0x0020;  // text and glyph keep their block positions
constexpr uint32_t ELMGTFocusText = 0x0040;
constexpr uint32_t ELMGTFocusGlyph = 0x0080;
constexpr uint32_t ELMGTFocusBoth = 0x0100;
constexpr uint32_t ELMGTNoDraw = 0x0200;     // lay out only
constexpr uint32_t ELMGTLimitText = 0x0800;  // the text ends inside the drawing rectangle

// The settings of a glyph/text layout or a button layout that the layout reads.
struct TELMLayoutSettings {
    TELMTextArrange AlignText2Glyph = taRight;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t Spacing = 2;
    TELMAlignment Alignment = agTopLeft;
    // Button layouts only.
    bool Arrow = false;
    TColor ArrowColor = clBlack;
    int32_t ArrowIndent = 3;
    TELMArrowPosition ArrowPosition = apRightText;
    TELMDDArrowSize ArrowSize = 3;
};

// A glyph image: SourceRect of Image (the glyph size), with an optional mask canvas laid out like
// the image. Without a mask and with Transparent set, TransparentColor marks the see-through
// pixels; with Transparent clear the glyph is copied.
struct TELMGlyphImage {
    TCanvas* Image = nullptr;
    TCanvas* Mask = nullptr;
    TRect SourceRect;
    TColor TransparentColor = clNone;
    bool Transparent = true;
};

// What the layout computed.
struct TELMGlyphTextRects {
    TRect TextRect;
    TRect GlyphRect;
    TRect FocusRect;  // empty without a focus flag
    TPoint ArrowPos;
};

// Lays out and draws glyph, caption and drop-down arrow in R. TextFlags are DrawText flags.
void ELMDrawGlyphAndText(TCanvas* Canvas, const TRect& R, const AnsiString& Text, TELM3DCaption* Caption3D,
                         const TELMLayoutSettings& Layout, const TELMGlyphImage* Glyph, bool WordWrap,
                         bool ShowAccelChar, uint32_t DrawFlags, uint32_t TextFlags, TELMGlyphTextRects* Rects);
// The same with a whole bitmap as the glyph (nullptr or empty: none).
void ELMDrawBitmapGlyphAndText(TCanvas* Canvas, const TRect& R, const AnsiString& Text, TELM3DCaption* Caption3D,
                               const TELMLayoutSettings& Layout, TBitmap* Glyph, TColor TransparentColor, bool WordWrap,
                               bool ShowAccelChar, uint32_t DrawFlags, uint32_t TextFlags, TELMGlyphTextRects* Rects);

// Button face flags.
constexpr uint32_t ELMBFRounded = 0x0001;   // classic face: rounded corners
constexpr uint32_t ELMBFFocused = 0x0002;   // classic face: focused
constexpr uint32_t ELMBFVariant4 = 0x0004;  // classic face: frame variant
constexpr uint32_t ELMBFVariant8 = 0x0008;  // classic face: frame variant
constexpr uint32_t ELMBFDefault = 0x0020;
constexpr uint32_t ELMBFHot = 0x0040;
constexpr uint32_t ELMBFDropDown = 0x0080;
constexpr uint32_t ELMBFDropDownArrow = 0x0100;
constexpr uint32_t ELMBFThemed = 0x0200;

// The frame and face of a button of Style in State (0..7: 1 and 7 disabled; 3, 4, 6, 7
// pressed; 3 checked). R receives the content rectangle. Themes are never active here.
void ELMDrawButtonFace(TCanvas* Canvas, TRect& R, TELMUserButtonStyle Style, uint8_t State, uint32_t Flags, bool Hot,
                       void* ThemeHandle, TColor FaceColor);
bool ELMDrawClassicButtonFace(TCanvas* Canvas, bool Hot, TRect& R, TELMUserButtonStyle Style, uint8_t State,
                              uint32_t Flags, TColor FaceColor);

// ---- Windows and dialogs -------------------------------------------------------------------

// The reference rectangle of a dialog position (screen coordinates).
TRect ELMGetDialogPosRect(TELMDlgPosRel Relative);
// Moves the window to Position inside the reference rectangle, kept inside the desktop.
void ELMPositionWindow(TWinControl* Window, TELMDlgPosition Position, TELMDlgPosRel Relative);
// The same in a given reference rectangle (screen coordinates).
void ELMPositionWindowInRect(TWinControl* Window, TELMDlgPosition Position, const TRect& Reference);
// R moved to the centre of the screen.
TRect ELMCenterRectOnScreen(const TRect& R);
// The dialog show effect: growing focus rectangles from (X, Y) (the cursor when X < 0) to the
// window's rectangle, drawn twice so the second pass erases the first. Answers the steps drawn
// per pass.
int32_t ELMExplodeRect(TWinControl* Window);
int32_t ELMExplodeRectExt(TWinControl* Window, int32_t X, int32_t Y, int32_t Delay, int32_t Steps);

// ---- Strings -------------------------------------------------------------------------------

// nullptr-safe: an empty string for nullptr.
const char* ELMStrToPChar(const AnsiString& S);
AnsiString ELMCopy(const AnsiString& S, int32_t Index, int32_t Count);
void ELMInsert(const AnsiString& Source, AnsiString& S, int32_t Index);
