/*
 * Publishes the panel's properties by binding each name to accessors that the class inherits, as
 * it adds no state or behaviour of its own.
 */
#include "ui/controls/ELMBackPanel.h"

#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMBevel.h"

void TELMBackPanel::DeclareProperties(TPropTableBuilder& table) {
    // CtlXP is the one switch that starts on. The defaults given here have to agree with the
    // initial values in the base class; Bevel is an object and has none.
    TPropDeclarer<TELMBackPanel> d(table);
    d.Object("Bevel", &TELMBackPanel::OwnBevel, &TELMBackPanel::SetBevel);
    d.Bool("CtlXP", &TELMBackPanel::GetCtlXP, &TELMBackPanel::SetCtlXP).Default(true);
    d.Bool("FDSupport", &TELMBackPanel::GetFDSupport, &TELMBackPanel::SetFDSupport).Default(false);
    d.Integer("ImageIndex", &TELMBackPanel::GetImageIndex, &TELMBackPanel::SetImageIndex).Default(0);
    d.Integer("ListIndex", &TELMBackPanel::GetListIndex, &TELMBackPanel::SetListIndex).Default(0);
    d.Bool("NoHandleUpdate", &TELMBackPanel::GetNoHandleUpdate, &TELMBackPanel::SetNoHandleUpdate).Default(false);
    d.Bool("QuickDraw", &TELMBackPanel::GetQuickDraw, &TELMBackPanel::SetQuickDraw).Default(false);
    d.Bool("Transparent", &TELMBackPanel::GetTransparent, &TELMBackPanel::SetTransparent).Default(false);
}
