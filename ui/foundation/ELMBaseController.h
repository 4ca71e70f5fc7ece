// A component many controls point at (image list, container, face controller). Each control
// registers a TELMChangeLink; every change of the controller is passed to every link.
//
// Ownership: the controller owns its list, not the links; a link belongs to its control, which
// unregisters it before it goes. Destroying the controller clears every link's Sender.
#pragma once

#include <vector>

#include "ui/foundation/ELMCustomComponent.h"

class TELMBaseController;

class TELMChangeLink : public TObject {
    KELBOR_CLASS(TELMChangeLink, TObject)
public:
    TELMChangeLink() = default;

    // Calls OnChange with the controller (the link's Sender), not the link.
    virtual void Change();

    TELMBaseController* GetSender() const { return FSender; }
    void SetSender(TELMBaseController* value) { FSender = value; }
    const TNotifyEvent& GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

private:
    TELMBaseController* FSender = nullptr;
    TNotifyEvent FOnChange;
};

class TELMBaseController : public TELMCustomComponent {
    KELBOR_CLASS(TELMBaseController, TELMCustomComponent)
public:
    explicit TELMBaseController(TComponent* AOwner);
    ~TELMBaseController() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // A link registered twice is in the list twice and is called twice per change.
    void RegisterChangeLink(TELMChangeLink* Link);
    // Removes the first entry of the link; a link not in the list is left alone.
    void UnRegisterChangeLink(TELMChangeLink* Link);
    int GetLinkCount() const { return static_cast<int>(FLinks.size()); }

    // Own OnChange first, then every link from the first registered; nothing while updating or
    // loading.
    void Change() override;

private:
    std::vector<TELMChangeLink*> FLinks;
};
