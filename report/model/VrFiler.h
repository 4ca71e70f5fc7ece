// The component stream: TVeroWriter writes a report component as a record, TVeroReader reads
// records back, creating components by class name, resolving references by name and skipping
// classes and properties it does not know.
//
// Component record:
//
// | # | item           | encoding                                                    |
// |---|----------------|-------------------------------------------------------------|
// | 1 | record tag     | 1 byte, 0                                                   |
// | 2 | class name     | compact string ("TVeroPage")                                |
// | 3 | name           | compact string                                              |
// | 4 | property block | tag byte 8, entries, empty compact string                   |
// | 5 | child count    | compact integer (0 when children are not written)           |
// | 6 | child records  | each items 1-6                                              |
//
// Property block entries: defined properties first (name, compact data length, data), then the
// published ones in declaration order (name, value). Values, one tag byte then the payload:
//
// | tag | value                                  | payload                                      |
// |-----|----------------------------------------|----------------------------------------------|
// | 0   | enumeration name or component reference| compact string                               |
// | 1   | integer 0 ... 0x0FFFFFFF               | compact integer                              |
// | 2   | integer -0x0FFFFFFF ... -1             | compact integer of the magnitude             |
// | 3   | any other integer                      | 4 bytes little-endian                        |
// | 4   | character                              | 1 byte                                       |
// | 5   | floating-point                         | 10 bytes x87 extended                        |
// | 6   | string                                 | compact string                               |
// | 7   | set                                    | member names, then ""                        |
// | 8   | nested object                          | its property block (this byte is its tag)    |
// | 9   | component reference list               | references, then ""                          |
// | 10  | object list                            | per object class name and block; then ""     |
//
// A reference is the target's name, "Owner.Name" when the target's owner is neither the root
// owner (the owner of the outermost record written) nor that owner's project manager, with a
// leading "*" for a global target. On reading, a plain name not found under the root owner is
// also looked for under the owner of the record that holds it (streams that name components of
// the same page plainly).
//
// Reading refuses records and nested objects deeper than kMaxDepth, child counts beyond the bytes
// left, record tags other than 0 and block tags other than 8 (EVeroException); integers read for
// an object property never become object pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"

class TStreamHelper;
class TVeroComponent;
class TVeroFiler;
class TVeroProjectManager;

using TVeroOverrideProc = std::function<void(TVeroFiler& filer)>;

class TPropertyOverride : public TObject {
    KELBOR_CLASS(TPropertyOverride, TObject)
public:
    AnsiString Name;
    TVeroOverrideProc ReadProc;
    TVeroOverrideProc WriteProc;
};

class TVeroFiler : public TFiler {
    KELBOR_CLASS(TVeroFiler, TFiler)
public:
    explicit TVeroFiler(TStreamHelper& stream) : FStream(stream) {}
    ~TVeroFiler() override;

    void DefineProperty(const AnsiString&, const TReaderProc&, const TWriterProc&, bool) override {}
    void DefineBinaryProperty(const AnsiString&, const TStreamProc&, const TStreamProc&, bool) override {}
    void FlushBuffer() override {}
    bool IsReading() const override { return FReading; }

    TStreamHelper& GetStreamHelper() const { return FStream; }
    TVeroComponent* GetRootOwner() const { return FRootOwner; }
    // For a property block read or written on its own (the project's own): the owner references
    // are seen from.
    void SetRootOwner(TVeroComponent* value) { FRootOwner = value; }

    // Registers an override of a property name: on a reader only with a read procedure, on a
    // writer only with a write procedure.
    void AddOverride(const AnsiString& name, TVeroOverrideProc writeProc, TVeroOverrideProc readProc);
    const TPropertyOverride* FindOverride(const AnsiString& name) const;

protected:
    using TOverrides = std::map<AnsiString, std::unique_ptr<TPropertyOverride>>;
    void ClearOverrides() { FOverrides.clear(); }
    // Takes the overrides of the block being read or written out (a nested block has its own) and
    // puts them back.
    TOverrides TakeOverrides() { return std::exchange(FOverrides, {}); }
    void RestoreOverrides(TOverrides overrides) { FOverrides = std::move(overrides); }
    const TOverrides& GetOverrides() const { return FOverrides; }

    TStreamHelper& FStream;
    TVeroComponent* FRootOwner = nullptr;
    bool FReading = false;

private:
    TOverrides FOverrides;  // key upper-cased
};

class TVeroWriter : public TVeroFiler {
    KELBOR_CLASS(TVeroWriter, TVeroFiler)
public:
    explicit TVeroWriter(TStreamHelper& stream) : TVeroFiler(stream) {}

    void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

    void WriteComponent(TVeroComponent* component, bool withChildren);
    void WriteProperties(TPersistent* instance);
    // The reference text of `target` as seen from the record being written.
    AnsiString ReferenceText(TComponent* target) const;

private:
    void WriteProperty(TPersistent* instance, const TPropInfo& prop);
    void WriteInteger(int64_t value);

    TPersistent* FInstance = nullptr;
    int FRecordDepth = 0;
};

class TVeroReader : public TVeroFiler {
    KELBOR_CLASS(TVeroReader, TVeroFiler)
public:
    static constexpr int kMaxDepth = 64;

    explicit TVeroReader(TStreamHelper& stream) : TVeroFiler(stream) { FReading = true; }

    void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

    // Reads one record into an existing component (a project item).
    void ReadIntoComponent(TVeroComponent* component);
    // Reads one record and creates its component under `parent`, owned by `owner`; null when the
    // class is unknown or may not live in the parent (the record is then skipped).
    TVeroComponent* ReadComponent(TVeroComponent* parent, TComponent* owner);
    // Reads a property block's entries up to its terminator (the block tag already read).
    void ReadProperties(TPersistent* instance);

    void SetSecondProject(TVeroProjectManager* value) { FSecondProject = value; }
    void SetNotifyDesigner(bool value) { FNotifyDesigner = value; }
    void SetImport(bool value) { FImport = value; }
    TVeroComponent* GetCurrentComponent() const { return FCurrent; }
    const AnsiString& GetPropName() const { return FPropName; }

private:
    void ReadValue(TPersistent* instance, const TPropInfo* prop);
    void ReadObjectValue(uint8_t tag, TPersistent* instance, const TPropInfo* prop, bool assign);
    void ReadReference(const AnsiString& text, TPersistent* instance, const TPropInfo* prop, int index);
    void ReadBlockTag();
    uint32_t ReadChildCount();
    [[noreturn]] void InvalidType(int kind) const;

    bool FHandled = false;
    AnsiString FPropName;
    bool FNotifyDesigner = false;
    bool FImport = false;
    int FSkipDepth = 0;
    int FDepth = 0;
    TVeroComponent* FParent = nullptr;
    TVeroComponent* FCurrent = nullptr;
    TComponent* FRecordOwner = nullptr;
    TVeroProjectManager* FSecondProject = nullptr;
};
