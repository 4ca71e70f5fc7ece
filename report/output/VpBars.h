// Linear bar code drawers: a base that lays out and draws bars and readable text on a report, and
// one descendant per symbology supplying its characters, element patterns, check character and width.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/SysTypes.h"
#include "report/output/VpDefine.h"

class TBaseReport;
class TBrush;
class TPen;

enum TBarCodeRotation : uint8_t { Rot0, Rot90, Rot180, Rot270 };
enum TCodePage128 : uint8_t { cpCodeA, cpCodeB, cpCodeC };

// Receives each bar in custom-drawing mode as its two corners (report units, x1 < x2, y1 < y2).
using TDrawBarEvent = std::function<void(double x1, double y1, double x2, double y2)>;
using TDrawTextEvent = std::function<void(const AnsiString& text, double x, double y)>;

class TVPBarsBase {
public:
    // The report is not owned; it may be null (custom drawing only).
    explicit TVPBarsBase(TBaseReport* report);
    virtual ~TVPBarsBase();
    TVPBarsBase(const TVPBarsBase&) = delete;
    TVPBarsBase& operator=(const TVPBarsBase&) = delete;

    virtual void SetText(const AnsiString& value);
    const AnsiString& GetText() const { return FText; }
    virtual double GetWidth() const { return 0; }
    virtual void SetUseChecksum(bool value) { FUseChecksum = value; }
    bool GetUseChecksum() const { return FUseChecksum; }
    virtual AnsiString GetChecksum() const { return AnsiString(); }
    // The characters drawn between the start and stop patterns.
    virtual AnsiString GetCodeText() const { return FText; }
    virtual void SetPrintReadable(bool value) { FPrintReadable = value; }
    bool GetPrintReadable() const { return FPrintReadable; }
    virtual void Print() = 0;
    virtual bool IsValidChar(unsigned char ch) const {
        (void)ch;
        return true;
    }

    TBaseReport* GetBaseReport() const { return FBaseReport; }
    void SetBaseReport(TBaseReport* report) { FBaseReport = report; }
    double GetWideFactor() const { return FWideFactor; }
    void SetWideFactor(double v) { FWideFactor = v; }
    double GetBarWidth() const { return FBarWidth; }
    void SetBarWidth(double v) { FBarWidth = v; }
    double GetBarHeight() const { return FBarHeight; }
    void SetBarHeight(double v) { FBarHeight = v; }
    int32_t GetModulus() const { return FModulus; }
    bool GetPrintChecksum() const { return FPrintChecksum; }
    void SetPrintChecksum(bool v) { FPrintChecksum = v; }
    bool GetPrintTop() const { return FPrintTop; }
    void SetPrintTop(bool v) { FPrintTop = v; }
    TPrintJustify GetTextJustify() const { return FTextJustify; }
    void SetTextJustify(TPrintJustify v) { FTextJustify = v; }
    TPrintJustify GetBarCodeJustify() const { return FBarCodeJustify; }
    // Converts the anchor so that the bar code stays where it is.
    void SetBarCodeJustify(TPrintJustify v);
    TBarCodeRotation GetBarCodeRotation() const { return FBarCodeRotation; }
    void SetBarCodeRotation(TBarCodeRotation v) { FBarCodeRotation = v; }
    void SetOnDrawBar(TDrawBarEvent e);
    void SetOnDrawText(TDrawTextEvent e);

    double GetHeight() const { return FBarHeight + GetReadableHeight(); }
    double GetReadableHeight() const;
    // Starting edge, centre and far edge along the bar axis.
    double GetLeft() const;
    double GetCenter() const;
    double GetRight() const;
    void SetLeft(double v);
    void SetCenter(double v);
    void SetRight(double v);
    double GetTop() const { return FTop; }
    void SetTop(double v) { FTop = v; }
    double GetBottom() const;
    void SetBottom(double v);
    double GetBarTop() const;
    void SetBarTop(double v);
    double GetBarBottom() const;
    double GetAnchor() const { return FAnchor; }

protected:
    // Element widths of one character, bar and space alternating, as digits.
    virtual AnsiString GetPattern(unsigned char ch) const = 0;
    virtual double ElementWidth(char digit) const;
    // Height-varying symbologies move the top of one bar and shorten it.
    virtual void BarExtent(char digit, double& top, double& height) const;
    virtual void PrintReadableText();

    // Steps 1-3 of a drawing pass: checks the report, selects black pen and brush, places the pen.
    void BeginDraw();
    // Step 5: prints the readable text and restores pen and brush.
    void EndDraw();
    void DrawPattern(const AnsiString& pattern, bool startsWithBar, bool gapAfter);
    void DrawBar(double along, double across, double length, double height);
    double Sign() const { return FBarCodeRotation == Rot90 || FBarCodeRotation == Rot180 ? -1.0 : 1.0; }
    double HeightSign() const { return FBarCodeRotation == Rot180 || FBarCodeRotation == Rot270 ? -1.0 : 1.0; }
    bool Custom() const { return FCustom; }
    // Prints one line of text along the bar axis: `along` by `justify` (as TPrintJustify), the line's
    // baseline at `across`.
    void PrintAlong(const AnsiString& text, double along, TPrintJustify justify, double across);
    double DevicePixel() const;

