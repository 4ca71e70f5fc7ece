// The six symbologies. Each table is the published table of its symbology: a character set and a
// parallel array whose decimal digits are the element widths of that character, bar first.
#include <cstring>

#include "report/output/VpBars.h"
#include "report/output/VpBase.h"

namespace {

// Turns a table number into its element widths. No entry begins with 0, so the conversion loses no
// leading element.
AnsiString Digits(int32_t v) { return std::to_string(v); }

// ---- PostNet: "1" short bar, "2" full bar; digits in the order 1..9, 0.
const char* const kPostNetChars = "1234567890";
const int32_t kPostNetBars[10] = {11122, 11212, 11221, 12112, 12121, 12211, 21112, 21121, 21211, 22111};

// ---- Interleaved 2 of 5: "1" narrow, "2" wide; digits in the order 1..9, 0.
const char* const k2of5Chars = "1234567890";
const int32_t k2of5Widths[10] = {21112, 12112, 22111, 11212, 21211, 12211, 11122, 21121, 12121, 11221};

// ---- Code 39: the 43 characters in value order.
const char* const kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
const int32_t kCode39Widths[43] = {
    111221211, 211211112, 112211112, 212211111, 111221112, 211221111, 112221111, 111211212, 211211211,
    112211211, 211112112, 112112112, 212112111, 111122112, 211122111, 112122111, 111112212, 211112211,
    112112211, 111122211, 211111122, 112111122, 212111121, 111121122, 211121121, 112121121, 111111222,
    211111221, 112111221, 111121221, 221111112, 122111112, 222111111, 121121112, 221121111, 122121111,
    121111212, 221111211, 122111211, 121212111, 121211121, 121112121, 111212121};
const int32_t kCode39StartStop = 121121211;

// Full-ASCII replacements of the codes 0-127.
const char* const kCode39Ascii[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O", "$P", "$Q", "$R",
    "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E", " ",  "/A", "/B", "/C", "/D", "/E",
    "/F", "/G", "/H", "/I", "/J", "/K", "/L", "-",  ".",  "/O", "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
    "9",  "/Z", "%F", "%G", "%H", "%I", "%J", "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",
    "L",  "M",  "N",  "O",  "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N",
    "%O", "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O", "+P", "+Q",
    "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

// ---- Code 128: module counts of the values 0-106 (106 is the stop, seven elements).
const int32_t kCode128Widths[107] = {
    212222, 222122, 222221, 121223, 121322, 131222, 122213, 122312, 132212, 221213, 221312, 231212, 112232, 122132,
    122231, 113222, 123122, 123221, 223211, 221132, 221231, 213212, 223112, 312131, 311222, 321122, 321221, 312212,
    322112, 322211, 212123, 212321, 232121, 111323, 131123, 131321, 112313, 132113, 132311, 211313, 231113, 231311,
    112133, 112331, 132131, 113123, 113321, 133121, 313121, 211331, 231131, 213113, 213311, 213131, 311123, 311321,
    331121, 312113, 312311, 332111, 314111, 221411, 431111, 111224, 111422, 121124, 121421, 141122, 141221, 112214,
    112412, 122114, 122411, 142112, 142211, 241211, 221114, 413111, 241112, 134111, 111242, 121142, 121241, 114212,
    124112, 124211, 411212, 421112, 421211, 212141, 214121, 412121, 111143, 111341, 131141, 114113, 114311, 411113,
    411311, 113141, 114131, 311141, 411131, 211412, 211214, 211232, 2331112};

// Function bytes of Code 128 text.
constexpr unsigned char kFNC1 = 241, kFNC2 = 242, kFNC3 = 243, kFNC4 = 244, kCodeA = 245, kCodeB = 246, kCodeC = 247,
                        kShift = 248;
// Values that change the set or act as functions. Their meaning depends on the current set: 100
// switches to B from A or C but is FNC4 within B, and 101 switches to A from B or C but is FNC4
// within A.
constexpr uint8_t vShift = 98, vCodeC = 99, vCodeB = 100, vCodeA = 101, vFNC1 = 102;

// Value of a character in set A or B, or -1.
int ValueA(unsigned char ch) {
    // Printable characters come first and control characters after them: "A" (65) gives 33, a tab
    // (9) gives 73. Lower-case letters have no value in this set and give -1.
    if (ch >= 32 && ch <= 95) return ch - 32;
    if (ch < 32) return ch + 64;
    switch (ch) {
        case kFNC3: return 96;
        case kFNC2: return 97;
        case kShift: return 98;
        case kCodeC: return 99;
        case kCodeB: return 100;
        case kFNC4: return 101;
        case kFNC1: return 102;
        default: return -1;
    }
}

int ValueB(unsigned char ch) {
    if (ch >= 32 && ch <= 127) return ch - 32;
    switch (ch) {
        case kFNC3: return 96;
        case kFNC2: return 97;
        case kShift: return 98;
        case kCodeC: return 99;
        case kFNC4: return 100;
        case kCodeA: return 101;
        case kFNC1: return 102;
        default: return -1;
    }
}

bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }

// ---- UPC and EAN: left-hand odd-parity module counts, starting with a space.
const int32_t kUPCWidths[10] = {3211, 2221, 2122, 1411, 1132, 1231, 1114, 1312, 1213, 3112};
// Parity of the six left digits by the first digit of an EAN-13 code.
const char* const kEANParity[10] = {"OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE",
                                    "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO"};

}  // namespace

