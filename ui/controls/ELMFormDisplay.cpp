/*
 * Hosts another form by turning its window into a child of the panel and keeping it aligned inside
 * the bevel. ShowForm does the adoption, SetFormName reaches it through a search of the screen's
 * forms, and PlaceForm is run again on each size or position change. Showing a new form deletes
 * the previous one, while destroying the display only detaches it.
 */
#include "ui/controls/ELMFormDisplay.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "ui/controls/ELMControl.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMGraph.h"

namespace {

// WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
constexpr int32_t ShownFormStyle = 0x46000000;

}  // namespace

TELMFormDisplay::TELMFormDisplay(TComponent* AOwner) : TELMCustomBevelPanel(AOwner) { OwnBevel()->SetMode(bmWindows); }

TELMFormDisplay::~TELMFormDisplay() {
    // The shown form outlives the display: it only leaves it.
    if (FForm) {
        // Withdrawn first so that the form does not later notify a destroyed display. Clearing the
        // parent window keeps the form's window from being destroyed along with the panel's.
        FForm->RemoveFreeNotification(this);
        if (!FForm->IsDestroying()) {
            FForm->SetVisible(false);
            FForm->SetParentWindow(0);
        }
    }
}

void TELMFormDisplay::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMFormDisplay> d(table);
    d.Object("Bevel", &TELMFormDisplay::OwnBevel, &TELMFormDisplay::SetBevel);
    d.String("FormName", &TELMFormDisplay::GetFormName, &TELMFormDisplay::SetFormName);
    d.Enum("Position", &TELMFormDisplay::GetPosition, &TELMFormDisplay::SetPosition,
           {"fdpTopLeft", "fdpTopCenter", "fdpTopRight", "fdpCenterLeft", "fdpCenter", "fdpCenterRight",
            "fdpBottomLeft", "fdpBottomCenter", "fdpBottomRight", "fdpClient"})
        .Default(fdpClient);
}

TRect TELMFormDisplay::GetInnerRect() { return GetBevel()->GetClientRect(GetClientRect()); }

void TELMFormDisplay::FreeForm() {
    TCustomForm* form = FForm;
    // The fields are cleared before the delete, so nothing that runs during the form's destruction
    // can reach it through FForm.
    FForm = nullptr;
    FFormName.clear();
    if (form) {
        form->RemoveFreeNotification(this);
        delete form;
    }
}

void TELMFormDisplay::SetFormName(const AnsiString& Value) {
    // While designing or loading, only the name is stored and no form is looked up.
    if (IsDesigning() || IsReading()) {
        FFormName = Value;
        return;
    }
    if (Value.empty()) {
        FreeForm();
        return;
    }
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        TCustomForm* form = Screen->GetForm(i);
        if (SameText(form->GetName(), Value)) {
            ShowForm(form);
            return;
        }
    }
}

bool TELMFormDisplay::ShowForm(TCustomForm* Form) {
    if (!Form) throw Exception("TELMFormDisplay: Form not instanced!");
    // Must come before FreeForm, which would delete the very form being shown.
    if (Form == FForm) return false;
    FreeForm();
    if (IsDesigning()) return false;
    Form->SetParentWindow(GetHandle());
    HWND wnd = Form->GetHandle();
    // Replaces the whole style, so the caption and border bits of a top-level window go away as
    // well.
    SetWindowLong(wnd, GWL_STYLE, ShownFormStyle);
    SetWindowLong(wnd, GWL_EXSTYLE, 0);
    ::SetParent(wnd, GetHandle());
    // Set before PlaceForm, which returns at once when FForm is null.
    FForm = Form;
    PlaceForm();
    Form->BringToFront();
    FForm->FreeNotification(this);
    FFormName = Form->GetName();
    Form->SetVisible(true);
    Form->Perform(CM_ACTIVATE);
    return true;
}

void TELMFormDisplay::SetPosition(TELMFormDisplayPosition Value) {
    if (FPosition == Value) return;
    FPosition = Value;
    PlaceForm();
}

void TELMFormDisplay::PlaceForm() {
    if (!FForm || IsDesigning()) return;
    const TRect inner = GetInnerRect();
    if (FPosition == fdpClient) {
        FForm->SetBoundsRect(inner);
        return;
    }
    const TSize size{FForm->GetWidth(), FForm->GetHeight()};
    // The cast relies on the first nine positions having the same numbers as TELMAlignment;
    // fdpCenter, for example, is passed on as 4. fdpClient has returned above and never reaches
    // it.
    FForm->SetBoundsRect(ELMAlignRect(size, inner, static_cast<TELMAlignment>(FPosition)));
    TMessage moved{ELM_PARENTBACKCHANGED, 0, 0, 0};
    FForm->Broadcast(moved);
}

void TELMFormDisplay::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomBevelPanel::Notification(AComponent, Operation);
    // Covers a form destroyed by someone else, which would leave a dangling pointer here.
    if (Operation == opRemove && AComponent && AComponent == FForm) {
        FForm = nullptr;
        FFormName.clear();
    }
}

void TELMFormDisplay::WndProc(TMessage& Message) {
    TELMCustomBevelPanel::WndProc(Message);
    if (Message.Msg == WM_SIZE) PlaceForm();
}
