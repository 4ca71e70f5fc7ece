// Window-less picture controls: TImage (shows a TPicture: at its corner, centred, stretched or
// scaled keeping its proportions; its canvas draws into a bitmap picture) and TBevel (a lowered
// or raised box, frame or single line).
#pragma once

#include <memory>

#include "platform/gui/Controls.h"

class TImage : public TGraphicControl {
    KELBOR_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TPicture* GetPicture() const { return FPicture.get(); }
    // Copies the picture.
    void SetPicture(TPicture* value);
    // The picture's bitmap canvas; an empty picture becomes a bitmap the size of the control.
    TCanvas* GetImageCanvas();
    bool GetStretch() const { return FStretch; }
    void SetStretch(bool value);
    bool GetCenter() const { return FCenter; }
    void SetCenter(bool value);
    bool GetProportional() const { return FProportional; }
    void SetProportional(bool value);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    // The picture changed (after drawing on it): repaints, and resizes with AutoSize.
    void PictureChanged();
    // Where the picture is drawn, in client coordinates.
    TRect DestRect();

protected:
    void Paint() override;

private:
    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false, FCenter = false, FProportional = false, FAutoSize = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
    KELBOR_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    TBevelShape GetShape() const { return FShape; }
    void SetShape(TBevelShape value);
    TBevelStyle GetStyle() const { return FStyle; }
    void SetStyle(TBevelStyle value);

protected:
    void Paint() override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};
