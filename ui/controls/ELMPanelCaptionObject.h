// The caption bar settings of a caption panel: visibility, side, thickness, colours, font,
// alignment and the caption buttons.
#pragma once

#include "platform/gfx/Colors.h"
#include "platform/rtl/Set.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMObject.h"

// The values are bit positions in the set below, so reordering them changes the masks. The name
// list in DeclareProperties follows the same order.
enum TELMPanelCaptionButton : uint8_t { pcsHelp, pcsMinMax, pcsClose };
using TELMPanelCaptionButtons = TSet<TELMPanelCaptionButton, 8>;
// DeclareProperties lists the names in this order; a value added here needs its name at the same
// place there.
enum TELMPanelCaptionDrawMode : uint8_t { pcdWindows, pcdNormal, pcdOwnerDraw };

// Holds settings and does no drawing: a new value is announced through the inherited Change, and
// readers take it from the getters.
class TELMPanelCaptionObject : public TELMObject {
    KELBOR_CLASS(TELMPanelCaptionObject, TELMObject)
public:
    TELMPanelCaptionObject() = default;
    static void DeclareProperties(TPropTableBuilder& table);

    // Copies every setting and reports one change.
    void Assign(TPersistent* Source) override;

    TObject* GetOwnerPanel() const { return FOwnerPanel; }
    // Sets the link without calling Change, unlike the setters of the settings.
    void SetOwnerPanel(TObject* Value) { FOwnerPanel = Value; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value);
    TELMFrameSide GetPosition() const { return FPosition; }
    void SetPosition(TELMFrameSide Value);
    int32_t GetHeight() const { return FHeight; }
    void SetHeight(int32_t Value);
    TColor GetActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor Value);
    TELMPanelCaptionDrawMode GetPaintMode() const { return FPaintMode; }
    void SetPaintMode(TELMPanelCaptionDrawMode Value);
    TColor GetInActiveColor() const { return FInActiveColor; }
    void SetInActiveColor(TColor Value);
    int32_t GetFontSize() const { return FFontSize; }
    void SetFontSize(int32_t Value);
    TColor GetFontActiveColor() const { return FFontActiveColor; }
    void SetFontActiveColor(TColor Value);
    TColor GetFontInActiveColor() const { return FFontInActiveColor; }
    void SetFontInActiveColor(TColor Value);
    AnsiString GetFontName() const { return FFontName; }
    void SetFontName(const AnsiString& Value);
    TELMAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TELMAlignment Value);
    TELMPanelCaptionButtons GetButtons() const { return FButtons; }
    void SetButtons(TELMPanelCaptionButtons Value);
    uint8_t GetCaptionGap() const { return FCaptionGap; }
    void SetCaptionGap(uint8_t Value);
    uint8_t GetButtonGap() const { return FButtonGap; }
    void SetButtonGap(uint8_t Value);

private:
    // Shared body of the setters. An equal value returns early, so SetHeight(18) on a new object
    // reports nothing, while SetHeight(20) writes the field and then calls Change, in that order,
    // so that a listener reads 20.
    template <class T>
    void Store(T& Field, const T& Value) {
        if (Field == Value) return;
        Field = Value;
        Change();
    }

    // Plain pointer, neither freed nor followed by this class.
    TObject* FOwnerPanel = nullptr;
    // The initial values from here on are repeated as defaults in DeclareProperties; change both
    // together.
    bool FVisible = true;
    TELMFrameSide FPosition = fsTop;
    int32_t FHeight = 18;
    TColor FActiveColor = clActiveCaption;
    TELMPanelCaptionDrawMode FPaintMode = pcdWindows;
    TColor FInActiveColor = clInactiveCaption;
    int32_t FFontSize = 10;
    TColor FFontActiveColor = clCaptionText;
    TColor FFontInActiveColor = clInactiveCaptionText;
    // Has no Default there: the stored test compares with this same text.
    AnsiString FFontName = "Arial";
    TELMAlignment FAlignment = agCenterLeft;
    TELMPanelCaptionButtons FButtons{pcsClose};
    uint8_t FCaptionGap = 2;
    uint8_t FButtonGap = 1;
};
