// A panel framed by an owned bevel: in the Windows mode the window's own border is the frame
// (a client edge with Ctl3D, else a one-pixel border); children are aligned inside the bevel and
// an optional size grip sits in the inner bottom-right corner.
#pragma once

#include <memory>

#include "ui/controls/ELMCustomPanel.h"

class TELMBevel;

class TELMCustomBevelPanel : public TELMCustomPanel {
    KELBOR_CLASS(TELMCustomBevelPanel, TELMCustomPanel)
public:
    explicit TELMCustomBevelPanel(TComponent* AOwner);
    ~TELMCustomBevelPanel() override;

    void WndProc(TMessage& Message) override;
    void AlignControls(TControl* AControl, TRect& Rect) override;

    // The face controller's bevel when one is attached, else the own one.
    TELMBevel* GetBevel();
    // Copies the settings into the own bevel.
    void SetBevel(TELMBevel* Value);
    // The panel's own bevel (what is stored).
    TELMBevel* OwnBevel() const { return FBevel.get(); }
    bool GetNoHandleUpdate() const { return FNoHandleUpdate; }
    void SetNoHandleUpdate(bool Value) { FNoHandleUpdate = Value; }

    TRect GetSizeGripRect() override;
    // True when the bevel takes no room and is not the window's border.
    bool ShowDesignFrame() override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    // The own bevel changed: recreate the window (or only repaint with NoHandleUpdate).
    virtual void BevelChanged(TObject* Sender);
    void DrawSizeGrip();

private:
    std::unique_ptr<TELMBevel> FBevel;
    bool FNoHandleUpdate = false;
};
