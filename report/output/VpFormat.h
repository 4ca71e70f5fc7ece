// The VPS page snapshot stream: the recorded form of one report run, written by TVrVPSWriter
// (VpFiler.h) and read by TVPConverter (VpRender.h).
//
// Primitives (little-endian, no padding): byte; u16; i32; float (IEEE single); string = length
// prefix + bytes (n < 192: one byte n; 192 <= n <= 16383: (n + 0xC000) >> 8, n & 0xFF; versions
// below 2016 only the one-byte form); point = float X, float Y (inches, origin and scale
// applied); rect = two points; graphic = kind byte (1 bitmap, 2 metafile, 3 icon, 4 other) +
// i32 n + n bytes, or kind + 128 + i32 offset of an earlier graphic's length field.
//
// File header (version 5130):
// | field                            | type     | notes                                        |
// |----------------------------------|----------|----------------------------------------------|
// | signature                        | byte     | 90 'Z' (81 'Q' = 1101, 89 'Y' = 2009 older)  |
// | version                          | u16      | only after 'Z'                               |
// | title                            | string   | version >= 2010                              |
// | page count, first page, last page| i32 x3   | 16-bit signed below 2018                     |
// | page width, page height          | float x2 | inches                                       |
// | left, right, top, bottom waste   | float x4 | inches                                       |
// | orientation                      | byte     |                                              |
// | bin u16, collate byte, duplex byte|         | version >= 2000                              |
// | copies, paper size, paper width, paper length | u16 x4 | tenths of a millimetre          |
// | output name                      | string   |                                              |
//
// Page record: byte 80; i32 previous-page offset (0 = first); i32 next-page offset (0 = last);
// page number (i32, u16 below 2018); page width and height (2 floats, one byte below 2000);
// orientation byte and bin u16 (version >= 5130); commands; byte 82.
//
// Commands (operands in order): 1 Arc pt x4; 2 BrushCopy g rect rect i32; 3 Chord pt x4;
// 4 CopyRect rect i32 rect (read only); 5 Draw g pt; 6 DrawFocusRect rect; 7 Ellipse pt pt;
// 8 FillRect rect; 9 FloodFill pt i32 i32; 10 FrameRect rect; 11 LineTo pt; 12 MoveTo pt;
// 13 Pie pt x4; 14 Polygon u16 h + (h+1) pts; 15 Polyline likewise; 16 PrintBitmap g pt float
// float; 17 PrintBitmapRect g pt pt; 18 Rectangle pt pt; 19 TabRectangle pt pt; 20 RoundRect pt
// pt float float; 21 StretchDraw g rect; 22 TextRect rect pt string; 23/24/25 centre/left/right
// text: float Y, string, float X; 26 text background mode byte; 27 background colour i32;
// 28/29 ScaleX/ScaleY float; 30 device string; 31 i32 n + n device bytes; 32/33 block text:
// float Y, string, float X, float width; 34 transparent-bitmaps byte; 35 output option byte;
// 36 i32 n + n image bytes, string type, pt, pt; 37 print variable: string name, byte capacity,
// byte length, capacity bytes; 40 brush i32 byte byte [g] (read only); 41 brush colour i32;
// 42 brush style byte; 43 byte flag [g]; 50 whole font (read only); 51 name string; 52 colour
// i32; 53 pitch byte; 54 float height [float width reference >= 2000]; 55 bold; 56 underline;
// 57 italic; 58 strikeout; 59 superscript; 60 subscript (bytes); 61 rotation u16; 62 align byte;
// 63 charset byte; 70 pen i32 byte byte float (read only); 71 pen colour i32; 72 mode byte;
// 73 style byte; 74 width float (inches); 80 page start; 82 page end; 83 three floats (ascent,
// descent, line height); 84/85/86 allow preview only / printer only / all; 87 orientation byte;
// 88 device item string.
//
// Print variable records (after code 37 and the name): value: capacity = length = value size,
// then the bytes; pending: capacity 128, length 255, i32 link (0 = none) + zeros; link: capacity
// 4, length 254, i32 offset. Offsets point at the capacity byte of the target record.
//
// In-text tokens: 0xFD "$VPCM" + two digits (a macro), 0xFD "$VPCV" 0xFC name 0xFB (a print
// variable).
#pragma once

#include <cstdint>

namespace vps {
constexpr uint8_t kSignatureQ = 81, kSignatureY = 89, kSignatureZ = 90;
constexpr uint16_t kVersion = 5130;
constexpr uint8_t kPageStart = 80, kPageEnd = 82;
constexpr uint32_t kMaxString = 16383;
constexpr uint8_t kVarPending = 255, kVarLink = 254;
constexpr uint8_t kPendingCapacity = 128;
constexpr const char* kWidthSample = "abcdefg hijklmnop qrstuv wxyz ABCDEFG HIJKLMNOP QRSTUV WXYZ 0123456789";
}  // namespace vps