// ================= PostNet =================

TVPBarsPostNet::TVPBarsPostNet(TBaseReport* report) : TVPBarsBase(report) {
    FBarWidth = 0.02;
    FBarHeight = 0.125;
    FModulus = 10;
    FUseChecksum = true;
}

void TVPBarsPostNet::SetText(const AnsiString& value) {
    TVPBarsBase::SetText(value);
    // Keeps 5 to 11 digits: "123" becomes "00123", and a longer text loses what follows the
    // eleventh digit. The base call has already dropped non-digits, which lets GetChecksum
    // subtract "0" from each character.
    if (FText.size() >= 12) FText.resize(11);
    if (FText.size() < 5) FText.insert(0, 5 - FText.size(), '0');
}

AnsiString TVPBarsPostNet::GetChecksum() const {
    int sum = 0;
    for (char c : FText) sum += c - '0';
    return AnsiString(1, char('0' + (10 - sum % 10) % 10));
}

AnsiString TVPBarsPostNet::GetCodeText() const { return FUseChecksum ? FText + GetChecksum() : FText; }

double TVPBarsPostNet::SpaceWidth() const { return FBaseReport ? FBaseReport->XI2U(0.0254) : 0.0254; }

double TVPBarsPostNet::GetWidth() const {
    const double n = double(FText.size());
    // Five bars per digit plus two frame bars, with one space fewer than bars because nothing
    // follows the last one. Five digits and a check digit make 32 bars and 31 spaces.
    double w = (5 * n + 2) * FBarWidth + (5 * n + 1) * SpaceWidth();
    if (FUseChecksum) w += 5 * FBarWidth + 5 * SpaceWidth();
    return w;
}

AnsiString TVPBarsPostNet::GetPattern(unsigned char ch) const {
    const char* p = std::strchr(kPostNetChars, ch);
    // strchr also finds the terminating zero, so a zero character would give an index past the
    // table without the test of ch. The "0" added after each bar stands for the space: 11122
    // becomes 1010102020.
    if (!p || !ch) return AnsiString();
    const AnsiString bars = Digits(kPostNetBars[p - kPostNetChars]);
    AnsiString pattern;
    for (char b : bars) pattern += AnsiString(1, b) + "0";
    return pattern;
}

double TVPBarsPostNet::ElementWidth(char digit) const { return digit == '0' ? SpaceWidth() : FBarWidth; }

void TVPBarsPostNet::BarExtent(char digit, double& top, double& height) const {
    if (digit == '2') {
        top = FCurrBarTop;
        height = FBarHeight;
    } else {
        height = 0.4 * FBarHeight;
        // Moves the top of a short bar so that it ends level with the full ones: at a height of
        // 0.125 it is 0.05 high and starts 0.075 further down.
        top = FCurrBarTop + HeightSign() * (FBarHeight - height);
    }
}

