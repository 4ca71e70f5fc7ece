// The published form fill: tiles an image-list entry over the owner form's client area.
#pragma once

#include "ui/controls/ELMCustomFormFill.h"

class TELMBack : public TELMCustomFormFill {
    KELBOR_CLASS(TELMBack, TELMCustomFormFill)
public:
    explicit TELMBack(TComponent* AOwner) : TELMCustomFormFill(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);

    bool Erase(HDC DC) override;
};
