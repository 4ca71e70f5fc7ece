/*
 * Replays a recorded report onto a renderer. Render settles on an input stream, and Replay builds
 * a TVPConverter that lives for that one run. Its Execute reads the file header, picks the pages
 * and walks them through their links, while Dispatch turns command bytes into drawing calls on the
 * TVPRender. The converter keeps the current pen, brush, font and print variables, which carry
 * over from command to command and page to page, and hands pen, brush and font to the renderer
 * when they change. The file version found in the header decides which fields later records
 * contain, so the header must be read first.
 */
#include "report/output/VpRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/gfx/Metafile.h"
#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpFormat.h"
#include "report/output/VpRTF.h"

namespace {
// Limit on the links ReadVariableAt follows. Depth starts at 0, so a chain of 65 records is read
// and the 66th raises an error.
constexpr int kMaxVariableDepth = 64;
// Rounds ExpandTokens makes on one text. A round replaces at most one variable token, so at most
// this many variables are filled in per text.
constexpr int kMaxExpansionRounds = 32;

// Guards the renderer list and the display names in it. As a function-local static it is built on
// first use, so a renderer created during static initialization elsewhere finds it ready.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
// Plain pointers, not owned. An entry stays until its renderer is renamed or destroyed, and access
// needs RegistryLock to be held.
std::vector<TVPRender*>& Registry() {
    static std::vector<TVPRender*> list;
    return list;
}

// Marked noreturn so that callers may end a path with it, as the signature switch in ReadHeader
// and the last cases of Dispatch do without a break.
[[noreturn]] void BadStream(const AnsiString& msg) { RaiseReportError(MessageText(msg)); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// TVPRender

TVPRender::TVPRender(TComponent* AOwner) : TVpComponent(AOwner) {}

// Takes the renderer out of the list so that RegisteredRenderers cannot hand out a pointer to a
// destroyed object. For one that was never named this removes nothing.
TVPRender::~TVPRender() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Registers under a new name. The old entry is removed first, so a renderer is listed at most once
// and a rename moves it to the end. An empty name only unregisters. The name changes under the
// lock because RegisteredRenderers reads it there.
void TVPRender::SetDisplayName(const AnsiString& value) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FDisplayName = value;
    if (!value.empty()) list.push_back(this);
}

// Returns a snapshot in order of registration, leaving out inactive renderers. GetActive and
// GetDisplayName run with the lock held, and the mutex is not recursive, so neither may call
// SetDisplayName. The lock ends with the return: the caller must see to it that the renderers
// outlive its use of the pointers.
std::vector<std::pair<AnsiString, TVPRender*>> TVPRender::RegisteredRenderers() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    std::vector<std::pair<AnsiString, TVPRender*>> result;
    for (TVPRender* r : Registry()) {
        if (r->GetActive()) result.emplace_back(r->GetDisplayName(), r);
    }
    return result;
}

// FAllowedDest holds one bit per destination number. Here bit 0 is cleared and bit 1 set, so 0x03
// becomes 0x02; the six higher bits stay as they are in all three methods.
void TVPRender::AllowPreviewOnly() { FAllowedDest = uint8_t((FAllowedDest & ~0x01) | 0x02); }
void TVPRender::AllowPrinterOnly() { FAllowedDest = uint8_t((FAllowedDest & ~0x02) | 0x01); }
void TVPRender::AllowAll() { FAllowedDest = uint8_t(FAllowedDest | 0x03); }

// Destination 1 tests mask 0x02, for example. Numbers above 7 have no bit in the one-byte mask and
// are refused.
bool TVPRender::DestinationAllowed() {
    const uint8_t dest = GetDestination();
    return dest <= 7 && (FAllowedDest & (1u << dest)) != 0;
}

// Leaves decoding to the event handler. With no handler, or when the handler leaves the bitmap
// empty, nothing is printed and no error is raised.
void TVPRender::PrintImageRect(double x1, double y1, double x2, double y2, TStream& image,
                               const AnsiString& imageType) {
    if (!FOnDecodeImage) return;
    TBitmap bitmap;
    FOnDecodeImage(this, image, imageType, bitmap);
    if (!bitmap.Empty()) PrintBitmapRect(x1, y1, x2, y2, bitmap);
}

// Counts single spaces between the first and the last visible character, not runs of them: "  a  b
// c " gives 3. Spaces at either end do not count, and a text of spaces alone gives 0.
int TVPRender::CountGaps(const AnsiString& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == AnsiString::npos) return 0;
    const size_t last = text.find_last_not_of(' ');
    return int(std::count(text.begin() + long(first), text.begin() + long(last) + 1, ' '));
}

// Share of the free width that each gap receives: width 6, text 5 and 4 gaps give 0.25. Text wider
// than the line gives 0, so gaps are never squeezed, and the test for no gaps avoids a division by
// zero.
double TVPRender::SpaceExtra(double width, double textWidth, int gaps) {
    if (gaps <= 0) return 0;
    return std::max((width - textWidth) / gaps, 0.0);
}

// Cuts off the next word together with the spaces before it: "  ab cd" returns "  ab" and leaves "
// cd". The returned pieces joined again give the original text. When no space follows a word, or
// only spaces are left, the whole rest is returned.
AnsiString TVPRender::NextWord(AnsiString& text) {
    const size_t start = text.find_first_not_of(' ');
    const size_t end = start == AnsiString::npos ? AnsiString::npos : text.find(' ', start);
    if (end == AnsiString::npos) {
        AnsiString word = text;
        text.clear();
        return word;
    }
    // Copy and Delete count from 1, so the zero-based index of the space after the word is also
    // the number of characters to take.
    AnsiString word = Copy(text, 1, int(end));
    Delete(text, 1, int(end));
    return word;
}

AnsiString TVPRender::TakeLeadingSpaces(AnsiString& text) {
    // A text of spaces alone gives npos, which the minimum turns into its full length.
    const size_t n = std::min(text.find_first_not_of(' '), text.size());
    AnsiString spaces = text.substr(0, n);
    text.erase(0, n);
    return spaces;
}

// Moves the point by w along a baseline turned by rotation degrees. Y is reduced by the sine part,
// so rotation 90 with w 2 leaves x as it was, apart from rounding, and lowers y by 2.
void TVPRender::AdvanceBy(double& x, double& y, double w, int rotation) {
    if (rotation == 0) {
        x += w;
        return;
    }
    const double r = rotation * M_PI / 180;
    x += std::cos(r) * w;
    y -= std::sin(r) * w;
}

