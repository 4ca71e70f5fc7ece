/*
 * Records a report as a stream of page commands where a printing report would draw. A command is a
 * code byte followed by little-endian operands, with positions in inches after origin and scale;
 * the bytes pass through FBuffer to FOutput. Start() opens the output and writes the header and
 * first page record, NewPage() closes one page and opens the next, and Finish() fills in the page
 * count and releases the output. Pages are chained by offsets patched in later, so code that seeks
 * must flush the buffer first and return to the end. FSuppress mutes recording while base class
 * code runs.
 */
#include "report/output/VpFiler.h"

#include <cmath>
#include <cstring>

#include "platform/gfx/Metafile.h"
#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFormat.h"

namespace {
constexpr size_t kBufferSize = 16384;

// Gives the type byte stored ahead of a picture. A null pointer fails the three casts and gets 4,
// like a graphic of some other class.
uint8_t GraphicKind(TGraphic* graphic) {
    if (dynamic_cast<TBitmap*>(graphic)) return 1;
    if (dynamic_cast<TMetafile*>(graphic)) return 2;
    if (dynamic_cast<TIcon*>(graphic)) return 3;
    return 4;
}
}  // namespace

TVrVPSWriter::TVrVPSWriter(TComponent* AOwner) : TBaseReport(AOwner) {}

void TVrVPSWriter::DeclareProperties(TPropTableBuilder& table) {
    using W = TVrVPSWriter;
    TPropDeclarer<W> d(table);
    d.Integer("FirstPage", &W::GetFirstPage, &W::SetFirstPage).Default(1);
    d.Integer("LastPage", &W::GetLastPage, &W::SetLastPage).Default(9999);
    d.String("StatusFormat", &W::GetStatusFormat, &W::SetStatusFormat);
    d.Enum("LineHeightMethod", &W::GetLineHeightMethod, &W::SetLineHeightMethod,
           {"lhmLinesPerInch", "lhmFont", "lhmUser"})
        .Default(lhmFont);
    d.Integer("LinesPerInch", &W::GetLinesPerInch, &W::SetLinesPerInch).Default(6);
    d.Enum("Units", &W::GetUnits, &W::SetUnits, {"unInch", "unMM", "unCM", "unPoint", "unUser"}).Default(unInch);
    d.Float("UnitsFactor", &W::GetUnitsFactor, &W::SetUnitsFactor);
    d.Float("MarginLeft", &W::GetMarginLeft, &W::SetMarginLeft);
    d.Float("MarginRight", &W::GetMarginRight, &W::SetMarginRight);
    d.Float("MarginTop", &W::GetMarginTop, &W::SetMarginTop);
    d.Float("MarginBottom", &W::GetMarginBottom, &W::SetMarginBottom);
    d.Integer("TabShade", &W::GetTabShade, &W::SetTabShade).Default(0);
    d.String("Title", &W::GetTitle, &W::SetTitle);
    d.Integer("Copies", &W::GetCopies, &W::SetCopies).Default(1);
    d.Enum("Orientation", &W::GetOrientation, &W::SetOrientation, {"poPortrait", "poLandScape", "poDefault"});
    d.Enum("TextBKMode", &W::GetTextBKMode, &W::SetTextBKMode, {"bkTransparent", "bkOpaque"}).Default(bkTransparent);
    d.Float("ScaleX", &W::GetScaleX, &W::SetScaleX);
    d.Float("ScaleY", &W::GetScaleY, &W::SetScaleY);
    d.Enum("AccuracyMethod", &W::GetAccuracyMethod, &W::SetAccuracyMethod, {"amPositioning", "amAppearance"})
        .Default(amAppearance);
    d.String("FileName", &W::GetFileName, &W::SetFileName);
    d.Enum("StreamMode", &W::GetStreamMode, &W::SetStreamMode, {"smMemory", "smFile", "smUser", "smTempFile"})
        .Default(smMemory);
}

// The canvas belongs to the device, which can outlive the writer, and the installed handlers hold
// a pointer to this object.
TVrVPSWriter::~TVrVPSWriter() { UnhookCanvas(); }

// ---- write primitives ----

void TVrVPSWriter::WriteBuffer(const void* data, size_t count) {
    // With FSuppress set, bytes vanish here, so callers need not test it before writing a record.
    if (FSuppress || count == 0 || !FOutput) return;
    // Data that does not fit pushes the buffered bytes out first, which keeps the stream in order.
    // With 16000 bytes waiting, 500 more exceed 16384, so the buffer is flushed and the 500 start
    // at its beginning. A piece larger than the whole buffer goes straight to the output.
    if (FFill + count > kBufferSize) FlushBuffer();
    if (count > kBufferSize) {
        FOutput->WriteBuffer(data, int32_t(count));
        return;
    }
    std::memcpy(FBuffer.data() + FFill, data, count);
    FFill += count;
}

void TVrVPSWriter::FlushBuffer() {
    if (!FOutput || FFill == 0) return;
    // The count is cleared before the write, so that bytes from a write that throws are not sent
    // again by a later flush.
    const size_t fill = FFill;
    FFill = 0;
    FOutput->WriteBuffer(FBuffer.data(), int32_t(fill));
}

int64_t TVrVPSWriter::StreamOffset() {
    // The stream position does not include buffered bytes, so they must be written out before it
    // can serve as a record's offset. FOutput must be set.
    FlushBuffer();
    return FOutput->GetPosition();
}

void TVrVPSWriter::WriteByte(uint8_t value) { WriteBuffer(&value, 1); }

void TVrVPSWriter::WriteWord(uint16_t value) {
    // Low byte first, built by shifts, so the layout does not depend on the machine's byte order.
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    WriteBuffer(b, 2);
}

