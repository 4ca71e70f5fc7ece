// TELMObject: the base of the settings objects a control owns (fills, bevels, captions ...).
// A property setter compares, stores and calls Change; Change fires OnChange unless an update
// is running. The owner wires OnChange to its own change handler, which repaints.
#pragma once

#include "platform/rtl/Persistent.h"

// The designer-only "About" text of the library's components.
using TELMAboutVar = AnsiString;

class TELMObject : public TPersistent {
    KELBOR_CLASS(TELMObject, TPersistent)
public:
    TELMObject() = default;

    // Updating is a flag, not a count: two BeginUpdate calls are ended by one EndUpdate. A change
    // made while updating is not remembered; EndUpdate(true) reports one change, EndUpdate(false)
    // none.
    void BeginUpdate() { FUpdating = true; }
    void EndUpdate(bool Notify);
    bool GetUpdating() const { return FUpdating; }

    virtual void DoChange(TObject* Sender);
    virtual void Change();
    // A summary of the object's settings for the designer: "{mode}" in descendants, empty here.
    virtual AnsiString DisplayText() const { return AnsiString(); }

    const TNotifyEvent& GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

private:
    TNotifyEvent FOnChange;
    bool FUpdating = false;
};