void TVPBarsPostNet::Print() {
    BeginDraw();
    DrawPattern("20", true, false);
    for (char c : GetCodeText()) DrawPattern(GetPattern(static_cast<unsigned char>(c)), true, false);
    DrawPattern("2", true, false);
    EndDraw();
}

// ================= Interleaved 2 of 5 =================

TVPBars2of5::TVPBars2of5(TBaseReport* report) : TVPBarsBase(report) {
    FWideFactor = 3.0;
    FModulus = 10;
}

AnsiString TVPBars2of5::GetChecksum() const {
    int sum = 0, weight = 3;
    // Weights 3 and 1 alternate from the last digit backwards, so a zero put in front changes
    // nothing. "123" gives 9 + 2 + 3 = 14 and the check digit 6.
    for (auto it = FText.rbegin(); it != FText.rend(); ++it, weight = 4 - weight) sum += weight * (*it - '0');
    const int c = sum % FModulus;
    return AnsiString(1, char('0' + (c == 0 ? 0 : 10 - c)));
}

AnsiString TVPBars2of5::GetCodeText() const {
    AnsiString code = FUseChecksum ? FText + GetChecksum() : FText;
    if (code.size() % 2) code.insert(0, 1, '0');
    return code;
}

double TVPBars2of5::GetWidth() const {
    size_t d = FText.size() + (FUseChecksum ? 1 : 0);
    d += d % 2;
    // A digit has two wide and three narrow elements. The start has four narrow elements and the
    // stop one wide and two narrow, hence 6 + FWideFactor. Four digits with a factor of 3 take 45
    // narrow widths.
    return ((2 * FWideFactor + 3) * double(d) + 6 + FWideFactor) * FBarWidth;
}

AnsiString TVPBars2of5::GetPattern(unsigned char ch) const {
    const char* p = std::strchr(k2of5Chars, ch);
    return p && ch ? Digits(k2of5Widths[p - k2of5Chars]) : AnsiString();
}

void TVPBars2of5::Print() {
    BeginDraw();
    DrawPattern("1111", true, false);
    const AnsiString code = GetCodeText();
    for (size_t i = 0; i + 1 < code.size(); i += 2) {
        const AnsiString a = GetPattern(static_cast<unsigned char>(code[i]));
        const AnsiString b = GetPattern(static_cast<unsigned char>(code[i + 1]));
        AnsiString pair;
        // The first digit of a pair supplies the bars and the second the spaces between them,
        // which is why GetCodeText makes the length even. "12" combines 21112 and 12112 into
        // 2112111122.
        for (size_t k = 0; k < 5; ++k) pair += AnsiString(1, a[k]) + b[k];
        DrawPattern(pair, true, false);
    }
    DrawPattern("211", true, false);
    EndDraw();
}

void TVPBars2of5::PrintReadableText() {
    if (!FPrintChecksum || (FText.size() + 1) % 2 == 0) {
        TVPBarsBase::PrintReadableText();
        return;
    }
    // An odd text with its check digit is drawn with a leading zero; the readable line shows it too.
    const AnsiString saved = FText;
    // FText is changed for the duration of the call because the base method reads it. "12" with
    // its check digit 3 is shown as 0123. The zero does not alter the check digit, and the old
    // text has to come back even if printing throws.
    FText.insert(0, 1, '0');
    try {
        TVPBarsBase::PrintReadableText();
    } catch (...) {
        FText = saved;
        throw;
    }
    FText = saved;
}

// ================= Code 39 =================

TVPBarsCode39::TVPBarsCode39(TBaseReport* report) : TVPBarsBase(report) {
    FWideFactor = 3.0;
    FModulus = 43;
}

bool TVPBarsCode39::IsValidChar(unsigned char ch) const {
    // SetText filters with this test, so SetExtended must be called first: otherwise lower-case
    // letters are dropped from the text and turning the option on later does not bring them back.
    if (FExtended) return ch < 128;
    return ch && std::strchr(kCode39Chars, ch) != nullptr;
}