void TVrVPSWriter::WriteLong(int32_t value) {
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

void TVrVPSWriter::WriteFloat(double value) {
    // Floats are stored in single precision. The bits are copied into an integer so that
    // WriteLong() settles the byte order.
    const float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    WriteLong(int32_t(bits));
}

void TVrVPSWriter::WriteString(const AnsiString& value) {
    // Longer texts cannot be recorded; they are cut to the longest that can.
    size_t n = std::min<size_t>(value.size(), vps::kMaxString);
    // The length prefix takes one byte below 192 and two from there on, the high byte first with
    // its top two bits set. A length of 300 is 0x012C and is written as C1 2C; a first byte of 192
    // or more marks the long form.
    if (n < 192) {
        WriteByte(uint8_t(n));
    } else {
        WriteByte(uint8_t((n + 0xC000) >> 8));
        WriteByte(uint8_t(n & 0xFF));
    }
    WriteBuffer(value.data(), n);
}

void TVrVPSWriter::WritePoint(double x, double y) {
    // Converts to inches, adds the origin, then applies the percent scale. An x of 2 inches with
    // an origin of 0.5 and a scale of 50 is stored as (2 + 0.5) * 50 / 100 = 1.25.
    WriteFloat((XU2I(x) + FOriginX) * FScaleX / 100);
    WriteFloat((YU2I(y) + FOriginY) * FScaleY / 100);
}

// Device pixels are turned into user units first, so that they get the same origin and scale as
// other points.
void TVrVPSWriter::WriteDevicePoint(int32_t x, int32_t y) { WritePoint(XD2U(x), YD2U(y)); }

void TVrVPSWriter::WriteRect(const TRect& r) {
    WriteDevicePoint(r.Left, r.Top);
    WriteDevicePoint(r.Right, r.Bottom);
}

void TVrVPSWriter::WriteGraphic(TGraphic* graphic) {
    if (FSuppress || !FOutput) return;
    const uint8_t kind = graphic ? GraphicKind(graphic) : 4;
    // A pending reuse replaces the picture data with the offset of an earlier copy, marked by
    // adding 128 to the type byte. It serves one picture and is then cleared. The recorded offset
    // becomes the current one, so the picture can be registered again.
    if (FPendingReuse != 0) {
        WriteByte(uint8_t(kind + 128));
        WriteLong(int32_t(FPendingReuse));
        FLastGraphicOffset = FPendingReuse;
        FPendingReuse = 0;
        return;
    }
    // The offset kept for reuse is that of the length field, one past the type byte. With 1000
    // bytes in the stream and 20 in the buffer, the type byte lands at 1020 and the offset is
    // 1021. This avoids a flush but holds only while writing at the end of the stream; otherwise
    // the real position is taken.
    FLastGraphicOffset = FOutput->GetSize() + int64_t(FFill) + 1;
    if (FOutput->GetPosition() != FOutput->GetSize()) FLastGraphicOffset = StreamOffset() + 1;
    WriteByte(kind);
    std::vector<uint8_t> bytes;
    // A null or empty graphic is stored with length 0 and no data.
    if (graphic && !graphic->Empty()) bytes = graphic->SaveToBytes();
    WriteLong(int32_t(bytes.size()));
    WriteBuffer(bytes.data(), bytes.size());
}

// ---- state ----

bool TVrVPSWriter::Recording() { return FPrinting && !FSuppress && !GetOutputInvalid(); }

bool TVrVPSWriter::BeginOutput() {
    CheckPrinting();
    return !GetOutputInvalid();
}

void TVrVPSWriter::WriteBrushState() {
    if (!Recording()) return;
    TBrush* brush = GetCanvas()->GetBrush();
    // State is recorded as differences: a command is written when the value differs from the last
    // one written, or when FForce asks for the full state at the start of a page.
    if (FForce || brush->GetColor() != FBrushColor) {
        FBrushColor = brush->GetColor();
        WriteByte(41);
        WriteLong(FBrushColor);
    }
    if (FForce || uint8_t(brush->GetStyle()) != FBrushStyle) {
        FBrushStyle = uint8_t(brush->GetStyle());
        WriteByte(42);
        WriteByte(FBrushStyle);
    }
    // A brush bitmap is not compared with the previous one, so it is written again on each call
    // while it is set. Its removal is written once, as command 43 with a 0.
    TBitmap* bitmap = brush->GetBitmap();
    if (bitmap && !bitmap->Empty()) {
        WriteByte(43);
        WriteByte(1);
        WriteGraphic(bitmap);
        FBrushBitmap = true;
    } else if (FBrushBitmap || FForce) {
        WriteByte(43);
        WriteByte(0);
        FBrushBitmap = false;
    }
}

void TVrVPSWriter::WritePenState() {
    if (!Recording()) return;
    TPen* pen = GetCanvas()->GetPen();
    if (FForce || pen->GetColor() != FPenColor) {
        FPenColor = pen->GetColor();
        WriteByte(71);
        WriteLong(FPenColor);
    }
    if (FForce || uint8_t(pen->GetMode()) != FPenMode) {
        FPenMode = uint8_t(pen->GetMode());
        WriteByte(72);
        WriteByte(FPenMode);
    }
    if (FForce || uint8_t(pen->GetStyle()) != FPenStyle) {
        FPenStyle = uint8_t(pen->GetStyle());
        WriteByte(73);
        WriteByte(FPenStyle);
    }
    // The width is stored in inches so that it does not depend on the resolution: 3 pixels at 300
    // dpi become 0.01.
    const double width = double(pen->GetWidth()) / FXDPI;
    if (FForce || width != FPenWidth) {
        FPenWidth = width;
        WriteByte(74);
        WriteFloat(width);
    }
}

void TVrVPSWriter::WriteFontState() {
    if (!Recording()) return;
    const TSaveFont& f = FFont;
    TSaveFont& last = FLastFont;
    // Collects whether a change affects the size of the text. If so, the height record at the end
    // is written again even when the height itself is the same.
    bool metricsChanged = false;
    if (FForce || f.Name != last.Name) {
        WriteByte(51);
        WriteString(f.Name);
        last.Name = f.Name;
        metricsChanged = true;
    }
    if (FForce || f.Color != last.Color) {
        WriteByte(52);
        WriteLong(f.Color);
        last.Color = f.Color;
    }
    if (FForce || f.Pitch != last.Pitch) {
        WriteByte(53);
        WriteByte(uint8_t(f.Pitch));
        last.Pitch = f.Pitch;
        metricsChanged = true;
    }
    if (FForce || f.Charset != last.Charset) {
        WriteByte(63);
        WriteByte(uint8_t(f.Charset));
        last.Charset = f.Charset;
        metricsChanged = true;
    }
    // Writes one on/off attribute if it changed. The last argument says whether the attribute
    // counts as a metrics change; superscript and subscript do not.
    auto flag = [&](uint8_t code, bool value, bool& lastValue, bool metrics) {
        if (FForce || value != lastValue) {
            WriteByte(code);
            WriteByte(value ? 1 : 0);
            lastValue = value;
            if (metrics) metricsChanged = true;
        }
    };
    flag(55, f.Bold, last.Bold, true);
    flag(57, f.Italic, last.Italic, true);
    flag(56, f.Underline, last.Underline, true);
    flag(58, f.Strikeout, last.Strikeout, true);
    flag(59, f.Superscript, last.Superscript, false);
    flag(60, f.Subscript, last.Subscript, false);
    if (FForce || f.Rotation != last.Rotation) {
        WriteByte(61);
        WriteWord(uint16_t(f.Rotation));
        last.Rotation = f.Rotation;
    }
    if (FForce || f.Align != last.Align) {
        WriteByte(62);
        WriteByte(f.Align);
        last.Align = f.Align;
    }
    // Comes last, because the width measured here has to reflect the name, pitch, charset and
    // style changes handled above.
    if (FForce || metricsChanged || f.Height != last.Height) {
        WriteByte(54);
        WriteFloat(f.Height);
        // Measuring may touch the font or canvas, and nothing of that may land between the height
        // and the width of this record. The flag is lowered on a throw as well, or the rest of the
        // report would go unrecorded.
        FSuppress = true;
        double reference = 0;
        try {
            // The width of a fixed sample text with the horizontal scale taken out: 3.0 measured
            // at 150 percent is recorded as 2.0.
            reference = TextWidth(vps::kWidthSample) * 100 / FScaleX;
        } catch (...) {
            FSuppress = false;
            throw;
        }
        FSuppress = false;
        WriteFloat(reference);
        last.Size = f.Size;
        last.Height = f.Height;
        last.Width = f.Width;
        last.Ascent = f.Ascent;
    }
}

void TVrVPSWriter::FontChanged() {
    TBaseReport::FontChanged();
    // While a whole font is being assigned its attributes change one at a time, so recording is
    // held back during that phase.
    if (!FInAssignFont) WriteFontState();
}

void TVrVPSWriter::WritePageState() {
    // A page starts with the full state, so that it does not depend on changes recorded on earlier
    // pages. FForce must be lowered on a throw too, or later changes would repeat the whole state.
    FForce = true;
    try {
        WriteBrushState();
        WriteFontState();
        WritePenState();
    } catch (...) {
        FForce = false;
        throw;
    }
    FForce = false;
    WriteByte(28);
    WriteFloat(FScaleX);
    WriteByte(29);
    WriteFloat(FScaleY);
    WriteByte(26);
    WriteByte(uint8_t(FTextBKMode));
    WriteByte(27);
    WriteLong(int32_t(GetCanvas()->GetBkColor()));
    // Carries the known print variables over to the new page as links: four data bytes with the
    // record's signed offset, low byte first. A positive offset belongs to a record still waiting
    // for its value, a negative one to a value already written.
    for (const TVarEntry& v : FVars) {
        AnsiString link(4, '\0');
        const uint32_t offset = uint32_t(int32_t(v.Offset));
        for (int i = 0; i < 4; ++i) link[size_t(i)] = char(offset >> (8 * i));
        WriteVarRecord(v.Name, 4, vps::kVarLink, link);
    }
}

void TVrVPSWriter::HookCanvas() {
    TCanvas* canvas = GetCanvas();
    // The hooked canvas is remembered, because GetCanvas() may answer a different one by the time
    // the handlers are removed.
    FHookedCanvas = canvas;
    FOldBrushChange = canvas->GetBrush()->GetOnChange();
    FOldPenChange = canvas->GetPen()->GetOnChange();
    // The previous handler still runs, and runs first, so a change it makes is included in what is
    // recorded afterwards.
    canvas->GetBrush()->SetOnChange([this](TObject* sender) {
        if (FOldBrushChange) FOldBrushChange(sender);
        WriteBrushState();
    });
    canvas->GetPen()->SetOnChange([this](TObject* sender) {
        if (FOldPenChange) FOldPenChange(sender);
        WritePenState();
    });
}

void TVrVPSWriter::UnhookCanvas() {
    // A second call does nothing, so Finish(), the failure path of Start() and the destructor can
    // call this without knowing which came first.
    if (!FHookedCanvas) return;
    FHookedCanvas->GetBrush()->SetOnChange(FOldBrushChange);
    FHookedCanvas->GetPen()->SetOnChange(FOldPenChange);
    FHookedCanvas = nullptr;
    FOldBrushChange = nullptr;
    FOldPenChange = nullptr;
}

// ---- document and pages ----

void TVrVPSWriter::WriteHeader() {
    TVPBaseDevice* device = Device();
    const bool printers = HasPrinters();
    // Without a printer there is no settings record, and the fields taken from it below get fixed
    // values.
    TPrintSettings* dm = printers ? device->GetDevMode() : nullptr;
    WriteByte(vps::kSignatureZ);
    WriteWord(vps::kVersion);
    WriteString(FTitle);
    // The page count is not known yet. A zero holds its place, and Finish() comes back to this
    // offset with the real number.
    FPageCountOffset = StreamOffset();
    WriteLong(0);
    WriteLong(FFirstPage);
    WriteLong(FLastPage);
    WriteFloat(PageWidthInch());
    WriteFloat(PageHeightInch());
    WriteFloat(FLeftWaste);
    WriteFloat(FRightWaste);
    WriteFloat(FTopWaste);
    WriteFloat(FBottomWaste);
    WriteByte(uint8_t(FOrientation));
    WriteWord(dm ? uint16_t(dm->DefaultSource) : 265);
    WriteByte(device->GetCollate() ? 1 : 0);
    WriteByte(uint8_t(device->GetDuplex()));
    WriteWord(dm ? uint16_t(dm->Copies) : 1);
    WriteWord(dm ? uint16_t(dm->PaperSize) : 1);
    WriteWord(dm ? uint16_t(dm->PaperWidth) : 0);
    WriteWord(dm ? uint16_t(dm->PaperLength) : 0);
    WriteString(FOutputName);
}

void TVrVPSWriter::WritePageHeader() {
    if (FPageInvalid) return;
    // Saves the state as it was before this page, for DropPartialPage() to restore. The callers
    // have already counted the page, hence the count minus one.
    FPageMark.PageOffset = FPageOffset;
    FPageMark.PrevPageOffset = FPrevPageOffset;
    FPageMark.PageCount = FPageCount - 1;
    FPageMark.Vars = FVars;
    FPageMark.Graphics = FGraphics;
    FPageMark.PendingReuse = FPendingReuse;
    FPageMark.LastAllow = FLastAllow;
    FPrevPageOffset = FPageOffset;
    // FPageOffset moves on after the old value has become the previous page, which gives the
    // backward link.
    FPageOffset = StreamOffset();
    TPrintSettings* dm = HasPrinters() ? Device()->GetDevMode() : nullptr;
    WriteByte(vps::kPageStart);
    WriteLong(int32_t(FPrevPageOffset));
    // The forward link sits 5 bytes into the record, after the code byte and the four-byte
    // backward link. EndPage() fills it in by this offset, and Finish() relies on the distance of
    // 5.
    FNextFieldOffset = StreamOffset();
    WriteLong(0);
    WriteLong(FPageCount);
    WriteFloat(PageWidthInch());
    WriteFloat(PageHeightInch());
    WriteByte(uint8_t(FOrientation));
    WriteWord(dm ? uint16_t(dm->DefaultSource) : 512);
    FPageOpen = true;
    WritePageState();
}

void TVrVPSWriter::EndPage(bool last) {
    if (!FPageOpen) return;
    WriteByte(vps::kPageEnd);
    FPageOpen = false;
    // The next record starts where this one ends, so the end offset serves as the forward link; 0
    // closes the chain. A page that ends at 950 gets 950 in its link field. StreamOffset() has
    // emptied the buffer, so the patch can go directly to the stream, and the last seek returns to
    // the end.
    const int64_t end = StreamOffset();
    const int64_t next = last ? 0 : end;
    FOutput->Seek(FNextFieldOffset, soBeginning);
    const int32_t v = int32_t(next);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    FOutput->WriteBuffer(b, 4);
    FOutput->Seek(end, soBeginning);
}

void TVrVPSWriter::Start() {
    CheckNotPrinting();
    FReportDateTime = ::Now();
    FLastAllow = 'V';
    FPageCount = 0;
    FPageCountOffset = FPageOffset = FPrevPageOffset = FNextFieldOffset = 0;
    FPageOpen = false;
    FVars.clear();
    FGraphics.fill(0);
    FPendingReuse = 0;
    FLastGraphicOffset = 0;
    FAborted = false;
    // Runs before the stream mode and file name are read, so what a handler sets here still counts
    // for this run.
    BeforePrintEvent();
    switch (FStreamMode) {
        case smMemory: FOwnedOutput = std::make_unique<TMemoryStream>(); break;
        case smFile: FOwnedOutput = std::make_unique<TFileStream>(FFileName, fmCreate); break;
        case smUser:
            if (!FUserStream) RaiseReportError(MessageText("StreamMode is smUser but Stream is nil"));
            FUserStream->SetPosition(0);
            break;
        case smTempFile: {
            const AnsiString name = GetTempFileName(GetTempPath(), "VR");
            if (name.empty()) throw EFCreateError("Cannot create a temporary page file.");
            FFileName = name;
            FOwnedOutput = std::make_unique<TFileStream>(FFileName, fmCreate);
            break;
        }
    }
    // FOutput is the stream in use, while FOwnedOutput holds the ones made here. A stream given by
    // the user is not owned and is not freed.
    FOutput = FStreamMode == smUser ? FUserStream : FOwnedOutput.get();
    FBuffer.assign(kBufferSize, 0);
    FFill = 0;
    try {
        // With no device assigned, the shared printer device is used in its measuring state; if
        // there is no printer, a private 96 dpi bitmap device takes its place.
        if (!FDevice && !GlobalPrinterDevice()->NoPrinters()) {
            GlobalPrinterDevice()->SetState(1);
        } else if (!FDevice) {
            FOwnDevice = std::make_unique<TVPRenderDevice>(96);
            FDevice = FOwnDevice.get();
        }
        // The base class set-up must leave no commands ahead of the header. Recording is opened
        // for the header, closed again for the page set-up, and opened once more for the page
        // record.
        FSuppress = true;
        InitPrinting();
        FSuppress = false;
        WriteHeader();
        FSuppress = true;
        FLastFont = TSaveFont();
        HookCanvas();
        ++FCurrentPage;
        PageSetup();
        // A page marked invalid is not counted, and WritePageHeader() writes nothing for it.
        if (!FPageInvalid) ++FPageCount;
        FSuppress = false;
        WritePageHeader();
    } catch (...) {
        FSuppress = false;
        // The handlers must come off before the private device is freed, since the hooked canvas
        // may belong to it.
        UnhookCanvas();
        FPrinting = false;
        FOutput = nullptr;
        FOwnedOutput.reset();
        if (FOwnDevice) {
            FDevice = nullptr;
            FOwnDevice.reset();
        }
        throw;
    }
    if (!FAborted) {
        // Runs after the page record exists, so that whatever the hooks and events draw lands
        // inside the page.
        RunPageStartHooks();
        NewPageEvent();
        PrintHeaderEvent();
    }
}

void TVrVPSWriter::NewPage() {
    // The footer and the end hooks still draw on the old page, so they must come before EndPage().
    PrintFooterEvent();
    RunPageEndHooks();
    EndPage(false);
    FSuppress = true;
    try {
        TBaseReport::NewPage();
    } catch (...) {
        FSuppress = false;
        throw;
    }
    FSuppress = false;
    if (!FPageInvalid) ++FPageCount;
    WritePageHeader();
    if (FPageStarted && !FPageInvalid) {
        // The handler finds the output at its beginning with the buffer written out, and so can
        // read the pages recorded so far. The position is restored afterwards, so that recording
        // goes on where it stopped.
        const int64_t position = StreamOffset();
        FOutput->Seek(0, soBeginning);
        FPageStarted(this);
        FlushBuffer();
        FOutput->Seek(position, soBeginning);
    }
    RunPageStartHooks();
    NewPageEvent();
    if (FColumns > 1) NewColumnEvent();
    PrintHeaderEvent();
}

void TVrVPSWriter::DropPartialPage() {
    // Buffered bytes belong to the page being dropped. They are flushed so that the cut removes
    // them too; left in the buffer, they would be written after the cut.
    FlushBuffer();
    FOutput->SetSize(FPageOffset);
    FOutput->Seek(FPageOffset, soBeginning);
    // Restores the mark taken by WritePageHeader(). Variables and pictures recorded on the dropped
    // page must be forgotten, because their offsets point past the new end of the stream.
    FPageOffset = FPageMark.PageOffset;
    FPrevPageOffset = FPageMark.PrevPageOffset;
    FPageCount = FPageMark.PageCount;
    FVars = FPageMark.Vars;
    FGraphics = FPageMark.Graphics;
    FPendingReuse = FPageMark.PendingReuse;
    FLastAllow = FPageMark.LastAllow;
    FPageOpen = false;
}

void TVrVPSWriter::AbortPage() {
    // Read before the base class call, which can change the page's state.
    const bool wasOpen = FPageOpen && !FPageInvalid;
    TBaseReport::AbortPage();
    if (wasOpen) DropPartialPage();
}

void TVrVPSWriter::Finish() {
    if (!FPrinting) RaiseReportError(MessageText(SNotPrinting));
    bool saved = false;
    // A failure is held back until the handlers, the device and the stream have been released, and
    // is then thrown again.
    std::exception_ptr failure;
    try {
        if (!FAborted) {
            PrintFooterEvent();
            RunPageEndHooks();
        }
        // An aborted or invalid page is cut off, so the pages in the stream are complete ones.
        if (FPageOpen && (FAborted || FPageInvalid)) DropPartialPage();
        if (FPageOpen) {
            EndPage(true);
        } else if (FPageCount > 0) {
            // The last page record written ends the chain.
            FlushBuffer();
            const int64_t end = FOutput->GetPosition();
            // After a cut, the last remaining page still links to the place where the dropped page
            // began. Its forward link, 5 bytes into the record, is set to 0: for a page at 200
            // that is offset 205.
            FOutput->Seek(FPageOffset + 5, soBeginning);
            const uint8_t zero[4] = {0, 0, 0, 0};
            FOutput->WriteBuffer(zero, 4);
            FOutput->Seek(end, soBeginning);
        }
        FlushBuffer();
        const int64_t end = FOutput->GetPosition();
        // Fills the placeholder left by WriteHeader() with the final page count.
        FOutput->Seek(FPageCountOffset, soBeginning);
        const int32_t v = FPageCount;
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        FOutput->WriteBuffer(b, 4);
        FOutput->Seek(end, soBeginning);
        saved = true;
    } catch (...) {
        failure = std::current_exception();
    }
    FBuffer.clear();
    FFill = 0;
    // Must come before the private device is released below, since its canvas may be the hooked
    // one.
    UnhookCanvas();
    DonePrinting();
    if (FOwnDevice) {
        FDevice = nullptr;
        FOwnDevice.reset();
    }
    try {
        // In memory mode the file is written here, and only if the recording was completed without
        // an error.
        if (saved && FStreamMode == smMemory) static_cast<TMemoryStream*>(FOwnedOutput.get())->SaveToFile(FFileName);
    } catch (...) {
        failure = std::current_exception();
    }
    FOutput = nullptr;
    FOwnedOutput.reset();
    FPrinting = false;
    if (failure) std::rethrow_exception(failure);
    // Reached only when nothing failed, since a held-back error is thrown on the line above.
    AfterPrintEvent();
}

// ---- text ----

void TVrVPSWriter::WriteText(uint8_t code, const AnsiString& text, double x) {
    WriteByte(code);
    // The stored order is vertical position, text, horizontal position. PrintBlockInch() adds a
    // width after these.
    WriteFloat((FYPos + FOriginY) * FScaleY / 100);
    WriteString(text);
    WriteFloat((x + FOriginX) * FScaleX / 100);
}

void TVrVPSWriter::PrintCenterInch(const AnsiString& text, double x) {
    if (!BeginOutput()) return;
    // In positioning mode, plain text with spaces is stored together with its measured width.
    // Rotated text is excluded, and so is text holding a variable token, whose final value and
    // width are not known yet.
    const bool blockForm = FAccuracyMethod == amPositioning && FFont.Rotation == 0 &&
                           text.find("\xFD$VPC") == AnsiString::npos && text.find('\x01') == AnsiString::npos &&
                           text.find(' ') != AnsiString::npos;
    const double w = XU2I(TextWidth(text));
    if (blockForm) {
        const double bw = w * 10000 / (FScaleX * FScaleX);
        PrintBlockInch(text, x - bw / 2, bw);
        return;
    }
    WriteText(23, text, x);
    // The position ends at the right edge of the centred text: at full scale, a centre of 4 and a
    // width of 2 give 5.
    FXPos = x * FScaleX / 100 + w / 2;
}

void TVrVPSWriter::PrintLeftInch(const AnsiString& text, double x) {
    if (!BeginOutput()) return;
    const bool blockForm = FAccuracyMethod == amPositioning && FFont.Rotation == 0 &&
                           text.find("\xFD$VPC") == AnsiString::npos && text.find('\x01') == AnsiString::npos &&
                           text.find(' ') != AnsiString::npos;
    const double w = XU2I(TextWidth(text));
    if (blockForm) {
        PrintBlockInch(text, x, w * 10000 / (FScaleX * FScaleX));
        return;
    }
    WriteText(24, text, x);
    // The position moves along the baseline. At 90 degrees the cosine is 0 and the sine is 1, so x
    // stays and y falls by the whole width, which is up the page.
    const double r = FFont.Rotation * M_PI / 180;
    FXPos = x * FScaleX / 100 + std::cos(r) * w;
    if (FFont.Rotation != 0) FYPos -= std::sin(r) * w;
}

void TVrVPSWriter::PrintRightInch(const AnsiString& text, double x) {
    if (!BeginOutput()) return;
    const bool blockForm = FAccuracyMethod == amPositioning && FFont.Rotation == 0 &&
                           text.find("\xFD$VPC") == AnsiString::npos && text.find('\x01') == AnsiString::npos &&
                           text.find(' ') != AnsiString::npos;
    if (blockForm) {
        const double bw = XU2I(TextWidth(text)) * 10000 / (FScaleX * FScaleX);
        PrintBlockInch(text, x - bw, bw);
        // Right-aligned text ends at x, so this replaces the position that PrintBlockInch() has
        // just computed.
        FXPos = x * FScaleX / 100;
        return;
    }
    WriteText(25, text, x);
    FXPos = x * FScaleX / 100;
}

void TVrVPSWriter::PrintBlockInch(const AnsiString& text, double x, double width) {
    if (!BeginOutput()) return;
    WriteText(33, text, x);
    WriteFloat(width * FScaleX / 100);
    FXPos = x * FScaleX / 100 + width * FScaleX / 100;
}

// ---- simple state commands ----

void TVrVPSWriter::SetOutputOption(uint8_t value) {
    // The base class takes the value first, so the setting holds even when nothing is being
    // recorded. The setters below follow the same order.
    TBaseReport::SetOutputOption(value);
    if (!Recording()) return;
    WriteByte(35);
    WriteByte(value);
}

void TVrVPSWriter::SetBKColor(TColor color) {
    TBaseReport::SetBKColor(color);
    if (!Recording()) return;
    WriteByte(27);
    // Records the colour read back from the canvas, not the argument, so the stream holds what the
    // canvas really uses.
    WriteLong(int32_t(GetCanvas()->GetBkColor()));
}

void TVrVPSWriter::SetScaleX(double percent) {
    TBaseReport::SetScaleX(percent);
    if (!Recording()) return;
    WriteByte(28);
    WriteFloat(percent);
}

void TVrVPSWriter::SetScaleY(double percent) {
    TBaseReport::SetScaleY(percent);
    if (!Recording()) return;
    WriteByte(29);
    WriteFloat(percent);
}

void TVrVPSWriter::SetTextBKMode(TBKMode mode) {
    TBaseReport::SetTextBKMode(mode);
    if (!Recording()) return;
    WriteByte(26);
    WriteByte(uint8_t(mode));
}

void TVrVPSWriter::SetOrientation(TOrientation value) {
    TBaseReport::SetOrientation(value);
    if (!Recording()) return;
    WriteByte(87);
    WriteByte(uint8_t(value));
}

int TVrVPSWriter::SelectDeviceItem(const AnsiString& name) {
    const int result = TBaseReport::SelectDeviceItem(name);
    // The name is recorded whatever the base class answers.
    if (Recording()) {
        WriteByte(88);
        WriteString(name);
    }
    return result;
}

void TVrVPSWriter::ResetLineHeight() {
    TBaseReport::ResetLineHeight();
    if (!Recording()) return;
    WriteByte(83);
    WriteFloat(FAscentHeight);
    WriteFloat(FDescentHeight);
    WriteFloat(FLineHeight);
}

void TVrVPSWriter::AllowPreviewOnly() {
    // FLastAllow holds the character whose code is the last command written: 'T' is 84, 'U' is 85
    // and 'V' is 86. Repeated calls write nothing. It is left alone while not recording, so a
    // later call can still write the command.
    if (FLastAllow == 'T' || !Recording()) return;
    FLastAllow = 'T';
    WriteByte(84);
}

void TVrVPSWriter::AllowPrinterOnly() {
    if (FLastAllow == 'U' || !Recording()) return;
    FLastAllow = 'U';
    WriteByte(85);
}

void TVrVPSWriter::AllowAll() {
    if (FLastAllow == 'V' || !Recording()) return;
    FLastAllow = 'V';
    WriteByte(86);
}

// ---- graphics registry ----

void TVrVPSWriter::RegisterGraphic(int index) {
    if (index < 1 || index > 10) RaiseReportError(MessageText("RegisterGraphic: Index must be between 1 and ") + "10");
    // Keeps the offset of the picture written last, so registering has to follow the drawing call.
    // Indexes run from 1 to 10 and are stored from 0.
    FGraphics[size_t(index - 1)] = FLastGraphicOffset;
}

void TVrVPSWriter::ReuseGraphic(int index) {
    if (index < 1 || index > 10) RaiseReportError(MessageText("ReuseGraphic: Index must be between 1 and ") + "10");
    // Arms the next WriteGraphic() call to refer back to the stored picture. An empty slot holds
    // 0, which means no reuse, so the next picture is then written in full.
    FPendingReuse = FGraphics[size_t(index - 1)];
}

void TVrVPSWriter::UnregisterGraphic(int index) {
    if (index < 1 || index > 10) {
        RaiseReportError(MessageText("UnregisterGraphic: Index must be between 1 and ") + "10");
    }
    FGraphics[size_t(index - 1)] = 0;
}

// ---- drawing primitives ----

void TVrVPSWriter::TabRectangle(double x1, double y1, double x2, double y2) {
    if (!BeginOutput()) return;
    WriteByte(19);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
}

void TVrVPSWriter::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
    if (!BeginOutput()) return;
    WriteByte(2);
    WriteGraphic(bitmap);
    WriteRect(dest);
    WriteRect(source);
    WriteLong(color);
}

