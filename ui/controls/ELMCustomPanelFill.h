// A parent panel painted by an owned fill object, with its caption drawn through font effects at
// an alignment. The fill (with the bitmap effects) is rendered into the back buffer, which then
// serves the transparent children.
#pragma once

#include <memory>

#include "ui/controls/ELMCustomParentPanel.h"
#include "ui/foundation/ELMGraph.h"

class TELMFillObject;
class TELMFxCaption;

class TELMCustomPanelFill : public TELMCustomParentPanel {
    KELBOR_CLASS(TELMCustomPanelFill, TELMCustomParentPanel)
public:
    explicit TELMCustomPanelFill(TComponent* AOwner);
    ~TELMCustomPanelFill() override;

    void WndProc(TMessage& Message) override;

    TELMAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TELMAlignment Value);
    TELMFxCaption* GetFont3D() const { return FFont3D.get(); }
    void SetFont3D(TELMFxCaption* Value);
    TELMFillObject* GetFillObject() const { return FFillObject.get(); }
    void SetFillObject(TELMFillObject* Value);
    bool GetTransparentBorder() const { return FTransparentBorder; }
    void SetTransparentBorder(bool Value);

    void UpdateBackBuffer(bool Force) override;
    void DoChange(TObject* Sender) override;

    // The face controller's fill when one is attached, else the own one.
    TELMFillObject* FaceFill();

protected:
    void Paint() override;
    // Draws Text into R at Alignment, single line and without prefixes.
    virtual void DrawCaption(const AnsiString& Text, const TRect& R, TELMAlignment Alignment);

private:
    TELMAlignment FAlignment = agCenter;
    std::unique_ptr<TELMFxCaption> FFont3D;
    std::unique_ptr<TELMFillObject> FFillObject;
    bool FTransparentBorder = false;
};