AnsiString TVPBarsCode39::EncodedText() const {
    if (!FExtended) return FText;
    AnsiString out;
    for (char c : FText)
        if (static_cast<unsigned char>(c) < 128) out += kCode39Ascii[static_cast<unsigned char>(c)];
    return out;
}

AnsiString TVPBarsCode39::GetChecksum() const {
    int sum = 0;
    for (char c : EncodedText()) {
        // The check character is computed from the encoded text, so in extended mode "a" counts as
        // "+" and "A". For "AB" the sum is 10 + 11 = 21, which selects "L".
        const char* p = c ? std::strchr(kCode39Chars, c) : nullptr;
        if (p) sum += int(p - kCode39Chars);
    }
    return AnsiString(1, kCode39Chars[sum % FModulus]);
}

AnsiString TVPBarsCode39::GetCodeText() const { return FUseChecksum ? EncodedText() + GetChecksum() : EncodedText(); }

double TVPBarsCode39::GetWidth() const {
    const double n = double(GetCodeText().size());
    // n counts encoded characters, including the check character if used. Start and stop add two
    // more, with a gap between neighbours. "AB" without a check character and with a factor of 3
    // takes 15 * 4 + 3 = 63 bar widths.
    return ((3 * FWideFactor + 6) * (n + 2) + (n + 1)) * FBarWidth;
}

AnsiString TVPBarsCode39::GetPattern(unsigned char ch) const {
    const char* p = ch ? std::strchr(kCode39Chars, ch) : nullptr;
    return p ? Digits(kCode39Widths[p - kCode39Chars]) : AnsiString();
}

void TVPBarsCode39::Print() {
    BeginDraw();
    DrawPattern(Digits(kCode39StartStop), true, true);
    for (char c : GetCodeText()) DrawPattern(GetPattern(static_cast<unsigned char>(c)), true, true);
    DrawPattern(Digits(kCode39StartStop), true, true);
    EndDraw();
}

// ================= Code 128 =================

TVPBarsCode128::TVPBarsCode128(TBaseReport* report) : TVPBarsBase(report) {
    FModulus = 103;
    FUseChecksum = true;
}

bool TVPBarsCode128::IsValidChar(unsigned char ch) const {
    return ValueA(ch) >= 0 || ValueB(ch) >= 0 || (ch >= kFNC1 && ch <= kShift);
}