void TVrVPSWriter::FloodFill(double x, double y, TColor color, TFillStyle style) {
    if (!BeginOutput()) return;
    WriteByte(9);
    WritePoint(x, y);
    WriteLong(color);
    // The style is a small value but takes a four-byte field in this record.
    WriteLong(int32_t(uint8_t(style)));
}

void TVrVPSWriter::FrameRect(const TRect& r) {
    if (!BeginOutput()) return;
    WriteByte(10);
    WriteRect(r);
}

void TVrVPSWriter::CopyRect(const TRect&, TCanvas*, const TRect&) {
    // Raised whatever the arguments are, and whether or not a job is running.
    RaiseReportError(MessageText("CopyRect() not supported in file mode."));
}

void TVrVPSWriter::FillRect(const TRect& r) {
    if (!BeginOutput()) return;
    WriteByte(8);
    WriteRect(r);
}

void TVrVPSWriter::DrawFocusRect(const TRect& r) {
    if (!BeginOutput()) return;
    WriteByte(6);
    WriteRect(r);
}

// Arcs, chords and pies are stored alike: their code and the four points of the bounding box and the two radials.
void TVrVPSWriter::WriteArcShape(uint8_t code, double x1, double y1, double x2, double y2, double x3, double y3,
                                 double x4, double y4) {
    if (!BeginOutput()) return;
    WriteByte(code);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
    WritePoint(x3, y3);
    WritePoint(x4, y4);
}

