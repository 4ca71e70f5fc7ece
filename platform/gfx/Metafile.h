// TMetafile: an enhanced metafile (EMF, also a dual-mode EMF+ one, drawn through its EMF records) or
// a placeable Windows metafile (WMF), kept as the bytes it was loaded from and drawn stretched into a
// rectangle (and clipped to it). The
// system's metafile libraries turn it into SVG, which the SVG renderer paints onto the canvas's
// cairo context (as vectors on a printer's PDF page). Bytes that form no metafile are kept as they
// are: such a metafile has no size and draws a grey crossed box, as does one a library refuses.
// Nothing here raises for damaged bytes.
//
// The bytes are checked before any library sees them: every record lies inside the file and holds
// its fields, and the libraries are handed a copy of exactly the checked records up to the end record
// (EMF records the record checker does not know and nothing here draws are left out of it: reserved types,
// printer escapes, colour management, text justification, OpenGL (GLS) data). A text record of several
// strings (PolyTextOut) is handed on as one single-string text record (ExtTextOut) per string, drawn at its
// reference point with the font, colour and alignment then selected.
//
// EMF (all values little-endian; a record is u32 type, u32 size in bytes (>= 8, a multiple of 4),
// then its fields; the first is the header, the last the end record, type 14):
// | offset | size | field                                                    |
// |--------|------|----------------------------------------------------------|
// | 0      | 4    | type 1 (header)                                          |
// | 4      | 4    | header record size (>= 88)                               |
// | 8      | 16   | bounds: left, top, right, bottom (device pixels)         |
// | 24     | 16   | frame: left, top, right, bottom (0.01 mm; gives the size) |
// | 40     | 4    | signature " EMF" (0x464D4520)                            |
// | 44     | 4    | version                                                  |
// | 48     | 4    | file size in bytes (the records end there)               |
// | 52     | 4    | record count                                             |
// | 56     | 32   | handles, description, palette, reference device          |
// PolyTextOut (type 96 ANSI, 97 UTF-16): at 8 bounds (16), at 24 graphics mode, x and y scale (4 each), at 36
// the string count, at 40 that many entries of 40 bytes: reference point (8), character count, string offset,
// options (0x100: the rectangle is to be ignored), rectangle (16), spacing offset (one u32 per character);
// offsets count from the record's start, and each string and spacing lies inside the record.
// An EMF+ comment (type 70, u32 data size, "EMF+" 0x2B464D45, then EMF+ records of u16 type,
// u16 flags, u32 size (>= 12, a multiple of 4), u32 data size (<= size - 12)) has each of its
// records inside the comment; an EMF+ header (type 0x4001) must carry the dual-mode flag (0x0001),
// as a file drawn by EMF+ records alone has nothing the converter draws.
//
// WMF (little-endian; sizes in 16-bit words; a record is u32 size (>= 3 words), u16 function,
// then its parameters; the last is the end record, size 3, function 0):
// | offset | size | field                                                    |
// |--------|------|----------------------------------------------------------|
// | 0      | 4    | placeable key 0x9AC6CDD7                                 |
// | 4      | 2    | handle (0)                                               |
// | 6      | 8    | bounding box: left, top, right, bottom (i16, units)      |
// | 14     | 2    | units per inch (> 0; with the box gives the size)        |
// | 16     | 4    | reserved                                                 |
// | 20     | 2    | checksum: XOR of the ten words before it                 |
// | 22     | 2    | type (1 memory, 2 disk)                                  |
// | 24     | 2    | header size (9 words)                                    |
// | 26     | 2    | version                                                  |
// | 28     | 4    | size of the metafile from offset 22, in words            |
// | 32     | 2    | object count                                             |
// | 34     | 4    | largest record, in words (no record is larger)           |
// | 38     | 2    | members (0)                                              |
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"

enum TMetafileFormat { mfNone, mfEnhanced, mfWindows };

class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;

    // True when no bytes are held; damaged bytes still count as held (they are saved again).
    bool Empty() const override { return FBytes.empty(); }
    // The size at 96 pixels per inch, from the frame (EMF) or the bounding box (WMF); 0 for bytes
    // that form no metafile.
    int32_t GetWidth() const override { return FWidth; }
    int32_t GetHeight() const override { return FHeight; }
    void SetWidth(int32_t) override {}
    void SetHeight(int32_t) override {}
    // What the bytes were recognised as; mfNone for bytes that form no metafile.
    TMetafileFormat GetFormat() const { return FFormat; }
    bool GetEnhanced() const { return FFormat == mfEnhanced; }
    // Draws the picture stretched into r, or the grey crossed box over r when there is none.
    void Draw(TCanvas* canvas, const TRect& r) override;
    // Keeps the bytes and recognises them; never raises for their content.
    void LoadFromBytes(const std::vector<uint8_t>& data) override;
    std::vector<uint8_t> SaveToBytes() const override { return FBytes; }
    std::unique_ptr<TGraphic> Clone() const override;

private:
    struct TRendered;
    // The picture as the SVG renderer holds it, made on first use; nullptr when a library refused it.
    TRendered* Rendered();

    std::vector<uint8_t> FBytes;
    TMetafileFormat FFormat = mfNone;
    std::vector<uint8_t> FRecords;  // the checked records the converter is handed
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::unique_ptr<TRendered> FRendered;
    bool FRenderTried = false;
};
