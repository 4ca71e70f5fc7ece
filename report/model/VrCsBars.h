// Bar code controls of a report page: TVeroBaseBarCode prints one bar code from its text or from a
// data field, through a bar drawer of the output layer (VpBars.h) that it owns and keeps in step
// with the control's bounds; the six concrete classes choose the drawer and their start sizes.
//
// The drawer works in the control's units. Without an engine it has no readable line, so the
// control's height is the bars' height and the readable line lies outside the bounds, below the
// bars (above them with PrintTop); rotated placements allow one line of font size / 60 inches.
//
// Only one position is stored: Center for pjCenter, Right for pjRight, Left otherwise (pjBlock
// places the bar code by its left edge, as pjLeft does).
//
// Printing with Rot0 and AutoSize off places a centred bar code at the middle of the control's
// bounds and a right-justified one at their right edge.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "report/model/VrClass.h"
#include "report/model/VrFont.h"
#include "report/output/VpBars.h"

class TVeroBaseDataView;

class TVeroBaseBarCode : public TVeroControl {
    KELBOR_CLASS(TVeroBaseBarCode, TVeroControl)
public:
    ~TVeroBaseBarCode() override;
    // Published: DataField, DataView, AutoSize, BarCodeJustify, Font, BarWidth, BarHeight, BarTop,
    // TextJustify, UseChecksum, WideFactor, PrintReadable, PrintChecksum, PrintTop,
    // BarCodeRotation, Text, Center, Right (Left, Top, Width, Height inherited).
    static void DeclareProperties(TPropTableBuilder& table);

    void BeforeReport() override;
    void AfterReport() override;
    void Print(TBaseReport* engine) override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Applies a stored Center or Right again once the properties that size the drawer are read.
    void AfterLoad() override;
    void SetText(const AnsiString& value) override;
    AnsiString GetText() const override { return FBars->GetText(); }
    TObject* GetFont() const override { return FFont.get(); }
    void SetLeft(TVeroUnits value) override;
    TVeroUnits GetTop() const override { return FBars->GetTop(); }
    void SetTop(TVeroUnits value) override;
    void SetWidth(TVeroUnits value) override;
    void SetHeight(TVeroUnits value) override;
    void Invalidate() override;

    TVPBarsBase* GetBars() const { return FBars.get(); }
    TVeroUnits GetCenter() const { return TVeroControl::GetLeft() + GetWidth() / 2; }
    void SetCenter(TVeroUnits value);
    double GetRightEdge() const { return TVeroControl::GetLeft() + GetWidth(); }
    void SetRightEdge(double value);
    TVeroUnits GetBarTop() const { return FBars->GetBarTop(); }
    void SetBarTop(TVeroUnits value);
    TPrintJustify GetBarCodeJustify() const { return FBars->GetBarCodeJustify(); }
    void SetBarCodeJustify(TPrintJustify value);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TVeroFont* GetFontObject() const { return FFont.get(); }
    void SetFontObject(TVeroFont* value);
    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetDataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }

    TVeroUnits GetBarWidth() const { return FBars->GetBarWidth(); }
    void SetBarWidth(TVeroUnits value);
    TVeroUnits GetBarHeight() const { return FBars->GetBarHeight(); }
    void SetBarHeight(TVeroUnits value);
    double GetWideFactor() const { return FBars->GetWideFactor(); }
    void SetWideFactor(double value);
    bool GetUseChecksum() const { return FBars->GetUseChecksum(); }
    void SetUseChecksum(bool value);
    TPrintJustify GetTextJustify() const { return FBars->GetTextJustify(); }
    void SetTextJustify(TPrintJustify value) { FBars->SetTextJustify(value); }
    bool GetPrintReadable() const { return FBars->GetPrintReadable(); }
    void SetPrintReadable(bool value) { FBars->SetPrintReadable(value); }
    bool GetPrintChecksum() const { return FBars->GetPrintChecksum(); }
    void SetPrintChecksum(bool value) { FBars->SetPrintChecksum(value); }
    bool GetPrintTop() const { return FBars->GetPrintTop(); }
    void SetPrintTop(bool value) { FBars->SetPrintTop(value); }
    TBarCodeRotation GetBarCodeRotation() const { return FBars->GetBarCodeRotation(); }
    void SetBarCodeRotation(TBarCodeRotation value) { FBars->SetBarCodeRotation(value); }

protected:
    // Takes the drawer of the concrete class (created without a report).
    TVeroBaseBarCode(TComponent* AOwner, std::unique_ptr<TVPBarsBase> bars);
    // The start values every class sets after construction: AutoSize on, then height and width.
    void StartSize(double height, double width);

private:
    // Places the drawer on the page for printing (rotation and justification rules).
    void PlaceForPrint();

    AnsiString FSavedText;
    std::unique_ptr<TVPBarsBase> FBars;
    std::unique_ptr<TVeroFont> FFont;
    bool FAutoSize = true;
    AnsiString FDataField;
    TVeroBaseDataView* FDataView = nullptr;
    bool FInvalidating = false;
    // A Center or Right read from a stream, applied again after loading.
    std::optional<double> FLoadedCenter;
    std::optional<double> FLoadedRight;
};

class TVeroPostNetBarCode : public TVeroBaseBarCode {
    KELBOR_CLASS(TVeroPostNetBarCode, TVeroBaseBarCode)
public:
    explicit TVeroPostNetBarCode(TComponent* AOwner);
    // Published: PrintReadable defaults to false.
    static void DeclareProperties(TPropTableBuilder& table);
    // Always 0.125, whatever is asked.
    void SetHeight(TVeroUnits value) override;
};

class TVeroI2of5BarCode : public TVeroBaseBarCode {
    KELBOR_CLASS(TVeroI2of5BarCode, TVeroBaseBarCode)
public:
    explicit TVeroI2of5BarCode(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
};

class TVeroCode39BarCode : public TVeroBaseBarCode {
    KELBOR_CLASS(TVeroCode39BarCode, TVeroBaseBarCode)
public:
    explicit TVeroCode39BarCode(TComponent* AOwner);
    // Published: Extended.
    static void DeclareProperties(TPropTableBuilder& table);
    bool GetExtended() const;
    void SetExtended(bool value);
};

class TVeroCode128BarCode : public TVeroBaseBarCode {
    KELBOR_CLASS(TVeroCode128BarCode, TVeroBaseBarCode)
public:
    explicit TVeroCode128BarCode(TComponent* AOwner);
    // Published: CodePage, Optimize.
    static void DeclareProperties(TPropTableBuilder& table);
    TCodePage128 GetCodePage() const;
    void SetCodePage(TCodePage128 value);
    bool GetOptimize() const;
    void SetOptimize(bool value);
};

class TVeroUPCBarCode : public TVeroBaseBarCode {
    KELBOR_CLASS(TVeroUPCBarCode, TVeroBaseBarCode)
public:
    explicit TVeroUPCBarCode(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
};

class TVeroEANBarCode : public TVeroBaseBarCode {
    KELBOR_CLASS(TVeroEANBarCode, TVeroBaseBarCode)
public:
    explicit TVeroEANBarCode(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
};

// Registers the six bar code classes (idempotent).
void RegisterVeroCsBarsClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroCsBars();