void TVrVPSWriter::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    WriteArcShape(1, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TVrVPSWriter::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    WriteArcShape(3, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TVrVPSWriter::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    WriteArcShape(13, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TVrVPSWriter::Draw(double x, double y, TGraphic* graphic) {
    if (!BeginOutput()) return;
    WriteByte(5);
    WriteGraphic(graphic);
    WritePoint(x, y);
}

void TVrVPSWriter::Ellipse(double x1, double y1, double x2, double y2) {
    if (!BeginOutput()) return;
    WriteByte(7);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
}

void TVrVPSWriter::MoveTo(double x, double y) {
    if (!BeginOutput()) return;
    // In buffered mode the move is only remembered; LineTo() writes it if the line turns out to
    // need it.
    if (FNoBufferLine) {
        WriteByte(12);
        WritePoint(x, y);
    }
    FPenX = FOriginX + XU2I(x);
    FPenY = FOriginY + YU2I(y);
}

void TVrVPSWriter::LineTo(double x, double y) {
    if (!BeginOutput()) return;
    const double nx = FOriginX + XU2I(x), ny = FOriginY + YU2I(y);
    // BufferLine() is offered the segment first. If it takes it, nothing is written here and the
    // pen still advances, so the next segment starts at the right place.
    if (!FNoBufferLine && BufferLine(FPenX, FPenY, nx, ny)) {
        FPenX = nx;
        FPenY = ny;
        return;
    }
    if (!FNoBufferLine) {
        WriteByte(12);
        // The remembered pen position already includes the origin, which WritePoint() adds again,
        // so it is taken off first.
        WritePoint(XI2U(FPenX - FOriginX), YI2U(FPenY - FOriginY));
    }
    WriteByte(11);
    WritePoint(x, y);
    FPenX = nx;
    FPenY = ny;
}

void TVrVPSWriter::Polygon(const std::vector<TPoint>& points) {
    if (!BeginOutput() || points.empty()) return;
    WriteByte(14);
    // The count is stored minus one, so that 65536 points fit into 16 bits: 4 points are stored as
    // 3. An empty list is refused above because it has no such form, and points beyond 65536 are
    // left out.
    WriteWord(uint16_t(std::min<size_t>(points.size(), 65536) - 1));
    for (size_t i = 0; i < points.size() && i < 65536; ++i) WriteDevicePoint(points[i].X, points[i].Y);
}

void TVrVPSWriter::Polyline(const std::vector<TPoint>& points) {
    if (!BeginOutput() || points.empty()) return;
    WriteByte(15);
    WriteWord(uint16_t(std::min<size_t>(points.size(), 65536) - 1));
    for (size_t i = 0; i < points.size() && i < 65536; ++i) WriteDevicePoint(points[i].X, points[i].Y);
}

void TVrVPSWriter::PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap) {
    if (!BeginOutput()) return;
    // The transparency setting goes ahead of each bitmap as a command of its own, so the bitmap
    // command does not depend on an earlier one.
    WriteByte(34);
    WriteByte(FTransparentBitmaps ? 1 : 0);
    WriteByte(16);
    WriteGraphic(bitmap);
    WritePoint(x, y);
    WriteFloat(scaleX);
    WriteFloat(scaleY);
}

void TVrVPSWriter::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap) {
    if (!BeginOutput()) return;
    WriteByte(34);
    WriteByte(FTransparentBitmaps ? 1 : 0);
    WriteByte(17);
    WriteGraphic(bitmap);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
}

void TVrVPSWriter::PrintImageRect(double x1, double y1, double x2, double y2, TStream& image,
                                  const AnsiString& imageType) {
    if (!BeginOutput()) return;
    WriteByte(34);
    WriteByte(FTransparentBitmaps ? 1 : 0);
    WriteByte(36);
    // Takes the image from its current position to its end, so the caller decides where it starts.
    const int64_t size = image.GetSize() - image.GetPosition();
    WriteLong(int32_t(size));
    // CopyFrom() writes to the stream past the buffer, so the code and length still waiting there
    // must go out first.
    FlushBuffer();
    if (size > 0) FOutput->CopyFrom(image, size);
    WriteString(imageType);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
}

void TVrVPSWriter::Rectangle(double x1, double y1, double x2, double y2) {
    if (!BeginOutput()) return;
    WriteByte(18);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
}

void TVrVPSWriter::RoundRect(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!BeginOutput()) return;
    WriteByte(20);
    WritePoint(x1, y1);
    WritePoint(x2, y2);
    // The corner values are lengths, not points, so the origin is not added.
    WriteFloat(XU2I(x3));
    WriteFloat(YU2I(y3));
}