// Walks through FText with a current set and appends the code values, switching sets as characters
// require. A limit other than 0 stops the walk once that many values exist, so StartSet can give
// up on a set that is no improvement. A pass may append several values, so the result can exceed
// the limit.
std::vector<uint8_t> TVPBarsCode128::EncodeFrom(TCodePage128 set, size_t limit) const {
    std::vector<uint8_t> out;
    const AnsiString& t = FText;
    // Past the end this gives 0, which ends a run of digits. But 0 is also a character of set A,
    // so the SHIFT branch has to check the length as well.
    auto at = [&](size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0; };
    auto full = [&] { return limit && out.size() >= limit; };
    size_t i = 0;
    while (i < t.size() && !full()) {
        const unsigned char ch = at(i);
        if (FOptimize && ch >= kCodeA && ch <= kShift) {
            ++i;
            continue;
        }
        if (FOptimize && set != cpCodeC) {
            size_t run = 0;
            while (IsDigit(at(i + run))) ++run;
            // An odd run is not switched at its first digit: "1234567" sends the 1 in the current
            // set, then finds six digits left and goes on with 99, 23, 45, 67. No character is
            // consumed here, so set C reads the same digit again.
            if (run >= 6 && run % 2 == 0) {
                out.push_back(vCodeC);
                set = cpCodeC;
                continue;
            }
        }
        if (set == cpCodeA || set == cpCodeB) {
            const bool a = set == cpCodeA;
            auto own = a ? ValueA : ValueB;
            auto other = a ? ValueB : ValueA;
            if (ch == (a ? kCodeA : kCodeB)) {
                ++i;
                continue;
            }
            if (ch == kShift) {
                // SHIFT carries exactly one plain character of the other set; the set stays.
                const int v = other(at(i + 1));
                if (i + 1 < t.size() && v >= 0 && v < 96) {
                    out.push_back(vShift);
                    out.push_back(uint8_t(v));
                    i += 2;
                } else {
                    ++i;
                }
                continue;
            }
            const int v = own(ch);
            if (v >= 0) {
                out.push_back(uint8_t(v));
                // The set is tested along with the value because 100 and 101 are also FNC4: in set
                // B 100 must not change the set, nor 101 in set A.
                if (v == vCodeC)
                    set = cpCodeC;
                else if (a && v == vCodeB)
                    set = cpCodeB;
                else if (!a && v == vCodeA)
                    set = cpCodeA;
            } else if (other(ch) >= 0) {
                // The change to the other set lasts, unlike SHIFT: from set A, "ab" gives 100, 65,
                // 66.
                out.push_back(a ? vCodeB : vCodeA);
                out.push_back(uint8_t(other(ch)));
                set = a ? cpCodeB : cpCodeA;
            }
            ++i;
            continue;
        }
        // Set C.
        if (ch == kCodeC) {
            ++i;
            continue;
        }
        if (IsDigit(ch) && i + 1 < t.size() && IsDigit(at(i + 1))) {
            out.push_back(uint8_t(10 * (ch - '0') + (at(i + 1) - '0')));
            i += 2;
            continue;
        }
        if (ch == kFNC1) {
            out.push_back(vFNC1);
            ++i;
            continue;
        }
        if (ch == kCodeA || ch == kCodeB) {
            out.push_back(ch == kCodeA ? vCodeA : vCodeB);
            set = ch == kCodeA ? cpCodeA : cpCodeB;
            ++i;
            continue;
        }
        if (ch == kShift) {
            // SHIFT is a character of sets A and B: leave set C first.
            out.push_back(vCodeB);
            // The SHIFT byte is not consumed, so the next pass handles it under set B.
            set = cpCodeB;
            continue;
        }
        TCodePage128 next;
        if (ValueB(ch) >= 0) {
            out.push_back(vCodeB);
            out.push_back(uint8_t(ValueB(ch)));
            next = cpCodeB;
        } else if (ValueA(ch) >= 0) {
            out.push_back(vCodeA);
            out.push_back(uint8_t(ValueA(ch)));
            next = cpCodeA;
        } else {
            ++i;
            continue;
        }
        ++i;
        // If four digits follow, it pays to return to set C at once, and set is left at cpCodeC.
        // "12a3456" gives 12, 100, 65, 99, 34, 56.
        if (IsDigit(at(i)) && IsDigit(at(i + 1)) && IsDigit(at(i + 2)) && IsDigit(at(i + 3)) && i + 3 < t.size())
            out.push_back(vCodeC);
        else
            set = next;
    }
    return out;
}

TCodePage128 TVPBarsCode128::StartSet() const {
    if (!FOptimize) return FCodePage;
    // Encodes the text from each start set and keeps the shortest result; on a tie the earlier set
    // stays. "1234" takes four values from A or B but two from C. An empty text ends the search,
    // since a limit of 0 would mean no limit.
    TCodePage128 best = cpCodeA;
    size_t bestLength = EncodeFrom(cpCodeA, 0).size();
    for (TCodePage128 set : {cpCodeB, cpCodeC}) {
        if (bestLength == 0) break;
        const size_t length = EncodeFrom(set, bestLength).size();
        if (length < bestLength) best = set, bestLength = length;
    }
    return best;
}

std::vector<uint8_t> TVPBarsCode128::Encode() const { return EncodeFrom(StartSet(), 0); }

int TVPBarsCode128::CheckValue() const {
    const TCodePage128 start = StartSet();
    const std::vector<uint8_t> values = EncodeFrom(start, 0);
    // The start values 103, 104 and 105 follow the order of TCodePage128. Start and first value
    // both have weight 1: "ab" from set B gives 104 + 65 + 2 * 66 = 301, and 301 modulo 103 is 95.
    int sum = 103 + int(start);
    for (size_t k = 0; k < values.size(); ++k) sum += values[k] * int(k + 1);
    return sum % FModulus;
}

