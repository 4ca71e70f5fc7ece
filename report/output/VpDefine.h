// What every unit of the report engine shares: the enumerations, the root component class, the
// engine's exception, the small records the drawing interface keeps on stacks and lists, the
// message-text hook, the named kernel-object routines of the data-connection protocol and a few
// text, colour and character-set routines.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gfx/Colors.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/os/SysTypes.h"

class TStream;

enum TPrintUnits : uint8_t { unInch, unMM, unCM, unPoint, unUser };
// The value 4 passed where a justification is expected means "no override".
enum TPrintJustify : uint8_t { pjCenter, pjLeft, pjRight, pjBlock };
constexpr uint8_t pjNoOverride = 4;
enum TLineHeightMethod : uint8_t { lhmLinesPerInch, lhmFont, lhmUser };
enum TAccuracyMethod : uint8_t { amPositioning, amAppearance };
enum TMarginMethod : uint8_t { mmScaled, mmFixed };
enum TRulerType : uint8_t { rtNone, rtHorizCm, rtVertCm, rtBothCm, rtHorizIn, rtVertIn, rtBothIn };
enum TBKMode : uint8_t { bkTransparent, bkOpaque };
enum TStreamMode : uint8_t { smMemory, smFile, smUser, smTempFile };
enum TOrientation : uint8_t { poPortrait, poLandScape, poDefault };
enum TDuplex : uint8_t { dupSimplex, dupVertical, dupHorizontal };
enum TReportDest : uint8_t { rdPreview, rdPrinter, rdFile };
enum TSystemSetup : uint8_t {
    ssAllowSetup,
    ssAllowCopies,
    ssAllowCollate,
    ssAllowDuplex,
    ssAllowDestPreview,
    ssAllowDestPrinter,
    ssAllowDestFile,
    ssAllowPrinterSetup,
    ssAllowPreviewSetup
};
enum TSystemOption : uint8_t {
    soUseFiler,
    soWaitForOK,
    soShowStatus,
    soAllowPrintFromPreview,
    soAllowSaveFromPreview,
    soPreviewModal,
    soNoGenerate
};
enum TVPDataType : uint8_t {
    dtString,
    dtInteger,
    dtBoolean,
    dtFloat,
    dtCurrency,
    dtBCD,
    dtDate,
    dtTime,
    dtDateTime,
    dtBlob,
    dtMemo,
    dtGraphic,
    dtInt64
};

// User units per inch of a unit; unUser has none of its own (0).
double UnitsFactorOf(TPrintUnits units);
// The unit whose factor equals `factor` exactly, else unUser.
TPrintUnits UnitsOfFactor(double factor);

KELBOR_DECLARE_EXCEPTION(EVeroPrinter, Exception);

// Raises EVeroPrinter with the message as given (callers pass it through MessageText first).
[[noreturn]] void RaiseReportError(const AnsiString& msg);

// The message-text hook: every user-visible text of the engine passes through it. The default
// returns the text unchanged; setting an empty hook restores the default.
using TMessageTextHook = std::function<AnsiString(const AnsiString&)>;
void SetMessageTextHook(TMessageTextHook hook);
AnsiString MessageText(const AnsiString& text);

// Messages shared by several units.
extern const char* const SNotPrinting;      // "Invalid method call.  VeroPrinter is not printing."
extern const char* const SAlreadyPrinting;  // "Invalid method call.  VeroPrinter already printing."

constexpr const char* kVpVersion = "6.5.0 (VCL10)";

// The root of the engine's non-visual components; its Version cannot be changed.
class TVpComponent : public TComponent {
    KELBOR_CLASS(TVpComponent, TComponent)
public:
    explicit TVpComponent(TComponent* AOwner);
    // Published: Version (not stored).
    static void DeclareProperties(TPropTableBuilder& table);
    const AnsiString& GetVersion() const { return FVersion; }
    void SetVersion(const AnsiString&) {}

private:
    AnsiString FVersion = kVpVersion;
};

class TVPBaseComponent : public TVpComponent {
    KELBOR_CLASS(TVPBaseComponent, TVpComponent)
public:
    using TVpComponent::TVpComponent;
};

// The small records below are values: copying one copies every field.

// A saved cursor position, inches.
struct TPosition {
public:
    double XPos = 0;
    double YPos = 0;
};

// One tab stop (positions and lengths in inches).
struct TTab {
    double Pos = 0;
    TPrintJustify Justify = pjLeft;
    double Width = 0;
    double Margin = 0;
    uint8_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    uint8_t Shade = 0;
    void Assign(const TTab& source);
};

// The complete font state of the drawing interface (lengths in inches, size in points).
struct TSaveFont {
    static constexpr size_t kMaxName = 60;
    AnsiString Name = "Arial";
    TColor Color = clBlack;
    int32_t Pitch = 0;  // TFontPitch
    double Size = 10;
    double Height = 10.0 / 72.0;
    double Width = 0;
    double Ascent = 10.0 / 144.0;
    double Descent = 10.0 / 144.0;
    double InternalLeading = 0;
    bool Bold = false, Underline = false, Italic = false, Strikeout = false, Subscript = false, Superscript = false;
    int16_t Rotation = 0;
    uint8_t Align = 0;
    int16_t Reserved16 = 0;
    int32_t Reserved32 = 0;
    int32_t Charset = 1;
    void Assign(const TSaveFont& source);
    void SetName(const AnsiString& value) { Name = value.substr(0, kMaxName); }
};

// One buffered line segment: Start/End along the line, Fixed across it (inches), and its pen.
struct TLineList {
    double Start = 0, End = 0, Fixed = 0;
    TColor Color = clBlack;
    uint8_t Mode = 0;
    uint8_t Style = 0;
    int32_t Width = 1;
};

class TVPStringObject : public TObject {
public:
    explicit TVPStringObject(AnsiString value) : Value(std::move(value)) {}
    AnsiString Value;
};

// Named kernel objects of the data-connection protocol: open the existing object or create it.
// Failures answer 0; an empty event or mutex name answers 0 without creating anything.
THandle OpenNamedEvent(const AnsiString& name);
THandle OpenNamedManualEvent(const AnsiString& name);
THandle OpenNamedMutex(const AnsiString& name);
THandle OpenSharedBuffer(const AnsiString& name, uint32_t size);
void* MapSharedBuffer(THandle mapping);
void CloseSharedBuffer(THandle mapping, void* view);
void CloseNamedEvent(THandle handle);
void CloseNamedMutex(THandle handle);

// Case-insensitive comparison by the system collation: <0, 0 or >0.
int CompareTextNoCase(const AnsiString& a, const AnsiString& b);
// 1-based position of sub in s, 0 when absent.
int TextPos(const AnsiString& sub, const AnsiString& s);
AnsiString UpperCaseText(const AnsiString& s);
// Writes the bytes of s, without length or terminator.
void StreamWriteText(TStream& stream, const AnsiString& s);
// Lightens a colour towards white: 100 percent (or more) keeps it, 0 gives white.
TColor ShadeColor(TColor color, uint8_t percent);
// Charset 1 (default) becomes the charset of the user's locale; others stay.
uint8_t LocaleCharset(int32_t charset);
// The locale identifier LocaleCharset consults; tests may replace it (0 = from the environment).
void SetLocaleIdOverride(uint32_t localeId);
