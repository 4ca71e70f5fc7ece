// The simple label: a caption drawn with 3D effects, optionally a jump label that opens its
// target (an address or a program) through the system's opener when clicked.
#pragma once

#include <memory>

#include "ui/controls/ELMBaseLabel.h"

class TELM3DCaption;

enum TELMJumpModes : uint8_t { jmInternet, jmApplication, jmNone, jmCustom };

class TELMCustomSimpleLabel : public TELMBaseLabel {
    KELBOR_CLASS(TELMCustomSimpleLabel, TELMBaseLabel)
public:
    explicit TELMCustomSimpleLabel(TComponent* AOwner);
    ~TELMCustomSimpleLabel() override;

    void Loaded() override;
    void DefineProperties(TFiler& Filer) override;
    void Click() override;
    void AdjustBounds() override;

    TELM3DCaption* GetFont3D() const { return FFont3D.get(); }
    void SetFont3D(TELM3DCaption* Value);
    // Index 0 ActiveColor, 1 InActiveColor.
    TColor GetJumpColor(int Index) const { return Index == 0 ? FActiveColor : FInActiveColor; }
    void SetJumpColor(int Index, TColor Value);
    TColor GetActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor Value) { SetJumpColor(0, Value); }
    TColor GetInActiveColor() const { return FInActiveColor; }
    void SetInActiveColor(TColor Value) { SetJumpColor(1, Value); }
    bool GetJumpUnderline() const { return FJumpUnderline; }
    void SetJumpUnderline(bool Value) { FJumpUnderline = Value; }
    TELMJumpModes GetJumpMode() const { return FJumpMode; }
    void SetJumpMode(TELMJumpModes Value);
    const AnsiString& GetJump() const { return FJump; }
    void SetJump(const AnsiString& Value) { FJump = Value; }
    int32_t GetClickCount() const { return FClickCount; }

    // What a click opens: Jump trimmed, else the caption ("mailto:" added in jmInternet when the
    // caption holds "@"). Empty for the modes that open nothing.
    AnsiString JumpTarget() const;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    // The text flags every drawing and measuring of the caption uses.
    uint32_t CaptionFlags() const;

private:
    std::unique_ptr<TELM3DCaption> FFont3D;
    TColor FActiveColor = clPurple, FInActiveColor = clBlue;
    bool FUseAsJump = false;
    bool FJumpUnderline = true;
    TELMJumpModes FJumpMode = jmNone;
    int32_t FClickCount = 0;
    AnsiString FJump;
};

class TELMSimpleLabel : public TELMCustomSimpleLabel {
    KELBOR_CLASS(TELMSimpleLabel, TELMCustomSimpleLabel)
public:
    explicit TELMSimpleLabel(TComponent* AOwner) : TELMCustomSimpleLabel(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};
