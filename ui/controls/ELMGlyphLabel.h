// A label that shows an image-list glyph beside its caption, laid out by a glyph/text layout,
// inside a bevel.
#pragma once

#include <memory>

#include "ui/controls/ELMBaseLabel.h"

class TELM3DCaption;
class TELMBevel;
class TELMGlyphTextLayout;

class TELMCustomGlyphLabel : public TELMBaseLabel {
    KELBOR_CLASS(TELMCustomGlyphLabel, TELMBaseLabel)
public:
    explicit TELMCustomGlyphLabel(TComponent* AOwner);
    ~TELMCustomGlyphLabel() override;

    void AdjustBounds() override;
    void DoChange(TObject* Sender) override;

    // Stored as "Alignment".
    TELMGlyphTextLayout* GetLayout() const { return FLayout.get(); }
    void SetLayout(TELMGlyphTextLayout* Value);
    TELM3DCaption* GetFont3D() const { return FFont3D.get(); }
    void SetFont3D(TELM3DCaption* Value);
    TELMBevel* GetBevel() const { return FBevel.get(); }
    void SetBevel(TELMBevel* Value);
    // The label shows an image of its list.
    bool HasValidImage() const;

protected:
    void Paint() override;

private:
    std::unique_ptr<TELMGlyphTextLayout> FLayout;
    std::unique_ptr<TELM3DCaption> FFont3D;
    std::unique_ptr<TELMBevel> FBevel;
};

class TELMGlyphLabel : public TELMCustomGlyphLabel {
    KELBOR_CLASS(TELMGlyphLabel, TELMCustomGlyphLabel)
public:
    explicit TELMGlyphLabel(TComponent* AOwner) : TELMCustomGlyphLabel(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};