// Tests a page against a comma-separated list such as "2-4, 7, EVEN"; one matching item is enough.
// Case and surrounding spaces are ignored, and empty items and "R" match nothing. An empty
// selection therefore matches no page, which is why Execute treats it separately.
bool TVPRender::PageInSelection(int32_t page) const {
    const AnsiString& s = FSelection;
    size_t i = 0;
    while (i <= s.size()) {
        size_t end = s.find(',', i);
        if (end == AnsiString::npos) end = s.size();
        const AnsiString item = UpperCase(Trim(s.substr(i, end - i)));
        i = end + 1;
        if (item == "E" || item == "EVEN") {
            if (page % 2 == 0) return true;
        } else if (item == "O" || item == "ODD") {
            if (page % 2 != 0) return true;
        } else if (item == "A" || item == "ALL") {
            return true;
        } else if (!item.empty() && item != "R") {
            const size_t dash = item.find('-');
            int64_t a = 0, b = 0;
            if (dash == AnsiString::npos) {
                if (TryStrToInt64(item, a) && a == page) return true;
            } else {
                const AnsiString head = Trim(item.substr(0, dash)), tail = Trim(item.substr(dash + 1));
                // An open range reaches to the end on that side: "-5" means 1 to 5 and "3-" means
                // 3 and up. An unreadable start counts as 1, while an unreadable end counts as 0,
                // so "5-x" matches nothing.
                a = head.empty() ? 1 : StrToInt64Def(head, 1);
                b = tail.empty() ? INT64_MAX : StrToInt64Def(tail, 0);
                if (a <= page && page <= b) return true;
            }
        }
        if (end == s.size()) break;
    }
    return false;
}

// With owned set, the renderer frees the stream later; otherwise the caller must keep it alive
// while it is the input. The stream owned until now is freed here, so the new one must be a
// different object.
void TVPRender::SetInputStream(TStream* stream, bool owned) {
    FOwnedInput.reset(owned ? stream : nullptr);
    FInput = stream;
}

// A call made during a running replay is ignored. Input is chosen in this order: the given stream,
// the input already set, then the file named by FInputFileName. The input stays set afterwards, so
// ReplayPage can use it again.
void TVPRender::Render(TStream* stream) {
    if (FRendering) return;
    if (stream) {
        SetInputStream(stream, false);
    } else if (!FInput) {
        // The file is opened before SetInputStream runs, so a failed open raises its error and
        // leaves no input set.
        SetInputStream(new TFileStream(FInputFileName, fmOpenRead | fmShareDenyWrite), true);
    }
    Replay(0);
}

// Needs the input of an earlier Render and does nothing without one. Page 0 is not a page here:
// Execute takes it as the request to apply the selection or page range.
void TVPRender::ReplayPage(int32_t pageNumber) {
    if (FRendering || !FInput) return;
    Replay(pageNumber);
}

void TVPRender::PrintRender(TStream* stream, const AnsiString& outputFileName) {
    FOutputFileName = outputFileName;
    Render(stream);
}

void TVPRender::RenderFile(const AnsiString& fileName) {
    FInputFileName = fileName;
    // Render prefers an input that is already set, so the old one must be dropped for the new file
    // name to be used.
    SetInputStream(nullptr, false);
    Render(nullptr);
}

// Runs a reading step and turns stream, conversion and graphic errors into one EVeroPrinter
// message, so callers see a single kind of error for unreadable data. Other exceptions pass
// through unchanged.
void VpReadReportFile(const std::function<void()>& read) {
    try {
        read();
    } catch (const EStreamError& e) {
        throw EVeroPrinter("Damaged report file: " + e.GetMessage());
    } catch (const EConvertError& e) {
        throw EVeroPrinter("Damaged report file: " + e.GetMessage());
    } catch (const EInvalidGraphic& e) {
        throw EVeroPrinter("Damaged report file: " + e.GetMessage());
    }
}