void TVrVPSWriter::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (!BeginOutput()) return;
    WriteByte(21);
    WriteGraphic(graphic);
    WriteRect(r);
}

void TVrVPSWriter::TextRect(const TRect& r, double x, double y, const AnsiString& text) {
    if (!BeginOutput()) return;
    WriteByte(22);
    WriteRect(r);
    WritePoint(x, y);
    WriteString(text);
}

void TVrVPSWriter::WriteDeviceString(const AnsiString& text) {
    if (!BeginOutput()) return;
    WriteByte(30);
    WriteString(text);
}

void TVrVPSWriter::WriteDeviceStream(TStream& stream, int32_t count) {
    if (!BeginOutput()) return;
    // A count of 0 means the rest of the stream, and a negative result is treated as nothing to
    // copy.
    int64_t n = count == 0 ? stream.GetSize() - stream.GetPosition() : count;
    if (n < 0) n = 0;
    WriteByte(31);
    // The length goes ahead of the data, so exactly this many bytes have to follow for the record
    // to be readable. They are copied in pieces of at most 4096 bytes.
    WriteLong(int32_t(n));
    uint8_t piece[4096];
    while (n > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(n, sizeof piece));
        stream.ReadBuffer(piece, chunk);
        WriteBuffer(piece, size_t(chunk));
        n -= chunk;
    }
}

