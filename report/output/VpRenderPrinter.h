// TVrRenderPrinter: prints recorded pages on the process-wide printer device. The file header's
// title, orientation, paper, copies, collate and duplex set up the job (copies, collate and
// duplex may be overridden), each page brings its own orientation and bin, and device data passes
// through. A replay that fails aborts the job before the error reaches the caller, so the device
// is free for the next job and no partial output is left.
#pragma once

#include "report/output/VpRenderCanvas.h"

class TVPBaseDevice;

class TVrRenderPrinter : public TVrRenderCanvas {
    KELBOR_CLASS(TVrRenderPrinter, TVrRenderCanvas)
public:
    explicit TVrRenderPrinter(TComponent* AOwner);
    // Published: Active (false), OutputFileName.
    static void DeclareProperties(TPropTableBuilder& table);

    // Settings that replace the recorded ones while OverrideSettings is set.
    bool GetOverrideSettings() const { return FOverride; }
    void SetOverrideSettings(bool value) { FOverride = value; }
    int32_t GetCopies() const { return FCopies; }
    void SetCopies(int32_t value) { FCopies = value; }
    bool GetCollate() const { return FCollate; }
    void SetCollate(bool value) { FCollate = value; }
    uint8_t GetDuplex() const { return FDuplex; }
    void SetDuplex(uint8_t value) { FDuplex = value; }

    void Render(TStream* stream) override;
    void ReplayPage(int32_t pageNumber) override;

    int SelectBin(const AnsiString& name) override;
    void SelectBinNumber(int32_t bin) override;
    int WriteDeviceString(const AnsiString& text) override;
    void WriteDeviceStream(TStream& stream, int32_t size) override;
    void DocBegin() override;
    void DocEnd() override;
    void PageBegin() override;
    void PageEnd() override {}
    int32_t XDPI() override;
    int32_t YDPI() override;
    // Inches from the paper's edge to pixels of the printable area.
    int32_t XI2D(double x) override { return ToDevice(XDPI() * x - FWasteLeft); }
    int32_t YI2D(double y) override { return ToDevice(YDPI() * y - FWasteTop); }
    TCanvas* GetCanvas() override;

protected:
    // The device printed on: the process-wide printer device.
    virtual TVPBaseDevice& Device();

private:
    template <class F>
    void Guarded(F&& replay);
    void ReadWaste();

    bool FOverride = false;
    int32_t FCopies = 1;
    bool FCollate = false;
    uint8_t FDuplex = 0;
    // Whether this renderer began the device's current job.
    bool FJobOpen = false;
    int32_t FWasteLeft = 0;
    int32_t FWasteTop = 0;
};
