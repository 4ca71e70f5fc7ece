/*
 * Builds small metafiles in memory, byte by byte, as input for tests. An EMF starts with a header
 * whose size and record count are unknown, then takes shapes and optional extra records, and
 * EmfEnd closes it and fills in both figures. Each writer must therefore count exactly the records
 * it appends. The EMF+ variant stores the same shapes twice, as EMF+ and as GDI records, and the
 * WMF variant has its own header, checksum and word-sized records.
 */
#include "testing/gfx/MetafileBuilder.h"

#include <cstring>

#include "platform/rtl/ByteOrder.h"

namespace {
class TBytes {
public:
    std::vector<uint8_t> Data;
    void U16(uint16_t v) { Put(v); }
    void U32(uint32_t v) { Put(v); }
    void I16(int16_t v) { Put(v); }
    void I32(int32_t v) { Put(v); }
    void F32(float v) { Put(v); }
    void Set32(size_t at, uint32_t v) { StoreLE(Data.data() + at, v); }
    void Set16(size_t at, uint16_t v) { StoreLE(Data.data() + at, v); }
    size_t Size() const { return Data.size(); }

private:
    template <class T>
    void Put(T v) {
        Data.resize(Data.size() + sizeof(T));
        StoreLE(Data.data() + Data.size() - sizeof(T), v);
    }
};

constexpr uint32_t kNullPen = 0x80000008;

// The header record of an EMF of width x height pixels; nBytes and nRecords are set by EmfEnd.
void EmfHeader(TBytes& b, int32_t width, int32_t height) {
    // The frame is in hundredths of a millimetre at 96 dpi, so 96 pixels become 2540, which is
    // 25.4 mm. The reference device agrees: 1920 pixels over 508 mm.
    b.U32(1);
    b.U32(108);
    for (int32_t v : {0, 0, width - 1, height - 1}) b.I32(v);                              // bounds
    for (int32_t v : {0, 0, width * 2540 / 96, height * 2540 / 96}) b.I32(v);              // frame
    b.U32(0x464D4520);                                                                     // signature
    b.U32(0x10000);                                                                        // version
    b.U32(0);                                                                              // bytes
    b.U32(0);                                                                              // records
    b.U16(2);                                                                              // handles
    b.U16(0);                                                                              // reserved
    for (int i = 0; i < 3; ++i) b.U32(0);                                                  // description, palette
    for (uint32_t v : {1920u, 1080u, 508u, 286u, 0u, 0u, 0u, 508000u, 286000u}) b.U32(v);  // reference device
}

void EmfEnd(TBytes& b, uint32_t records) {
    // The end record must be appended before the byte count at offset 48 is taken, as the total
    // includes it. The caller's count leaves it out, hence the 1 added at offset 52.
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) b.U32(v);
    b.Set32(48, uint32_t(b.Size()));
    b.Set32(52, records + 1);
}

// An EMF comment holding one EMF+ record of the given type, flags and data.
void EmfPlusComment(TBytes& b, uint16_t type, uint16_t flags, const TBytes& data) {
    // Sizes nest: 24 bytes of data make an EMF+ record of 36, a comment payload of 40 with the
    // signature, and an EMF record of 52. Nothing is padded here, so the data must be a multiple
    // of 4 bytes.
    const uint32_t record = 12 + uint32_t(data.Size());
    b.U32(70);
    b.U32(12 + 4 + record);
    b.U32(4 + record);
    b.U32(0x2B464D45);
    b.U16(type);
    b.U16(flags);
    b.U32(record);
    b.U32(uint32_t(data.Size()));
    b.Data.insert(b.Data.end(), data.Data.begin(), data.Data.end());
}