    double FWideFactor = 0;
    double FBarWidth = 0.01;
    double FBarHeight = 0.5;
    double FAnchor = 0;
    double FTop = 0;
    TBaseReport* FBaseReport;
    AnsiString FText;
    double FCurrX = 0;
    double FCurrBarTop = 0;
    std::unique_ptr<TBrush> FSaveBrush;
    std::unique_ptr<TPen> FSavePen;
    bool FUseChecksum = false;
    int32_t FModulus = 0;
    bool FPrintReadable = true;
    bool FPrintChecksum = false;
    bool FPrintTop = false;
    TPrintJustify FTextJustify = pjCenter;
    TPrintJustify FBarCodeJustify = pjLeft;
    TBarCodeRotation FBarCodeRotation = Rot0;
    TDrawBarEvent FOnDrawBar;
    TDrawTextEvent FOnDrawText;
    bool FCustom = false;
};

class TVPBarsPostNet : public TVPBarsBase {
public:
    explicit TVPBarsPostNet(TBaseReport* report);
    void SetText(const AnsiString& value) override;
    double GetWidth() const override;
    AnsiString GetChecksum() const override;
    AnsiString GetCodeText() const override;
    void Print() override;
    bool IsValidChar(unsigned char ch) const override { return ch >= '0' && ch <= '9'; }

protected:
    AnsiString GetPattern(unsigned char ch) const override;
    double ElementWidth(char digit) const override;
    void BarExtent(char digit, double& top, double& height) const override;
    double SpaceWidth() const;
};

class TVPBars2of5 : public TVPBarsBase {
public:
    explicit TVPBars2of5(TBaseReport* report);
    double GetWidth() const override;
    AnsiString GetChecksum() const override;
    AnsiString GetCodeText() const override;
    void Print() override;
    bool IsValidChar(unsigned char ch) const override { return ch >= '0' && ch <= '9'; }

protected:
    AnsiString GetPattern(unsigned char ch) const override;
    void PrintReadableText() override;
};

class TVPBarsCode39 : public TVPBarsBase {
public:
    explicit TVPBarsCode39(TBaseReport* report);
    double GetWidth() const override;
    AnsiString GetChecksum() const override;
    AnsiString GetCodeText() const override;
    void Print() override;
    bool IsValidChar(unsigned char ch) const override;
    bool GetExtended() const { return FExtended; }
    void SetExtended(bool v) { FExtended = v; }
    // The characters encoded for the text: itself, or its full-ASCII replacements.
    AnsiString EncodedText() const;

protected:
    AnsiString GetPattern(unsigned char ch) const override;

private:
    bool FExtended = false;
};

class TVPBarsCode128 : public TVPBarsBase {
public:
    explicit TVPBarsCode128(TBaseReport* report);
    double GetWidth() const override;
    AnsiString GetChecksum() const override;
    void Print() override;
    bool IsValidChar(unsigned char ch) const override;
    TCodePage128 GetCodePage() const { return FCodePage; }
    void SetCodePage(TCodePage128 v) { FCodePage = v; }
    bool GetOptimize() const { return FOptimize; }
    void SetOptimize(bool v) { FOptimize = v; }
    // The start set and the code values of the text (check value and start excluded).
    TCodePage128 StartSet() const;
    std::vector<uint8_t> Encode() const;
    int CheckValue() const;

protected:
    AnsiString GetPattern(unsigned char ch) const override;
    double ElementWidth(char digit) const override;

private:
    std::vector<uint8_t> EncodeFrom(TCodePage128 set, size_t limit) const;
    TCodePage128 FCodePage = cpCodeA;
    bool FOptimize = true;
};

class TVPBarsUPC : public TVPBarsBase {
public:
    explicit TVPBarsUPC(TBaseReport* report);
    void SetText(const AnsiString& value) override;
    void SetUseChecksum(bool value) override { (void)value; }
    double GetWidth() const override { return 95 * FBarWidth; }
    AnsiString GetChecksum() const override;
    AnsiString GetCodeText() const override;
    void Print() override;
    bool IsValidChar(unsigned char ch) const override { return ch >= '0' && ch <= '9'; }

protected:
    AnsiString GetPattern(unsigned char ch) const override;
    double ElementWidth(char digit) const override;
    void BarExtent(char digit, double& top, double& height) const override;
    void PrintReadableText() override;
    // Lowers the report's font until the digits fit under the bars.
    void FitFont();
    // The six-letter odd/even row of the left half ("O" odd, "E" even).
    virtual std::string Parity() const { return "OOOOOO"; }
    int FDigits = 11;
    bool FGuard = false;
};

class TVPBarsEAN : public TVPBarsUPC {
public:
    explicit TVPBarsEAN(TBaseReport* report);

protected:
    std::string Parity() const override;
    void PrintReadableText() override;
};
