// TProgressBar: a sunken bar filled from the left in the highlight colour, in blocks unless
// Smooth.
#pragma once

#include "platform/gui/Controls.h"

// The setters that change what is drawn live in the .cpp and repaint; Step affects only later
// StepIt calls.
class TProgressBar : public TCustomControl {
    KELBOR_CLASS(TProgressBar, TCustomControl)
public:
    explicit TProgressBar(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    int32_t GetMin() const { return FMin; }
    void SetMin(int32_t value);
    int32_t GetMax() const { return FMax; }
    void SetMax(int32_t value);
    // Kept within Min..Max.
    int32_t GetPosition() const { return FPosition; }
    void SetPosition(int32_t value);
    int32_t GetStep() const { return FStep; }
    void SetStep(int32_t value) { FStep = value; }
    bool GetSmooth() const { return FSmooth; }
    void SetSmooth(bool value);
    // Reaches Max before wrapping to Min: with 0..100 and a step of 10, 90 goes to 100 and the
    // next call goes to 0.
    void StepIt() { SetPosition(FPosition + FStep >= FMax + 1 ? FMin : FPosition + FStep); }
    // Stops at the limits instead of wrapping, since SetPosition clamps.
    void StepBy(int32_t delta) { SetPosition(FPosition + delta); }

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;

private:
    int32_t FMin = 0;
    int32_t FMax = 100;
    int32_t FPosition = 0;
    int32_t FStep = 10;
    bool FSmooth = false;
};
