/*
 * Puts a form with a scroll box into a headless session and reports the box's state. The getters
 * ask the live control at each call, and Pump lets queued messages run first.
 */
#include "report/output/tests/PreviewHost.h"

#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBars.h"
#include "testing/gui/ModalDriver.h"

namespace {
// Shared by the whole file, so only one host may be alive at a time.
THeadlessSession* session = nullptr;
}  // namespace

TPreviewHost::TPreviewHost(int32_t width, int32_t height) {
    session = new THeadlessSession();
    FForm = new TForm(Application);
    FForm->SetBounds(20, 20, width + 40, height + 60);
    FBox = new TScrollBox(FForm);
    FBox->SetParent(FForm);
    FBox->SetBounds(10, 10, width, height);
    FBox->SetColor(clGray);
    FForm->Show();
    Pump();
}

TPreviewHost::~TPreviewHost() {
    // The form goes before the session it was created under, the reverse of the constructor.
    delete FForm;
    delete session;
    session = nullptr;
}

// Afterwards Box() returns null, and the size, bar and child getters must not be called, as they
// dereference it.
void TPreviewHost::FreeBox() {
    delete FBox;
    FBox = nullptr;
}

int32_t TPreviewHost::ClientWidth() const { return FBox->GetClientWidth(); }
int32_t TPreviewHost::ClientHeight() const { return FBox->GetClientHeight(); }
bool TPreviewHost::VertBarShown() const { return FBox->GetVertScrollBar()->IsScrollBarVisible(); }
int32_t TPreviewHost::HorzRange() const { return FBox->GetHorzScrollBar()->GetRange(); }
int32_t TPreviewHost::VertRange() const { return FBox->GetVertScrollBar()->GetRange(); }
int32_t TPreviewHost::BoxChildren() const { return FBox->GetControlCount(); }
int TPreviewHost::Cursor() const { return Screen->GetCursor(); }
void TPreviewHost::Pump() { Application->ProcessMessages(); }