// The shapes as GDI records, counted into `records`.
void EmfShapes(TBytes& b, const std::vector<TTestShape>& shapes, uint32_t& records) {
    for (const TTestShape& shape : shapes) {
        for (uint32_t v : {39u, 24u, 1u, 0u, uint32_t(shape.Color), 0u}) b.U32(v);  // create brush 1
        for (uint32_t v : {37u, 12u, 1u, 37u, 12u, kNullPen}) b.U32(v);             // select it, no outline
        for (uint32_t v : {43u, 24u}) b.U32(v);                                     // rectangle
        for (int32_t v : {shape.Box.Left, shape.Box.Top, shape.Box.Right, shape.Box.Bottom}) b.I32(v);
        for (uint32_t v : {40u, 12u, 1u}) b.U32(v);  // delete brush 1
        // Create, two selects, rectangle and delete. Each shape reuses handle 1, so the header's
        // two handles, with 0 reserved, suffice for any number of shapes.
        records += 5;
    }
}
}  // namespace

void TTestEmfRecords::Line(TPoint from, TPoint to, TColor color, int32_t width) {
    TBytes b;
    // Pen 2 stays clear of the brush at handle 1 and the font at 3. It is deselected before being
    // deleted.
    for (uint32_t v : {38u, 28u, 2u, 0u, uint32_t(width), 0u, uint32_t(color)}) b.U32(v);  // create pen 2
    for (uint32_t v : {37u, 12u, 2u}) b.U32(v);                                            // select it
    for (int32_t v : {27, 16, from.X, from.Y}) b.I32(v);                                   // move to
    for (int32_t v : {54, 16, to.X, to.Y}) b.I32(v);                                       // line to
    for (uint32_t v : {37u, 12u, kNullPen, 40u, 12u, 2u}) b.U32(v);                        // put back, delete
    Bytes.insert(Bytes.end(), b.Data.begin(), b.Data.end());
    Count += 6;
}

void TTestEmfRecords::Texts(TTextRecord record, const std::vector<std::pair<TPoint, std::string>>& texts,
                            int32_t height, TColor color) {
    TBytes b;
    b.U32(82);  // create font 3: a logical font alone
    b.U32(8 + 4 + 92);
    b.U32(3);
    // A negative height asks for character height rather than cell height. The 20 bytes here, 8
    // style bytes and 32 two-byte name characters make up the 92.
    for (int32_t v : {-height, 0, 0, 0, 400}) b.I32(v);
    for (int i = 0; i < 8; ++i) b.Data.push_back(0);
    const std::string face = "Sans";
    for (size_t i = 0; i < 32; ++i) b.U16(i < face.size() ? uint16_t(face[i]) : 0);
    for (uint32_t v : {37u, 12u, 3u, 24u, 12u, uint32_t(color), 18u, 12u, 1u, 22u, 12u, 0u}) b.U32(v);
    Count += 5;  // font, select, colour, transparent background, top-left alignment

    const bool wide = record != PolyTextOutA;
    const size_t charSize = wide ? 2 : 1;
    // One text's entry (with or without the rectangle's place) into `entries`, its string and spacing into
    // `tail`, which starts at `tailAt` in the record.
    const auto put = [&](TBytes& entries, TBytes& tail, size_t tailAt, const std::pair<TPoint, std::string>& text,
                         bool rectanglePlace) {
        // Strings are padded to 4 bytes so that the spacing array behind them is aligned: "abc"
        // takes 6 bytes as wide text and is padded to 8. Offsets count from the start of the
        // record, so they are right only if the caller passes the true start of the tail.
        const size_t stringBytes = (text.second.size() * charSize + 3) / 4 * 4;
        for (int32_t v : {text.first.X, text.first.Y}) entries.I32(v);
        entries.U32(uint32_t(text.second.size()));
        entries.U32(uint32_t(tailAt + tail.Size()));
        entries.U32(0x100);  // no rectangle
        if (rectanglePlace)
            for (int i = 0; i < 4; ++i) entries.U32(0);
        entries.U32(uint32_t(tailAt + tail.Size() + stringBytes));
        for (char c : text.second)
            if (wide)
                tail.U16(uint8_t(c));
            else
                tail.Data.push_back(uint8_t(c));
        tail.Data.resize(tail.Size() + stringBytes - text.second.size() * charSize, 0);
        // One advance per character, fixed at six tenths of the height: 12 for a height of 20.
        for (size_t i = 0; i < text.second.size(); ++i) tail.U32(uint32_t(height * 6 / 10));
    };
    const auto fixedPart = [&](uint32_t type, const TBytes& entries, const TBytes& tail, bool withCount) {
        b.U32(type);
        // The fixed fields take 36 bytes, and the poly records add 4 for their text count.
        b.U32(uint32_t(36 + (withCount ? 4 : 0) + entries.Size() + tail.Size()));
        for (int32_t v : {0, 0, -1, -1}) b.I32(v);  // bounds: none given
        b.U32(1);                                   // compatible graphics mode
        b.F32(0);
        b.F32(0);
        if (withCount) b.U32(uint32_t(texts.size()));
        b.Data.insert(b.Data.end(), entries.Data.begin(), entries.Data.end());
        b.Data.insert(b.Data.end(), tail.Data.begin(), tail.Data.end());
        ++Count;
    };
    if (record == ExtTextOutW) {
        for (const auto& text : texts) {
            TBytes entry, tail;
            // An entry without the rectangle is 24 bytes, so the strings start at 60. The poly
            // records below hold all texts at once, with 40 bytes per entry: for two texts the
            // strings start at 120.
            put(entry, tail, 36 + 24, text, false);
            fixedPart(84, entry, tail, false);
        }
    } else {
        TBytes entries, tail;
        for (const auto& text : texts) put(entries, tail, 40 + 40 * texts.size(), text, true);
        fixedPart(record == PolyTextOutA ? 96 : 97, entries, tail, true);
    }
    Bytes.insert(Bytes.end(), b.Data.begin(), b.Data.end());
}