// ---- print variables ----

int TVrVPSWriter::FindVar(const AnsiString& name) const {
    for (size_t i = 0; i < FVars.size(); ++i) {
        // Names are compared without regard to case, so "Total" and "TOTAL" are one variable.
        if (AnsiSameText(FVars[i].Name, name)) return int(i);
    }
    return -1;
}

void TVrVPSWriter::WriteVarRecord(const AnsiString& name, uint8_t capacity, uint8_t length, const AnsiString& data) {
    WriteByte(37);
    WriteString(name);
    WriteByte(capacity);
    WriteByte(length);
    AnsiString bytes = data;
    // The data is padded with zeros or cut to the stated capacity, so the record's size follows
    // from the capacity byte. The length byte can hold a marker such as kVarLink in place of a
    // length.
    bytes.resize(capacity, '\0');
    WriteBuffer(bytes.data(), bytes.size());
}

int64_t TVrVPSWriter::WritePendingRecord(const AnsiString& name, int32_t link) {
    WriteByte(37);
    WriteString(name);
    // The offset returned is that of the capacity byte, where SetPIVar() later writes the value
    // over the reserved space.
    const int64_t offset = StreamOffset();
    AnsiString data(vps::kPendingCapacity, '\0');
    const uint32_t v = uint32_t(link);
    // The first four reserved bytes link to the value the variable had before, low byte first; 0
    // means there was none.
    for (int i = 0; i < 4; ++i) data[size_t(i)] = char(v >> (8 * i));
    WriteByte(vps::kPendingCapacity);
    WriteByte(vps::kVarPending);
    WriteBuffer(data.data(), data.size());
    return offset;
}

