// TVeroPage: a page layout of a report project, with its paper (a size from the paper table or a
// custom width and height in project units), orientation, printer bin, the page that follows it
// in a report and the design grid. A page owned by the project manager is global.
#pragma once

#include <cstdint>

#include "report/model/VrClass.h"
#include "report/model/VrOutputLink.h"

enum TGotoMode : uint8_t { gmGotoDone, gmGotoNotDone, gmCallEach };
using TVeroPaperSize = int32_t;
using TVeroBin = int32_t;

constexpr TVeroPaperSize kPaperDefault = -1;
constexpr TVeroPaperSize kPaperCustom = 256;

struct TVeroPaperEntry {
    const char* Text;
    int32_t Id;
    double Width;   // inches
    double Height;  // inches
};

// The 43 entries of the paper table, in table order.
int VeroPaperCount();
const TVeroPaperEntry& VeroPaper(int index);
// The entry of that id, or null.
const TVeroPaperEntry* FindVeroPaper(int32_t id);

class TVeroPage : public TVeroProjectItem {
    KELBOR_CLASS(TVeroPage, TVeroProjectItem)
public:
    explicit TVeroPage(TComponent* AOwner);
    ~TVeroPage() override;
    // Published: Bin, BinCustom, GotoMode, GotoPage, GridLines, GridSpacing, Orientation,
    // PageHeight, PageWidth (both stored only for a custom or default paper), PaperSize,
    // Parameters, PIVars, WasteFit.
    static void DeclareProperties(TPropTableBuilder& table);

    void LoadFromStream(TStreamHelper& stream) override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void PrintAll(TBaseReport* engine) override;
    void Notification(TComponent* component, TOperation operation) override;

    bool IsGlobalPage() const { return FGlobal; }
    TVeroPaperSize GetPaperSize() const { return FPaperSize; }
    void SetPaperSize(TVeroPaperSize value);
    TVeroUnits GetPageWidth() const { return FPageWidth; }
    void SetPageWidth(TVeroUnits value);
    TVeroUnits GetPageHeight() const { return FPageHeight; }
    void SetPageHeight(TVeroUnits value);
    TGotoMode GetGotoMode() const { return FGotoMode; }
    void SetGotoMode(TGotoMode value) { FGotoMode = value; }
    TVeroPage* GetGotoPage() const { return FGotoPage; }
    void SetGotoPage(TVeroPage* value);
    TVeroUnits GetGridSpacing() const { return FGridSpacing; }
    void SetGridSpacing(TVeroUnits value) { FGridSpacing = value; }
    int32_t GetGridLines() const { return FGridLines; }
    void SetGridLines(int32_t value) { FGridLines = value; }
    TOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TOrientation value);
    TVeroBin GetBin() const { return FBin; }
    void SetBin(TVeroBin value) { FBin = value; }
    const AnsiString& GetBinCustom() const { return FBinCustom; }
    void SetBinCustom(const AnsiString& value) { FBinCustom = value; }
    bool GetWasteFit() const { return FWasteFit; }
    void SetWasteFit(bool value) { FWasteFit = value; }
    // Sets both sizes as one custom paper, keeping the designed layout.
    void SetPageSize(double height, double width);

protected:
    // The destination page takes this page's name (this one's is cleared first), Tag and size.
    void AssignTo(TPersistent* dest) override;

private:
    void ResizeChildren(bool widthChanged, bool heightChanged, double newHeight, double oldHeight, double newWidth,
                        double oldWidth);

    bool FGlobal = false;
    TVeroPaperSize FPaperSize = kPaperDefault;
    TVeroUnits FPageWidth = 8.5;
    TVeroUnits FPageHeight = 11.0;
    TGotoMode FGotoMode = gmGotoDone;
    TVeroPage* FGotoPage = nullptr;
    TVeroUnits FGridSpacing = 0.1;
    int32_t FGridLines = 5;
    TOrientation FOrientation = poDefault;
    TVeroBin FBin = -1;
    AnsiString FBinCustom;
    bool FWasteFit = false;
};