AnsiString TVPBarsCode128::GetChecksum() const { return AnsiString(1, char(CheckValue())); }

// A value takes 11 modules. The 35 covers start and check value at 11 each and the stop at 13; the
// check value is drawn whatever FUseChecksum says.
double TVPBarsCode128::GetWidth() const { return (11 * double(Encode().size()) + 35) * FBarWidth; }

AnsiString TVPBarsCode128::GetPattern(unsigned char value) const {
    return value <= 106 ? Digits(kCode128Widths[value]) : AnsiString();
}

// Digits are module counts here, so "2" is two modules and FWideFactor plays no part.
double TVPBarsCode128::ElementWidth(char digit) const { return (digit - '0') * FBarWidth; }

void TVPBarsCode128::Print() {
    BeginDraw();
    const TCodePage128 start = StartSet();
    const std::vector<uint8_t> values = EncodeFrom(start, 0);
    DrawPattern(GetPattern(uint8_t(103 + start)), true, false);
    for (uint8_t v : values) DrawPattern(GetPattern(v), true, false);
    DrawPattern(GetPattern(uint8_t(CheckValue())), true, false);
    DrawPattern(GetPattern(106), true, false);
    EndDraw();
}

// ================= UPC-A and EAN-13 =================

TVPBarsUPC::TVPBarsUPC(TBaseReport* report) : TVPBarsBase(report) {
    FModulus = 10;
    FUseChecksum = true;
}

TVPBarsEAN::TVPBarsEAN(TBaseReport* report) : TVPBarsUPC(report) { FDigits = 12; }

void TVPBarsUPC::SetText(const AnsiString& value) {
    TVPBarsBase::SetText(value);
    // Leaves exactly FDigits digits, 11 for UPC-A and 12 for EAN-13, which the grouping of bars
    // and readable digits relies on.
    const size_t n = size_t(FDigits);
    if (FText.size() > n) FText.resize(n);
    if (FText.size() < n) FText.insert(0, n - FText.size(), '0');
}

AnsiString TVPBarsUPC::GetChecksum() const {
    // With 12 digits the first has weight 1 and the weights 3, 1 start at the second, so a UPC
    // text and the same text with a leading zero agree. "12345678901" gives 3 * 26 + 20 = 98 and
    // the check digit 2.
    size_t from = FText.size() == 12 ? 1 : 0;
    int sum = from ? FText[0] - '0' : 0;
    for (size_t k = from; k < FText.size(); ++k) sum += ((k - from) % 2 == 0 ? 3 : 1) * (FText[k] - '0');
    return AnsiString(1, char('0' + (10 - sum % 10) % 10));
}

AnsiString TVPBarsUPC::GetCodeText() const { return FUseChecksum ? FText + GetChecksum() : FText; }

AnsiString TVPBarsUPC::GetPattern(unsigned char ch) const {
    return IsDigit(ch) ? Digits(kUPCWidths[ch - '0']) : AnsiString();
}

double TVPBarsUPC::ElementWidth(char digit) const { return (digit - '0') * FBarWidth; }

void TVPBarsUPC::BarExtent(char digit, double& top, double& height) const {
    (void)digit;
    top = FCurrBarTop;
    height = FBarHeight;
    // Digit bars end half a text line early to make room for the readable digits, while guard bars
    // keep their full height.
    if (!FGuard && FPrintReadable && !FCustom) height -= GetReadableHeight() / 2;
}

// The first of the 13 digits has no bars of its own; it shows in which left-half digits use even
// parity. A leading 4 gives OEOOEE.
std::string TVPBarsEAN::Parity() const {
    return IsDigit(static_cast<unsigned char>(FText[0])) ? kEANParity[FText[0] - '0'] : "OOOOOO";
}