int64_t TVrVPSWriter::WriteValueRecord(const AnsiString& name, const AnsiString& value) {
    // Cut to 253 bytes, so that both the capacity and the length fit into a single byte.
    const AnsiString v = value.substr(0, 253);
    WriteByte(37);
    WriteString(name);
    const int64_t offset = StreamOffset();
    WriteByte(uint8_t(v.size()));
    WriteByte(uint8_t(v.size()));
    WriteBuffer(v.data(), v.size());
    return offset;
}

AnsiString TVrVPSWriter::PIVar(const AnsiString& name) {
    CheckPrinting();
    if (GetOutputInvalid()) return AnsiString();
    const AnsiString token = "\xFD$VPCV\xFC" + name + "\xFB";
    const int i = FindVar(name);
    // An unknown name gets a pending record without a link. A name with a value gets a new pending
    // record linked to it: an entry of -700 gives link 700. A name that is already pending writes
    // nothing, and its existing record serves this token too.
    if (i < 0) {
        FVars.push_back({name, WritePendingRecord(name, 0)});
    } else if (FVars[size_t(i)].Offset < 0) {
        const int64_t valueOffset = -FVars[size_t(i)].Offset;
        FVars.erase(FVars.begin() + i);
        FVars.push_back({name, WritePendingRecord(name, int32_t(valueOffset))});
    }
    return token;
}

