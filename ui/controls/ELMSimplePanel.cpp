/*
 * Publishes the bevel panel's settings as properties and, when the size grip is on, keeps the
 * aligned children clear of it.
 */
#include "ui/controls/ELMSimplePanel.h"

#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMBevel.h"

void TELMSimplePanel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMSimplePanel> d(table);
    d.Bool("AllowMoving", &TELMSimplePanel::GetAllowMoving, &TELMSimplePanel::SetAllowMoving).Default(false);
    d.Bool("AllowSizing", &TELMSimplePanel::GetAllowSizing, &TELMSimplePanel::SetAllowSizing).Default(false);
    d.Object("Bevel", &TELMSimplePanel::OwnBevel, &TELMSimplePanel::SetBevel);
    d.Bool("ControlLocked", &TELMSimplePanel::GetControlLocked, &TELMSimplePanel::SetControlLocked).Default(false);
    d.Bool("CtlXP", &TELMSimplePanel::GetCtlXP, &TELMSimplePanel::SetCtlXP).Default(true);
    d.Bool("NoHandleUpdate", &TELMSimplePanel::GetNoHandleUpdate, &TELMSimplePanel::SetNoHandleUpdate).Default(false);
    d.Bool("SizeGrip", &TELMSimplePanel::GetSizeGrip, &TELMSimplePanel::SetSizeGrip).Default(false);
    d.Bool("Transparent", &TELMSimplePanel::GetTransparent, &TELMSimplePanel::SetTransparent).Default(false);
    d.Method("OnMove");
}

// The strip is cut off before the base class lays out the children in what is left: a rectangle
// from 0 to 200 ends at 184 with the grip on. Rect is a reference, so the caller sees the smaller
// rectangle too.
void TELMSimplePanel::AlignControls(TControl* AControl, TRect& Rect) {
    if (GetSizeGrip()) Rect.Bottom -= 16;
    TELMCustomBevelPanel::AlignControls(AControl, Rect);
}