void TVPBarsUPC::FitFont() {
    if (FCustom || !FBaseReport) return;
    TBaseReport& r = *FBaseReport;
    const AnsiString zeros(FDigits == 12 ? 12 : 10, '0');
    const double start = r.GetFontSize(), room = GetWidth() - 11 * FBarWidth;
    double size = start;
    // Shrinks in steps of 0.1 until a row of zeros fits into the width less 11 modules, then takes
    // 90 percent of that size. If no size fits, the starting size is used instead.
    while (size > 0 && r.TextWidth(zeros) > room) {
        size -= 0.1;
        if (size > 0) r.SetFontSize(size);
    }
    if (size <= 0) size = start;
    r.SetFontSize(0.9 * size);
}

void TVPBarsUPC::Print() {
    // The font has to be fitted before drawing starts, because the readable height measured from
    // it sets how much the digit bars are shortened.
    FitFont();
    BeginDraw();
    AnsiString code = GetCodeText();
    const std::string parity = Parity();
    // Drops the digit that the parity row carries, leaving six digits per half. Guards and digits
    // then add up to 3 + 42 + 5 + 42 + 3 = 95 modules.
    if (FDigits == 12) code.erase(0, 1);
    FGuard = true;
    DrawPattern("111", true, false);
    FGuard = false;
    for (size_t k = 0; k < 6 && k < code.size(); ++k) {
        AnsiString p = GetPattern(static_cast<unsigned char>(code[k]));
        // Even parity is the mirrored pattern: for 0 the widths 3211 become 1123.
        if (parity[k] == 'E') p.assign(p.rbegin(), p.rend());
        DrawPattern(p, false, false);
    }
    FGuard = true;
    DrawPattern("11111", false, false);
    FGuard = false;
    for (size_t k = 6; k < code.size(); ++k) DrawPattern(GetPattern(static_cast<unsigned char>(code[k])), true, false);
    FGuard = true;
    DrawPattern("111", true, false);
    FGuard = false;
    EndDraw();
}

void TVPBarsUPC::PrintReadableText() {
    if (FCustom || !FPrintReadable || !FBaseReport) return;
    TBaseReport& r = *FBaseReport;
    r.SelectFont();
    // Taken before the font is reduced below, since GetReadableHeight depends on the current size.
    const double baseline = GetBottom() - HeightSign() * GetReadableHeight() / 2;
    const AnsiString t = FText;
    // For 11 digits h is 5: the first digit and the check digit stand outside the bars in a
    // smaller size, with five digits under each half. The halves span modules 3 to 45 and 50 to
    // 92, hence the centres 24 and 71.
    const size_t h = (t.size() - 1) / 2;
    const double s = Sign(), size = r.GetFontSize();
    r.SetFontSize(size - size / 3);
    PrintAlong(t.substr(0, 1), GetLeft() - s * 2 * FBarWidth, pjRight, baseline);
    r.SetFontSize(size);
    PrintAlong(t.substr(1, h), GetLeft() + s * 24 * FBarWidth, pjCenter, baseline);
    PrintAlong(t.substr(1 + h, h), GetLeft() + s * 71 * FBarWidth, pjCenter, baseline);
    r.SetFontSize(size - size / 3);
    PrintAlong(GetChecksum(), GetRight() + s * 2 * FBarWidth, pjLeft, baseline);
    r.SetFontSize(size);
}

void TVPBarsEAN::PrintReadableText() {
    if (FCustom || !FPrintReadable || !FBaseReport) return;
    TBaseReport& r = *FBaseReport;
    r.SelectFont();
    const double baseline = GetBottom() - HeightSign() * GetReadableHeight() / 2;
    const AnsiString t = FText + GetChecksum();
    // Here the check digit belongs to the text, so 13 digits give h = 6 and it ends the second
    // group; only the first digit stands outside.
    const size_t h = (t.size() - 1) / 2;
    const double s = Sign();
    PrintAlong(t.substr(0, 1), GetLeft() - s * 2 * FBarWidth, pjRight, baseline);
    PrintAlong(t.substr(1, h), GetLeft() + s * 24 * FBarWidth, pjCenter, baseline);
    PrintAlong(t.substr(1 + h, h), GetLeft() + s * 71 * FBarWidth, pjCenter, baseline);
}
