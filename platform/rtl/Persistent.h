// TPersistent: objects that can be assigned to one another and carry published and defined
// properties for streaming.
#pragma once

#include "platform/rtl/Object.h"

class TFiler;

class TPersistent : public TObject {
    KELBOR_CLASS(TPersistent, TObject)
public:
    TPersistent() = default;

    // Copies `source` into this object. The base asks the source's AssignTo, which fails with
    // EConvertError "Cannot assign a %s to a %s" when neither side knows the other (a null
    // source is named "nil").
    virtual void Assign(TPersistent* source);
    // The extra stored properties beside the published ones: a class calls
    // filer.DefineProperty / DefineBinaryProperty for each; the base defines none.
    virtual void DefineProperties(TFiler& filer);
    // The object that owns this one, for name paths; none at this level.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // A dotted name of the object for messages ("Form1.Button1.Font"); the class name here.
    virtual AnsiString GetNamePath() const;

protected:
    // Copies this object into `dest`; the base fails as Assign describes.
    virtual void AssignTo(TPersistent* dest);
    // Raises the "Cannot assign" error naming `source` (or "nil") and this object's class.
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