void TVrVPSWriter::SetPIVar(const AnsiString& name, const AnsiString& value) {
    CheckPrinting();
    if (GetOutputInvalid()) return;
    const int i = FindVar(name);
    // A positive offset marks a pending record, which is filled in place so that tokens printed
    // earlier get their value.
    if (i >= 0 && FVars[size_t(i)].Offset > 0) {
        const int64_t offset = FVars[size_t(i)].Offset;
        // The value is cut to the reserved space; a longer one would overwrite the record that
        // follows.
        const AnsiString v = value.substr(0, vps::kPendingCapacity);
        // The pending record itself may still be in the buffer, so it must reach the stream before
        // it can be patched.
        FlushBuffer();
        const int64_t position = FOutput->GetPosition();
        FOutput->Seek(offset, soBeginning);
        const uint8_t head[2] = {vps::kPendingCapacity, uint8_t(v.size())};
        FOutput->WriteBuffer(head, 2);
        if (!v.empty()) FOutput->WriteBuffer(v.data(), int32_t(v.size()));
        FOutput->Seek(position, soBeginning);
        // Once filled, the variable is forgotten. A later PIVar() with the same name starts a new
        // record without a link.
        FVars.erase(FVars.begin() + i);
        return;
    }
    if (i >= 0) FVars.erase(FVars.begin() + i);
    // The offset is stored negated to mark a value that is already written; an older value entry
    // for the name has been removed first.
    FVars.push_back({name, -WriteValueRecord(name, value)});
}
