// A bevel panel with an image background: the image-list entry is tiled into an owned back buffer
// while the panel is opaque, and the buffer is the background its transparent children copy
// from. FDSupport lets a transparent panel on a form display take the display's background.
#pragma once

#include <memory>

#include "ui/controls/ELMCustomBevelPanel.h"

class TBitmap;

class TELMCustomParentPanel : public TELMCustomBevelPanel {
    KELBOR_CLASS(TELMCustomParentPanel, TELMCustomBevelPanel)
public:
    explicit TELMCustomParentPanel(TComponent* AOwner);
    ~TELMCustomParentPanel() override;

    void WndProc(TMessage& Message) override;
    void Loaded() override;

    bool GetFDSupport() const { return FFDSupport; }
    void SetFDSupport(bool Value);
    // Skips selecting the background's palette when copying it.
    bool GetQuickDraw() const { return FQuickDraw; }
    void SetQuickDraw(bool Value) { FQuickDraw = Value; }
    // The back buffer, or null while the panel has none.
    TBitmap* GetBackBuffer() const { return FBackBuffer.get(); }
    // The image-list entry (ImageList, ListIndex, ImageIndex) exists.
    bool ImageEntryValid() const;
    // Rebuilds the back buffer; without Force only when the client area outgrew it.
    virtual void UpdateBackBuffer(bool Force);

    void DoChange(TObject* Sender) override;
    bool HasTransparentBackground() override;
    void DrawBackground() override;
    bool ShowDesignFrame() override;

    // Background provider: the form display's background, else the back buffer, else the inherited.
    TBitmap* GetBackBitmap() override;
    bool BackBitmapCheck() override;
    bool BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) override;
    void BackMapPoint(TPoint P, TPoint& Q) override;

protected:
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void BevelChanged(TObject* Sender) override;
    // Frees the buffer and lets the panel repaint again.
    void DropBackBuffer();
    // Sizes the buffer to the panel (creating it) and answers it.
    TBitmap* SizedBackBuffer();
    // The buffer holds the client area: nothing to rebuild without Force.
    bool BackBufferCovers() const;

private:
    // The form display whose background serves this panel (FDSupport case), or null.
    IELMBackground* DisplayBackground();

    std::unique_ptr<TBitmap> FBackBuffer;
    bool FFDSupport = false;
    bool FQuickDraw = false;
};
