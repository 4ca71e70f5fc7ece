/*
 * Paints a form's background by tiling one image-list entry over the client area, and leaves the
 * work to the inherited fill whenever that image cannot be used.
 */
#include "ui/controls/ELMBack.h"

#include "platform/gfx/Canvas.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMImageList.h"

void TELMBack::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBack> d(table);
    d.Bool("DefaultFill", &TELMBack::GetDefaultFill, &TELMBack::SetDefaultFill).Default(true);
    d.Bool("Enabled", &TELMBack::GetEnabled, &TELMBack::SetEnabled).Default(true);
    d.Integer("ImageIndex", &TELMBack::GetImageIndex, &TELMBack::SetImageIndex).Default(0);
    d.Integer("ListIndex", &TELMBack::GetListIndex, &TELMBack::SetListIndex).Default(0);
    d.Enum("PaintMode", &TELMBack::GetPaintMode, &TELMBack::SetPaintMode, {"pcNone", "pcControl", "pcOwnerDraw"})
        .Default(pcControl);
    d.Method("OnPaint");
}

bool TELMBack::Erase(HDC DC) {
    TELMCustomImageList* list = GetImageList();
    TCustomForm* form = OwnerForm();
    // The list may be unset and the indexes may point past its images, so both are checked at each
    // erase before drawing.
    if (GetPaintMode() != pcControl || !list || !form || !list->IsValidImage(GetListIndex(), GetImageIndex()))
        return TELMCustomFormFill::Erase(DC);
    TCanvas canvas;
    AttachCanvas(canvas, DC);
    // Tiling starts at the client origin.
    list->DrawImageRectExt(&canvas, form->GetClientRect(), ELMDrawTile | ELMDrawPalette, TPoint{0, 0}, 0,
                           GetListIndex(), GetImageIndex());
    // True reports the background as painted.
    return true;
}