void TTestEmfRecords::Bitmap(const TRect& box, TColor color) {
    TBytes b;
    const uint32_t rgb = uint32_t(color);
    b.U32(81);  // stretch a device-independent bitmap
    // 80 bytes of fixed fields, a 40-byte bitmap header and two rows of 8 bytes: two 3-byte pixels
    // and 2 bytes of padding each.
    b.U32(80 + 40 + 16);
    for (int32_t v : {box.Left, box.Top, box.Right - 1, box.Bottom - 1}) b.I32(v);
    for (int32_t v : {box.Left, box.Top, 0, 0, 2, 2}) b.I32(v);          // destination, source origin and size
    for (uint32_t v : {80u, 40u, 120u, 16u, 0u, 0x00CC0020u}) b.U32(v);  // header, bits, colours, copy
    for (int32_t v : {box.Width(), box.Height()}) b.I32(v);
    for (uint32_t v : {40u, 2u, 2u}) b.U32(v);  // header: size, width, height
    b.U16(1);
    b.U16(24);
    for (uint32_t v : {0u, 16u, 0u, 0u, 0u, 0u}) b.U32(v);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x)
            for (uint32_t shift : {16u, 8u, 0u}) b.Data.push_back(uint8_t(rgb >> shift));  // blue, green, red
        b.U16(0);
    }
    Bytes.insert(Bytes.end(), b.Data.begin(), b.Data.end());
    ++Count;
}

void TTestEmfRecords::WorldTransform(float m11, float m12, float m21, float m22) {
    TBytes b;
    for (uint32_t v : {67u, 12u, 2u}) b.U32(v);  // advanced graphics mode
    // Type, size and six floats make 32 bytes. Both translations are zero, so the transform leaves
    // the origin in place.
    for (uint32_t v : {35u, 32u}) b.U32(v);
    for (float v : {m11, m12, m21, m22, 0.0f, 0.0f}) b.F32(v);
    Bytes.insert(Bytes.end(), b.Data.begin(), b.Data.end());
    Count += 2;
}

std::vector<uint8_t> TestEmf(int32_t width, int32_t height, const std::vector<TTestShape>& shapes) {
    return TestEmfWith(width, height, shapes, TTestEmfRecords{});
}

