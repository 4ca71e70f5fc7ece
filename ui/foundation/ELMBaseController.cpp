/*
 * Keeps a list of change links and passes the controller's changes on to them. Registering stores
 * the controller in the link as its Sender, which the link later hands to its OnChange handler.
 * Unregistering and the destructor set Sender back to null, and that is how a link's holder can
 * tell that the controller is gone.
 */
#include "ui/foundation/ELMBaseController.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"

void TELMChangeLink::Change() {
    if (FOnChange) FOnChange(FSender);
}

void TELMBaseController::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBaseController> d(table);
    d.String("About", &TELMBaseController::GetAbout, &TELMBaseController::SetAbout).Stored(false);
    d.Method("OnChange");
}

TELMBaseController::TELMBaseController(TComponent* AOwner) : TELMCustomComponent(AOwner) {
    TComponentStyle style = GetComponentStyle();
    style.Exclude(csInheritable);
    SetComponentStyle(style);
}

TELMBaseController::~TELMBaseController() {
    while (!FLinks.empty()) UnRegisterChangeLink(FLinks.back());
}

void TELMBaseController::RegisterChangeLink(TELMChangeLink* Link) {
    if (!Link) return;
    Link->SetSender(this);
    FLinks.push_back(Link);
}

void TELMBaseController::UnRegisterChangeLink(TELMChangeLink* Link) {
    auto it = std::find(FLinks.begin(), FLinks.end(), Link);
    if (it == FLinks.end()) return;
    Link->SetSender(nullptr);
    FLinks.erase(it);
}

void TELMBaseController::Change() {
    if (GetUpdating() || IsLoading()) return;
    TELMCustomComponent::Change();
    // By index: a link's handler may unregister (and free) links while the walk goes on.
    for (size_t i = 0; i < FLinks.size(); ++i) FLinks[i]->Change();
}