// Runs one converter over the input. FConverter points to a local object, so it must be cleared on
// the error path too; FRendering must be cleared there as well, or later Render calls would be
// ignored.
void TVPRender::Replay(int32_t page) {
    TVPConverter converter(*FInput, *this);
    FRendering = true;
    FConverter = &converter;
    const auto finish = [this] {
        FRendering = false;
        FConverter = nullptr;
    };
    try {
        VpReadReportFile([&] { converter.Execute(page); });
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---------------------------------------------------------------------------------------------
// TVPConverter

TVPConverter::TVPConverter(TStream& stream, TVPRender& render) : FStream(stream), FRender(render), FScratch(10, 10) {
    // 1248 pixels per inch is the scale of all measuring here: MeasureInch sets font heights on it
    // and divides by the same number to get inches. The font below is the one in force until a
    // font command arrives.
    FScratch.GetCanvas()->GetFont()->SetPixelsPerInch(1248);
    FFont.SetPixelsPerInch(1248);
    FFont.SetName("Arial");
    FFont.SetColor(clBlack);
    FFont.SetSize(10);
}

TVPConverter::~TVPConverter() = default;

// Raises an error unless count more bytes lie before the end. Lengths taken from the file go
// through here before a buffer is sized, so a negative or huge length fails before memory is
// claimed. It relies on FSize, which ReadHeader sets.
void TVPConverter::CheckAvailable(int64_t count) {
    if (count < 0 || FStream.GetPosition() + count > FSize) throw EReadError("Stream read error");
}

// The whole range must lie inside the stream: with length 4 the last valid offset is FSize - 4.
// Offset 0 is refused, since the header signature is there.
void TVPConverter::CheckOffset(int64_t offset, int64_t length) {
    if (offset <= 0 || length < 0 || offset + length > FSize) BadStream("Invalid offset found in report file.");
}

void TVPConverter::ReadBytes(void* buffer, int64_t count) {
    CheckAvailable(count);
    if (count > 0) FStream.ReadBuffer(buffer, int32_t(count));
}

uint8_t TVPConverter::ReadByte() {
    uint8_t b;
    ReadBytes(&b, 1);
    return b;
}

// Numbers are stored low byte first. Building them from bytes gives the same value on a machine of
// either byte order.
uint16_t TVPConverter::ReadWord() {
    uint8_t b[2];
    ReadBytes(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

int32_t TVPConverter::ReadLong() {
    uint8_t b[4];
    ReadBytes(b, 4);
    // The bytes are widened to unsigned before shifting, since shifting a high byte as a signed
    // int could run into the sign bit.
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

// Copies the four bytes into a float bit by bit. Infinities and NaN become 0, so the clamping and
// rounding done by callers gets finite numbers.
double TVPConverter::ReadFloat() {
    const uint32_t bits = uint32_t(ReadLong());
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) return 0;
    return f;
}

// Reads a length and that many bytes, without expanding tokens. From version 2016 a first byte
// above 191 starts a two-byte length: 0xC1 0x05 gives 193 * 256 + 5 - 0xC000 = 261, and the
// largest is 16383. In older files such a byte is the length itself, up to 255.
AnsiString TVPConverter::ReadRawString() {
    size_t n = ReadByte();
    if (n > 191 && FVersion >= 2016) n = n * 256 + ReadByte() - 0xC000;
    CheckAvailable(int64_t(n));
    AnsiString s(n, '\0');
    ReadBytes(s.data(), int64_t(n));
    return s;
}

// Tokens are expanded at the moment of reading, with the page number and variables known then. A
// variable thus has a value only if its command 37 came earlier in the replay.
AnsiString TVPConverter::ReadString() { return ExpandTokens(ReadRawString()); }

// Reads x before y, as stored, and converts to the renderer's pixels with its own scale for each
// direction.
TPoint TVPConverter::ReadPixelPoint() {
    const double x = ReadFloat();
    const double y = ReadFloat();
    return TPoint{FRender.XI2D(x), FRender.YI2D(y)};
}

TRect TVPConverter::ReadPixelRect() {
    const TPoint a = ReadPixelPoint();
    const TPoint b = ReadPixelPoint();
    return TRect{a.X, a.Y, b.X, b.Y};
}

// Builds the object for a kind: 2 metafile, 3 icon, otherwise bitmap. Empty data gives an empty
// object, so callers test Empty() or cast to TBitmap before drawing.
std::unique_ptr<TGraphic> TVPConverter::LoadGraphic(uint8_t kind, const std::vector<uint8_t>& data) {
    std::unique_ptr<TGraphic> graphic;
    if (kind == 2) {
        // A metafile keeps bytes it cannot read and draws them as a crossed box.
        graphic = std::make_unique<TMetafile>();
    } else if (kind == 3) {
        graphic = std::make_unique<TIcon>();
    } else {
        // Kinds without a class of their own are tried as bitmaps; what cannot load stays empty.
        graphic = std::make_unique<TBitmap>();
    }
    if (data.empty()) return graphic;
    try {
        graphic->LoadFromBytes(data);
    } catch (const Exception&) {
        // For kinds 1 and 3 data that fails to load ends the replay with an error. For the others
        // the half-loaded object is replaced by an empty bitmap and the replay goes on.
        if (kind == 1 || kind == 3) throw;
        graphic = std::make_unique<TBitmap>();
    }
    return graphic;
}

// Reads a graphic stored in place or by reference. A kind of 128 or more marks a reference: 130 is
// kind 2, followed by the offset of the length and data elsewhere in the file. Both forms have the
// same length-and-bytes layout.
std::unique_ptr<TGraphic> TVPConverter::ReadGraphic() {
    uint8_t kind = ReadByte();
    const bool reference = kind >= 128;
    if (reference) kind = uint8_t(kind - 128);
    if (kind < 1 || kind > 4) BadStream(Format("Unexpected code [%d] found in report file.", {int(kind)}));
    std::vector<uint8_t> data;
    if (reference) {
        const int64_t offset = ReadLong();
        // Remembered after the offset field, so that once the data is fetched reading resumes at
        // the command's next field.
        const int64_t back = FStream.GetPosition();
        CheckOffset(offset, 4);
        FStream.Seek(offset, soBeginning);
        const int64_t n = ReadLong();
        CheckAvailable(n);
        data.resize(size_t(n));
        ReadBytes(data.data(), n);
        FStream.Seek(back, soBeginning);
    } else {
        const int64_t n = ReadLong();
        CheckAvailable(n);
        data.resize(size_t(n));
        ReadBytes(data.data(), n);
    }
    return LoadGraphic(kind, data);
}

// ---- tokens and variables ----

AnsiString TVPConverter::Variable(const AnsiString& name) const {
    // Names are compared without regard to case, as command 37 does when storing. An unknown name
    // gives an empty text, so its token simply disappears.
    for (const auto& v : FVars) {
        if (AnsiSameText(v.first, name)) return v.second;
    }
    return AnsiString();
}

AnsiString TVPConverter::MacroText(int id) const {
    static const char* const patterns[] = {"ddddd", "dddddd", "mm/dd/yy", "dd/mm/yy", "t", "tt", "hh:nn ampm", "hh:nn"};
    // FDateTime is taken once at the start of Execute, so the date and time are the same on every
    // page of a run.
    if (id >= 0 && id <= 7) return FormatDateTime(patterns[id], FDateTime);
    switch (id) {
        case 8: return IntToStr(FHeaderFirstPage);
        case 9: return IntToStr(FHeaderLastPage);
        case 10: return IntToStr(FPageCount);
        case 11: return IntToStr(FPageNumber);
        case 13:
        case 14:
        case 15: return MessageText("Render");
        default: break;
    }
    TStringList* macros = FRender.GetMacroStrings();
    // Ids 16 to 35 map to entries 0 to 19 of the renderer's macro list. An id past the end of the
    // list, or one with no meaning such as -1, gives an empty text.
    if (id >= 16 && id <= 35 && id - 16 < macros->GetCount()) return macros->Get(id - 16);
    return AnsiString();
}

// Replaces two kinds of token: byte 0xFD, "$VPCM" and two digits for a macro, and byte 0xFD,
// "$VPCV", 0xFC, a name and 0xFB for a variable. An inserted value may contain tokens itself, so
// the text is scanned again until a round changes nothing.
AnsiString TVPConverter::ExpandTokens(const AnsiString& text) const {
    AnsiString s = text;
    for (int round = 0; round < kMaxExpansionRounds; ++round) {
        bool changed = false;
        size_t at;
        while ((at = s.find("\xFD$VPCM")) != AnsiString::npos) {
            // Six bytes of marker come before the two digits, so the token is 8 bytes long: "11"
            // at its end gives the page number. Anything but two digits leaves id at -1 and the
            // token is removed. The minimum below covers a token cut short by the end of the text.
            const AnsiString digits = s.substr(at + 6, 2);
            int id = -1;
            if (digits.size() == 2 && std::isdigit(uint8_t(digits[0])) && std::isdigit(uint8_t(digits[1]))) {
                id = (digits[0] - '0') * 10 + (digits[1] - '0');
            }
            s.replace(at, std::min<size_t>(8, s.size() - at), MacroText(id));
            changed = true;
        }
        if ((at = s.find("\xFD$VPCV")) != AnsiString::npos) {
            const size_t after = at + 6;
            // At least one byte must follow 0xFC. If the closing 0xFB is missing, the rest of the
            // text is taken as the name and replaced as a whole. Without 0xFC the marker and the
            // byte after it are dropped.
            if (after + 1 < s.size() && s[after] == '\xFC') {
                const size_t end = s.find('\xFB', after + 1);
                const AnsiString name =
                    s.substr(after + 1, end == AnsiString::npos ? AnsiString::npos : end - after - 1);
                s.replace(at, end == AnsiString::npos ? AnsiString::npos : end + 1 - at, Variable(name));
            } else {
                s.erase(at, std::min<size_t>(7, s.size() - at));
            }
            changed = true;
        }
        if (!changed) return s;
    }
    // A value that keeps producing tokens is cut off here.
    size_t at;
    while ((at = s.find('\xFD')) != AnsiString::npos) s.erase(at, 1);
    return s;
}

// Reads a variable record: capacity, length, then the value. Two special lengths mean that the
// first four value bytes are a link to another record, which is followed in turn. The visited
// offsets expose a cycle. The stream is left wherever the last record ended, so the caller must
// seek back.
AnsiString TVPConverter::ReadVariableAt(int64_t offset, int depth, std::vector<int64_t>& visited) {
    if (depth > kMaxVariableDepth) BadStream("Print variable links nested too deep in report file.");
    if (std::find(visited.begin(), visited.end(), offset) != visited.end()) {
        BadStream("Print variable links form a cycle in report file.");
    }
    visited.push_back(offset);
    CheckOffset(offset, 2);
    FStream.Seek(offset, soBeginning);
    const uint8_t capacity = ReadByte();
    const uint8_t length = ReadByte();
    if (length == vps::kVarPending || length == vps::kVarLink) {
        // The link takes four bytes, so a smaller record cannot hold one.
        if (capacity < 4) BadStream("Invalid print variable record in report file.");
        // The sign of a link is ignored. Widening to 64 bits first matters for the lowest 32-bit
        // value, whose absolute value does not fit in 32 bits. Link 0 means there is no value.
        const int64_t link = std::llabs(int64_t(ReadLong()));
        if (link == 0) return AnsiString();
        return ReadVariableAt(link, depth + 1, visited);
    }
    if (length > capacity) BadStream("Invalid print variable record in report file.");
    AnsiString value(length, '\0');
    ReadBytes(value.data(), length);
    return value;
}

// ---- header and pages ----

void TVPConverter::ReadHeader() {
    // Must come first, because even the signature byte is read through a check against FSize.
    FSize = FStream.GetSize();
    FStream.Seek(0, soBeginning);
    const uint8_t signature = ReadByte();
    // Two signatures imply a fixed version; the third is followed by the version itself. It must
    // be known before the title, since it decides whether a title exists and how string lengths
    // are stored.
    switch (signature) {
        case vps::kSignatureQ: FVersion = 1101; break;
        case vps::kSignatureY: FVersion = 2009; break;
        case vps::kSignatureZ: FVersion = ReadWord(); break;
        default: BadStream(Format("Unexpected header code [%d] found in report file.", {int(signature)}));
    }
    if (FVersion >= 2010) FTitle = ReadString();
    if (FVersion >= 2018) {
        FPageCount = ReadLong();
        FHeaderFirstPage = ReadLong();
        FHeaderLastPage = ReadLong();
    } else {
        // Before version 2018 the counts are signed 16-bit numbers, so a stored 0xFFFF becomes -1,
        // and Execute then finds no pages.
        FPageCount = int16_t(ReadWord());
        FHeaderFirstPage = int16_t(ReadWord());
        FHeaderLastPage = int16_t(ReadWord());
    }
    FPageWidth = ReadFloat();
    FPageHeight = ReadFloat();
    for (double& w : FWaste) w = ReadFloat();
    FOrientation = ReadByte();
    if (FVersion >= 2000) {
        FBin = ReadWord();
        FCollate = ReadByte();
        FDuplex = ReadByte();
    }
    FCopies = ReadWord();
    FPaperSize = ReadWord();
    FPaperWidth = ReadWord();
    FPaperLength = ReadWord();
    FOutputName = ReadString();
    // The first page record follows the header directly. Page offset 0 means that no page has been
    // read yet; GotoPage relies on this.
    FFirstPageOffset = FStream.GetPosition();
    FPageOffset = 0;
}

// Reads a page record's header and leaves the stream at the page's first command. The fields must
// be read in full and in this order for the version at hand, as commands follow without a gap.
void TVPConverter::ReadPageHeaderAt(int64_t offset) {
    CheckOffset(offset, 1);
    FStream.Seek(offset, soBeginning);
    if (ReadByte() != vps::kPageStart) BadStream("Unexpected code found in report file.");
    FPageOffset = offset;
    FPrevLink = ReadLong();
    FNextLink = ReadLong();
    FPageNumber = FVersion >= 2018 ? ReadLong() : int16_t(ReadWord());
    // The page's own size, orientation and bin replace those of the page before.
    if (FVersion >= 2000) {
        const double width = ReadFloat(), height = ReadFloat();
        // A size outside 0 to 1000 is ignored and the previous size stays in force.
        if (width > 0 && width < 1000 && height > 0 && height < 1000) {
            FPageWidth = width;
            FPageHeight = height;
        }
    } else {
        ReadByte();
    }
    if (FVersion >= 5130) {
        FOrientation = ReadByte();
        FBin = ReadWord();
    }
    // Links must lead away from this record in their own direction, so no walk can loop.
    if (FPrevLink != 0 && (FPrevLink < FFirstPageOffset || FPrevLink >= offset)) {
        BadStream("Invalid page link found in report file.");
    }
    if (FNextLink != 0 && (FNextLink <= offset || FNextLink >= FSize)) {
        BadStream("Invalid page link found in report file.");
    }
}

// Walks the links from the current page towards page n and stops at the first one that reaches or
// passes it, or where the links end. The result says whether n itself was found; if not, the
// nearby page stays current. The walk expects page numbers to rise along the next links.
bool TVPConverter::GotoPage(int32_t n) {
    if (FFirstPageOffset >= FSize) return false;
    if (FPageOffset == 0) ReadPageHeaderAt(FFirstPageOffset);
    while (n < FPageNumber && FPrevLink != 0) ReadPageHeaderAt(FPrevLink);
    while (n > FPageNumber && FNextLink != 0) ReadPageHeaderAt(FNextLink);
    FStream.Seek(FPageOffset, soBeginning);
    return FPageNumber == n;
}

void TVPConverter::ReplayCurrentPage() {
    // Read again because GotoPage leaves the stream at the record's start; this puts it at the
    // first command. After a direct ReadPageHeaderAt the repeat changes nothing.
    ReadPageHeaderAt(FPageOffset);
    FRender.PageBegin();
    // Runs until the end code. A page without one does not loop forever: either a byte that is no
    // command or the end of the stream raises an error, and PageEnd is then not called.
    while (true) {
        const uint8_t code = ReadByte();
        if (code == vps::kPageEnd) break;
        Dispatch(code);
    }
    FRender.PageEnd();
}

// Chooses the pages: a given page alone, else those in the selection, else the range from first to
// last page. DocBegin and DocEnd are called even when no page matches. An error leaves at once,
// without DocEnd.
void TVPConverter::Execute(int32_t page) {
    FDateTime = ::Now();
    ReadHeader();
    FRender.SelectBinNumber(FBin);
    FRender.DocBegin();
    const bool hasPages = FPageCount > 0 && FFirstPageOffset < FSize;
    if (!hasPages) {
        // A run with no pages replays nothing.
    } else if (page != 0) {
        if (GotoPage(page)) ReplayCurrentPage();
    } else if (!FRender.GetSelection().empty()) {
        for (int32_t p = 1; p <= FPageCount; ++p) {
            if (FRender.PageInSelection(p) && GotoPage(p)) ReplayCurrentPage();
        }
    } else {
        int32_t first = std::max(1, FRender.GetFirstPage());
        int32_t last = FRender.GetLastPage();
        // A last page of 0 or 9999, or one past the end, means up to the last page: first 0, last
        // 0 and 12 pages replay 1 to 12.
        if (last == 9999 || last == 0 || last > FPageCount) last = FPageCount;
        if (GotoPage(first)) {
            ReplayCurrentPage();
            while (FPageNumber < last && FNextLink != 0) {
                ReadPageHeaderAt(FNextLink);
                ReplayCurrentPage();
            }
        }
    }
    FRender.DocEnd();
}

// ---- fonts ----

void TVPConverter::FontFromRecord() {
    // Builds the drawing font from FFontRec, which is the master copy: font commands change the
    // record and then come here. Values are clamped to what the font can take, sizes are rounded
    // to whole points (10.4 becomes 10), and degrees become tenths, so 45 is set as 450. The
    // renderer is told even while drawing is suppressed, so its font stays current.
    FFont.SetName(FFontRec.Name);
    FFont.SetColor(FFontRec.Color);
    FFont.SetPitch(TFontPitch(std::clamp(FFontRec.Pitch, 0, 2)));
    FFont.SetCharset(uint8_t(FFontRec.Charset));
    FFont.SetSize(int32_t(std::lround(std::clamp(FFontRec.Size, 1.0, 4000.0))));
    TFontStyles style;
    if (FFontRec.Bold) style.Include(fsBold);
    if (FFontRec.Italic) style.Include(fsItalic);
    if (FFontRec.Underline) style.Include(fsUnderline);
    if (FFontRec.Strikeout) style.Include(fsStrikeOut);
    FFont.SetStyle(style);
    FFont.SetOrientation(FFontRec.Rotation * 10);
    FRender.SetFont(FFont);
}

// Applies a block on top of the current font and keeps the result for later commands. Only the
// font is kept; justification and indents set by the block are dropped.
void TVPConverter::ApplyFormatBlock(const AnsiString& block) {
    TFormatState state;
    state.Font = FFontRec;
    ApplyFormatText(state, block);
    FFontRec = state.Font;
    FontFromRecord();
}

// Width of a text in inches, measured at 1248 pixels per inch. A 12 point font is 12 / 72 inch
// high, which gives 208 pixels. Subscript and superscript are measured smaller by the factor
// 1.667. The height is negative to ask for character height, and at least 1 pixel because 0 would
// select a default size.
double TVPConverter::MeasureInch(const AnsiString& text) {
    if (text.empty()) return 0;
    TCanvas* canvas = FScratch.GetCanvas();
    TFont* font = canvas->GetFont();
    font->Assign(FFont);
    double height = std::clamp(FFontRec.Height, 0.0, 10.0);
    if (FFontRec.Subscript || FFontRec.Superscript) height /= 1.667;
    font->SetHeight(-std::max(1, int32_t(std::lround(height * 1248))));
    return canvas->TextExtent(text).cx / 1248.0;
}

// ---- text ----

void TVPConverter::DrawFormattedText(uint8_t code, const AnsiString& text, double x, double y, double width) {
    // Pieces: plain runs and blocks in order.
    std::vector<std::pair<bool, AnsiString>> pieces;
    // A block without an end byte takes in the rest of the text, so none of it is printed.
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kFormatStart) {
            const size_t end = text.find(kFormatEnd, i);
            const size_t stop = end == AnsiString::npos ? text.size() : end + 1;
            pieces.emplace_back(true, text.substr(i, stop - i));
            i = stop;
        } else {
            const size_t next = std::min(text.find(kFormatStart, i), text.size());
            pieces.emplace_back(false, text.substr(i, next - i));
            i = next;
        }
    }
    // The text is gone through twice, once to measure and once to draw. The font is put back in
    // between, so that both passes start alike and each run is drawn in the font it was measured
    // in.
    const TSaveFont start = FFontRec;
    double total = 0;
    for (const auto& piece : pieces) {
        if (piece.first) {
            ApplyFormatBlock(piece.second);
        } else {
            total += MeasureInch(piece.second);
        }
    }
    FFontRec = start;
    FontFromRecord();
    // Pieces are drawn one by one from the left, so centred and right-aligned text is turned into
    // a left start: with x 5 and total 2 it starts at 4 or at 3.
    if (code == 23) x -= total / 2;
    if (code == 25) x -= total;
    double extra = 0;
    if (code == 33 || code == 32) {
        AnsiString plain;
        for (const auto& piece : pieces) {
            if (!piece.first) plain += piece.second;
        }
        extra = TVPRender::SpaceExtra(width, total, TVPRender::CountGaps(plain));
    }
    bool seenText = false;
    for (const auto& piece : pieces) {
        if (piece.first) {
            ApplyFormatBlock(piece.second);
            continue;
        }
        AnsiString rest = piece.second;
        while (!rest.empty()) {
            AnsiString spaces = TVPRender::TakeLeadingSpaces(rest);
            if (!spaces.empty()) {
                x += MeasureInch(spaces);
                // Spaces before the first word keep their plain width, in line with CountGaps,
                // which does not count them.
                if (seenText && !rest.empty()) x += extra * double(spaces.size());
            }
            const size_t end = std::min(rest.find(' '), rest.size());
            const AnsiString word = rest.substr(0, end);
            rest.erase(0, end);
            if (word.empty()) continue;
            // When drawing is not allowed, x and the font still move on, so the font left for
            // later commands is the same either way.
            if (Allowed()) FRender.PrintLeft(word, x, y);
            x += MeasureInch(word);
            seenText = true;
        }
    }
}

void TVPConverter::DrawText(uint8_t code, const AnsiString& text, double x, double y, double width) {
    if (text.empty()) return;
    // Comes before the Allowed test because blocks change the current font even when nothing is
    // drawn.
    if (text.find(kFormatStart) != AnsiString::npos) {
        DrawFormattedText(code, text, x, y, width);
        return;
    }
    if (!Allowed()) return;
    switch (code) {
        case 23: FRender.PrintCenter(text, x, y); break;
        case 24: FRender.PrintLeft(text, x, y); break;
        case 25: FRender.PrintRight(text, x, y); break;
        default: FRender.PrintBlock(text, x, y, width); break;
    }
}

// ---- commands ----

void TVPConverter::Dispatch(uint8_t code) {
    // Records carry no overall length, so a case must read all its fields, in file order, even if
    // drawing is not allowed; otherwise the next field would be taken for a command. For the same
    // reason an unknown code cannot be skipped and raises an error. Declarations that read several
    // values in a row rely on C++ evaluating them from left to right.
    switch (code) {
        case 1:
        case 3:
        case 13: {
            double v[8];
            for (double& d : v) d = ReadFloat();
            if (!Allowed()) break;
            if (code == 1) FRender.Arc(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            if (code == 3) FRender.Chord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            if (code == 13) FRender.Pie(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            break;
        }
        case 2: {
            std::unique_ptr<TGraphic> g = ReadGraphic();
            const TRect dest = ReadPixelRect();
            const TRect source = ReadPixelRect();
            const TColor color = ReadLong();
            // BrushCopy takes only bitmaps, so a metafile or icon is read in full and then
            // dropped.
            auto* bitmap = dynamic_cast<TBitmap*>(g.get());
            if (bitmap && Allowed()) FRender.BrushCopy(dest, *bitmap, source, color);
            break;
        }
        case 4: {
            const TRect dest = ReadPixelRect();
            // A field between the two rectangles that is not used but must be passed over.
            ReadLong();
            const TRect source = ReadPixelRect();
            if (Allowed()) FRender.CopyRect(dest, source);
            break;
        }
        case 5: {
            std::unique_ptr<TGraphic> g = ReadGraphic();
            const double x = ReadFloat(), y = ReadFloat();
            if (Allowed() && !g->Empty()) FRender.Draw(x, y, *g);
            break;
        }
        case 6:
        case 8:
        case 10: {
            const TRect r = ReadPixelRect();
            if (!Allowed()) break;
            if (code == 6) FRender.DrawFocusRect(r);
            if (code == 8) FRender.FillRect(r);
            if (code == 10) FRender.FrameRect(r);
            break;
        }
        case 7:
        case 18:
        case 19: {
            const double x1 = ReadFloat(), y1 = ReadFloat(), x2 = ReadFloat(), y2 = ReadFloat();
            if (!Allowed()) break;
            if (code == 7)
                FRender.Ellipse(x1, y1, x2, y2);
            else
                FRender.Rectangle(x1, y1, x2, y2);
            break;
        }
        case 9: {
            const TPoint p = ReadPixelPoint();
            const TColor color = ReadLong();
            const int32_t style = ReadLong() & 0xFF;
            if (Allowed()) FRender.FloodFill(p.X, p.Y, color, style == 0 ? fsSurface : fsBorder);
            break;
        }
        case 11: {
            const double x = ReadFloat(), y = ReadFloat();
            if (Allowed()) {
                TBrush saved;
                saved.Assign(FBrush);
                FBrush.SetStyle(bsClear);
                FRender.SetBrush(FBrush);
                // The start point comes from the converter's own pen position, since command 12
                // only stores it and does not call the renderer. The position moves on below even
                // if the line is not drawn.
                FRender.MoveTo(FPenX, FPenY);
                FRender.LineTo(x, y);
                FBrush.Assign(saved);
                FRender.SetBrush(FBrush);
            }
            FPenX = x;
            FPenY = y;
            break;
        }
        case 12:
            FPenX = ReadFloat();
            FPenY = ReadFloat();
            break;
        case 14:
        case 15: {
            // The stored number is one less than the count, so 0 means one point and 65535 means
            // 65536. At 8 bytes a point, the size is checked before memory is reserved.
            const int64_t count = int64_t(ReadWord()) + 1;
            CheckAvailable(count * 8);
            std::vector<TPoint> points;
            points.reserve(size_t(count));
            for (int64_t i = 0; i < count; ++i) {
                const double x = ReadFloat(), y = ReadFloat();
                if (i == 0) FRender.MoveTo(x, y);
                points.push_back(TPoint{FRender.XI2D(x), FRender.YI2D(y)});
            }
            if (!Allowed()) break;
            if (code == 14)
                FRender.Polygon(points);
            else
                FRender.Polyline(points);
            break;
        }
        case 16: {
            std::unique_ptr<TGraphic> g = ReadGraphic();
            const double x = ReadFloat(), y = ReadFloat(), sx = ReadFloat(), sy = ReadFloat();
            auto* bitmap = dynamic_cast<TBitmap*>(g.get());
            if (bitmap && !bitmap->Empty() && Allowed()) FRender.PrintBitmap(x, y, sx, sy, *bitmap);
            break;
        }
        case 17: {
            std::unique_ptr<TGraphic> g = ReadGraphic();
            const double x1 = ReadFloat(), y1 = ReadFloat(), x2 = ReadFloat(), y2 = ReadFloat();
            auto* bitmap = dynamic_cast<TBitmap*>(g.get());
            if (bitmap && !bitmap->Empty() && Allowed()) FRender.PrintBitmapRect(x1, y1, x2, y2, *bitmap);
            break;
        }
        case 20: {
            const double x1 = ReadFloat(), y1 = ReadFloat(), x2 = ReadFloat(), y2 = ReadFloat();
            const double w = ReadFloat(), h = ReadFloat();
            if (Allowed()) FRender.RoundRect(x1, y1, x2, y2, w, h);
            break;
        }
        case 21: {
            std::unique_ptr<TGraphic> g = ReadGraphic();
            const TRect r = ReadPixelRect();
            if (Allowed() && !g->Empty()) FRender.StretchDraw(r, *g);
            break;
        }
        case 22: {
            const TRect r = ReadPixelRect();
            const double x = ReadFloat(), y = ReadFloat();
            const AnsiString text = ReadString();
            if (Allowed()) FRender.TextRect(r, x, y, text);
            break;
        }
        case 23:
        case 24:
        case 25: {
            const double y = ReadFloat();
            const AnsiString text = ReadString();
            // In the file x comes after the text, while y comes before it.
            const double x = ReadFloat();
            DrawText(code, text, x, y, 0);
            break;
        }
        case 32:
        case 33: {
            const double y = ReadFloat();
            const AnsiString text = ReadString();
            const double x = ReadFloat();
            const double w = ReadFloat();
            // Both codes are handled as 33, which DrawText passes to PrintBlock or spreads over
            // the width w.
            DrawText(33, text, x, y, w);
            break;
        }
        case 26: FRender.TextBKMode = ReadByte() == 0 ? bkTransparent : bkOpaque; break;
        case 27: {
            const TColor color = ReadLong();
            if (Allowed()) FRender.SetBKColor(color);
            break;
        }
        case 28:
        case 29: ReadFloat(); break;
        case 30: {
            const AnsiString text = ReadString();
            if (Allowed()) FRender.WriteDeviceString(text);
            break;
        }
        case 31: {
            const int64_t n = ReadLong();
            CheckAvailable(n);
            // The end is worked out beforehand, so reading continues at the right place however
            // much the renderer took from the stream, or if it took nothing.
            const int64_t end = FStream.GetPosition() + n;
            if (Allowed()) FRender.WriteDeviceStream(FStream, int32_t(n));
            FStream.Seek(end, soBeginning);
            break;
        }
        case 34: FRender.TransparentBitmaps = ReadByte() != 0; break;
        case 35: FRender.OutlineMode = ReadByte(); break;
        case 36: {
            const int64_t n = ReadLong();
            CheckAvailable(n);
            TMemoryStream image;
            // The image gets a stream of its own, so the decoder cannot move the file position.
            // The test matters because CopyFrom treats a count of 0 as a request to copy the whole
            // source.
            if (n > 0) image.CopyFrom(FStream, n);
            image.SetPosition(0);
            const AnsiString type = ReadString();
            const double x1 = ReadFloat(), y1 = ReadFloat(), x2 = ReadFloat(), y2 = ReadFloat();
            if (Allowed()) FRender.PrintImageRect(x1, y1, x2, y2, image, type);
            break;
        }
        case 37: {
            // The name is read without expanding tokens, since it is a key for the lookup in
            // Variable.
            const AnsiString name = ReadRawString();
            const int64_t offset = FStream.GetPosition();
            const uint8_t capacity = ReadByte();
            ReadByte();
            CheckAvailable(capacity);
            std::vector<int64_t> visited;
            const AnsiString value = ReadVariableAt(offset, 0, visited);
            // The value may have come from a record elsewhere, so the position is set anew. The
            // full capacity is skipped, however short the value: capacity 20 puts the next command
            // 22 bytes after offset.
            FStream.Seek(offset + 2 + capacity, soBeginning);
            bool replaced = false;
            for (auto& v : FVars) {
                if (AnsiSameText(v.first, name)) {
                    v.second = value;
                    replaced = true;
                }
            }
            if (!replaced) FVars.emplace_back(name, value);
            break;
        }
        case 40: {
            FBrush.SetColor(ReadLong());
            // A byte beyond the last style becomes that last style, so the cast yields a valid
            // value. Pen styles and modes are limited in the same way.
            FBrush.SetStyle(TBrushStyle(std::min<uint8_t>(ReadByte(), bsDiagCross)));
            if (ReadByte() != 0) {
                std::unique_ptr<TGraphic> g = ReadGraphic();
                if (auto* bitmap = dynamic_cast<TBitmap*>(g.get())) {
                    // Ownership moves from the graphic pointer to FBrushBitmap, which keeps the
                    // pattern alive for as long as the brush uses it.
                    g.release();
                    FBrushBitmap.reset(bitmap);
                    FBrush.SetBitmap(FBrushBitmap.get());
                }
            } else {
                FBrush.SetBitmap(nullptr);
                FBrushBitmap.reset();
            }
            FRender.SetBrush(FBrush);
            break;
        }
        case 41:
            // A new colour drops the pattern bitmap. The brush lets go of it before it is freed.
            FBrush.SetBitmap(nullptr);
            FBrushBitmap.reset();
            FBrush.SetColor(ReadLong());
            FRender.SetBrush(FBrush);
            break;
        case 42:
            FBrush.SetStyle(TBrushStyle(std::min<uint8_t>(ReadByte(), bsDiagCross)));
            FRender.SetBrush(FBrush);
            break;
        case 43:
            if (ReadByte() != 0) {
                std::unique_ptr<TGraphic> g = ReadGraphic();
                if (auto* bitmap = dynamic_cast<TBitmap*>(g.get())) {
                    g.release();
                    FBrush.SetBitmap(nullptr);
                    FBrushBitmap.reset(bitmap);
                    FBrush.SetBitmap(FBrushBitmap.get());
                }
            } else {
                FBrush.SetBitmap(nullptr);
                FBrushBitmap.reset();
            }
            FRender.SetBrush(FBrush);
            break;
        case 50: {
            FFontRec.SetName(ReadString());
            FFontRec.Color = ReadLong();
            FFontRec.Pitch = ReadByte();
            FFontRec.Charset = FVersion >= 2018 ? ReadByte() : 1;
            const double size = ReadFloat();
            FFontRec.Bold = ReadByte() != 0;
            FFontRec.Italic = ReadByte() != 0;
            FFontRec.Strikeout = ReadByte() != 0;
            ReadByte();
            // Read as a signed number, so 0xFFA6 is -90 degrees. Older files have no such field
            // and get 0.
            FFontRec.Rotation = FVersion >= 2000 ? int16_t(ReadWord()) : 0;
            FFontRec.Size = size;
            // The record holds the size twice, in points and in inches, and both must agree: Size
            // feeds the drawing font and Height feeds MeasureInch.
            FFontRec.Height = size / 72.0;
            FontFromRecord();
            break;
        }
        case 51:
            FFontRec.SetName(ReadString());
            FontFromRecord();
            break;
        case 52:
            FFontRec.Color = ReadLong();
            FontFromRecord();
            break;
        case 53:
            FFontRec.Pitch = ReadByte();
            FontFromRecord();
            break;
        case 54:
            FFontRec.Height = ReadFloat();
            if (FVersion >= 2000) FFontRec.Width = ReadFloat();
            // The command gives the height in inches, so 0.25 becomes 18 points.
            FFontRec.Size = FFontRec.Height * 72;
            FontFromRecord();
            break;
        case 55:
            FFontRec.Bold = ReadByte() != 0;
            FontFromRecord();
            break;
        case 56:
            FFontRec.Underline = ReadByte() != 0;
            FontFromRecord();
            break;
        case 57:
            FFontRec.Italic = ReadByte() != 0;
            FontFromRecord();
            break;
        case 58:
            FFontRec.Strikeout = ReadByte() != 0;
            FontFromRecord();
            break;
        case 59:
            FFontRec.Superscript = ReadByte() != 0;
            FontFromRecord();
            break;
        case 60:
            FFontRec.Subscript = ReadByte() != 0;
            FontFromRecord();
            break;
        case 61:
            FFontRec.Rotation = int16_t(ReadWord());
            FontFromRecord();
            break;
        case 62:
            FFontRec.Align = ReadByte();
            FontFromRecord();
            break;
        case 63:
            FFontRec.Charset = ReadByte();
            FontFromRecord();
            break;
        case 70: {
            FPen.SetColor(ReadLong());
            FPen.SetMode(TPenMode(std::min<uint8_t>(ReadByte(), pmNotXor)));
            FPen.SetStyle(TPenStyle(std::min<uint8_t>(ReadByte(), psInsideFrame)));
            const double w = ReadFloat();
            // The stored width is divided by 10000 and rounded, so 26000 gives 3. Clamping first
            // keeps the rounded value within the integer range.
            FPen.SetWidth(int32_t(std::lround(std::clamp(w / 10000, 0.0, 1000.0))));
            FRender.SetPen(FPen);
            break;
        }
        case 71:
            FPen.SetColor(ReadLong());
            FRender.SetPen(FPen);
            break;
        case 72:
            FPen.SetMode(TPenMode(std::min<uint8_t>(ReadByte(), pmNotXor)));
            FRender.SetPen(FPen);
            break;
        case 73:
            FPen.SetStyle(TPenStyle(std::min<uint8_t>(ReadByte(), psInsideFrame)));
            FRender.SetPen(FPen);
            break;
        case 74:
            FRender.PenWidthInch = std::clamp(ReadFloat(), 0.0, 10.0);
            // The pen itself has not changed; it is set again after the new width in inches has
            // been stored in the renderer.
            FRender.SetPen(FPen);
            break;
        case 83:
            FFontRec.Ascent = ReadFloat();
            FFontRec.Descent = ReadFloat();
            FLineHeight = ReadFloat();
            break;
        // Codes 84 to 86 change the mask tested by DestinationAllowed, and the change lasts until
        // another of them arrives.
        case 84: FRender.AllowPreviewOnly(); break;
        case 85: FRender.AllowPrinterOnly(); break;
        case 86: FRender.AllowAll(); break;
        case 87: FOrientation = ReadByte(); break;
        case 88: {
            const AnsiString name = ReadString();
            if (Allowed()) FRender.SelectBin(name);
            break;
        }
        // A page start inside a page means that the page before it was never ended.
        case vps::kPageStart: BadStream("Unexpected code [80] found in report file.");
        default: BadStream(Format("Unexpected code [%d] found in report file.", {int(code)}));
    }
}

// ---------------------------------------------------------------------------------------------
// TVPRenderStream

TVPRenderStream::~TVPRenderStream() = default;

// Same ownership rule as SetInputStream: an owned stream is freed when replaced, so the new one
// must be a different object.
void TVPRenderStream::SetOutputStream(TStream* stream, bool owned) {
    FOwnedOutput.reset(owned ? stream : nullptr);
    FOutput = stream;
}

// Without an output stream the text is dropped silently. Empty text writes nothing, while PrintLn
// with an empty text still writes a line end.
void TVPRenderStream::Print(const AnsiString& text) {
    if (FOutput && !text.empty()) FOutput->WriteBuffer(text.data(), int32_t(text.size()));
}

void TVPRenderStream::PrintLn(const AnsiString& text) { Print(text + "\r\n"); }

// Clears the plain pointers and frees the owned streams; borrowed ones stay open for their owner.
// Afterwards ReplayPage does nothing and Render without a stream opens the file again. It must not
// run during a replay, because the converter holds a reference to the input.
void TVPRenderStream::CloseStreams() {
    FOutput = nullptr;
    FOwnedOutput.reset();
    FInput = nullptr;
    FOwnedInput.reset();
}