std::vector<uint8_t> TestEmfWith(int32_t width, int32_t height, const std::vector<TTestShape>& shapes,
                                 const TTestEmfRecords& more) {
    TBytes b;
    EmfHeader(b, width, height);
    uint32_t records = 1;
    EmfShapes(b, shapes, records);
    b.Data.insert(b.Data.end(), more.Bytes.begin(), more.Bytes.end());
    records += more.Count;
    // The extra records use handles up to 3, and the header's count includes the reserved handle
    // 0.
    if (more.Count > 0) b.Set16(56, 4);  // handles 1 to 3: brush, pen, font
    EmfEnd(b, records);
    return b.Data;
}

std::vector<uint8_t> TestEmfPlus(int32_t width, int32_t height, const std::vector<TTestShape>& shapes) {
    TBytes b;
    EmfHeader(b, width, height);
    TBytes header;
    for (uint32_t v : {0xDBC01002u, 0u, 96u, 96u}) header.U32(v);  // version, flags, dpi
    EmfPlusComment(b, 0x4001, 0x0001, header);                     // dual-mode
    for (const TTestShape& shape : shapes) {
        TBytes fill;
        const uint32_t rgb = uint32_t(shape.Color);
        // TColor keeps red in the low byte and ARGB keeps blue there, so the two swap: 0x0000FF
        // becomes 0xFFFF0000.
        fill.U32(0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));  // ARGB
        fill.U32(1);
        for (int32_t v : {shape.Box.Left, shape.Box.Top, shape.Box.Width(), shape.Box.Height()}) fill.F32(float(v));
        EmfPlusComment(b, 0x400A, 0x8000, fill);  // fill rectangles with a colour
    }
    // The 3 are the EMF header and the comments that open and close the EMF+ part. Two shapes give
    // 2 + 3, then 10 GDI records, and EmfEnd makes it 16.
    uint32_t records = uint32_t(shapes.size()) + 3;
    EmfShapes(b, shapes, records);
    EmfPlusComment(b, 0x4002, 0, TBytes{});
    EmfEnd(b, records);
    return b.Data;
}

std::vector<uint8_t> TestWmf(int32_t width, int32_t height, const std::vector<TTestShape>& shapes) {
    TBytes b;
    b.U32(0x9AC6CDD7);
    b.U16(0);
    for (int32_t v : {0, 0, width, height}) b.I16(int16_t(v));
    b.U16(96);  // units per inch
    b.U32(0);
    uint16_t checksum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, so those 20 bytes must be final
    // by now.
    for (size_t i = 0; i < 10; ++i) checksum = uint16_t(checksum ^ LoadLE<uint16_t>(b.Data.data() + 2 * i));
    b.U16(checksum);
    const size_t base = b.Size();
    for (uint16_t v : {1, 9, 0x300}) b.U16(v);
    b.U32(0);  // size, set below
    b.U16(2);  // objects
    // In 16-bit words: the pen record is the longest, with 3 words of size and function and 5 of
    // parameters.
    b.U32(8);  // largest record
    b.U16(0);
    const auto record = [&](uint16_t function, std::initializer_list<int32_t> words) {
        b.U32(uint32_t(3 + words.size()));
        b.U16(function);
        for (int32_t w : words) b.U16(uint16_t(w));
    };
    record(0x020B, {0, 0});           // window origin
    record(0x020C, {height, width});  // window extent
    for (const TTestShape& shape : shapes) {
        const uint32_t rgb = uint32_t(shape.Color);
        // Objects take the lowest free slot, so the brush gets 0 and the pen 1. Deleting both at
        // the end of the loop keeps these numbers valid for the next shape.
        record(0x02FC, {0, int32_t(rgb & 0xFFFF), int32_t(rgb >> 16), 0});  // brush: solid, colour
        record(0x012D, {0});
        record(0x02FA, {5, 0, 0, 0, 0});  // pen: none
        record(0x012D, {1});
        // WMF stores parameters in reverse order, hence bottom and right first.
        record(0x041B, {shape.Box.Bottom, shape.Box.Right, shape.Box.Top, shape.Box.Left});
        record(0x01F0, {0});
        record(0x01F0, {1});
    }
    record(0, {});
    // The size is in words and leaves out the 22-byte placeable header before base.
    b.Set32(base + 6, uint32_t((b.Size() - base) / 2));
    return b.Data;
}
