// The multimedia button: a graphic button whose face is a picture per state from an image list
// (its own or a face controller's) instead of a drawn frame. Only the visible pixels of the
// picture react to the mouse.
//
// Stored besides the published properties: "ButtonFaceIndicesNew2" (the face table, 72 bytes,
// ELMButtonBase.h), "ButtonFaceTransColNew" (4 bytes, the face transparent colour) and
// "ButtonFace" (the face image list when it is a global list); the older "ButtonFaceIndices",
// "ButtonFaceIndicesNew" (64 bytes each) and "ButtonFaceTransCol" are read, never written.
#pragma once

#include <memory>

#include "ui/controls/ELMGraphicButton.h"
#include "ui/foundation/ELMButtonBase.h"

class TELMChangeLink;
class TELMCustomImageList;
class TELMMMButtonFaceController;

class TELMCustomMMButton : public TELMBaseGraphicButton {
    KELBOR_CLASS(TELMCustomMMButton, TELMBaseGraphicButton)
public:
    explicit TELMCustomMMButton(TComponent* AOwner);
    ~TELMCustomMMButton() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMMMButtonFaceController* GetButtonFaceController() const { return FController; }
    // The controller supplies the image list and the face table; the own list reference is cleared.
    void SetButtonFaceController(TELMMMButtonFaceController* Value);
    TELMCustomImageList* GetButtonFaceImageList() const { return FFaceList; }
    void SetButtonFaceImageList(TELMCustomImageList* Value);
    TELMButtonFace& GetButtonFace() { return FFace; }
    TELMBitmapStyle GetButtonFaceStyle() const { return FFaceStyle; }
    void SetButtonFaceStyle(TELMBitmapStyle Value);
    TColor GetFaceTransparentColor() const { return FFaceTransColor; }
    void SetFaceTransparentColor(TColor Value);
    uint8_t GetCaptionDown() const { return FCaptionDown; }
    void SetCaptionDown(uint8_t Value);
    bool GetForceTransparent() const { return FForceTransparent; }
    void SetForceTransparent(bool Value);
    bool GetQuickDraw() const { return FQuickDraw; }
    void SetQuickDraw(bool Value);
    bool GetAllowTransparency() const { return FAllowTransparency; }
    void SetAllowTransparency(bool Value);
    // Where the face was drawn by the last paint (empty when none).
    TRect GetFaceRect() const { return FFaceRect; }

    bool HitTest(int32_t X, int32_t Y) override;
    void DefineProperties(TFiler& Filer) override;

protected:
    void Paint() override;
    bool AlwaysRepaints() override { return true; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The list the faces come from: the controller's when one is set.
    TELMCustomImageList* FaceList() const;
    bool EntryValid(int Index) const;
    void FaceChanged();

    TELMMMButtonFaceController* FController = nullptr;
    TELMCustomImageList* FFaceList = nullptr;
    std::unique_ptr<TELMChangeLink> FListLink, FControllerLink;
    TELMButtonFace FFace;
    TELMBitmapStyle FFaceStyle = sbNone;
    TColor FFaceTransColor = clWhite;
    bool FForceTransparent = true;
    bool FQuickDraw = false;
    bool FAllowTransparency = true;
    TRect FFaceRect;
};

class TELMMMButton : public TELMCustomMMButton {
    KELBOR_CLASS(TELMMMButton, TELMCustomMMButton)
public:
    explicit TELMMMButton(TComponent* AOwner) : TELMCustomMMButton(AOwner) {}
};
