/*
 * Rebuilds components from a byte stream by walking records recursively: header, property block,
 * child records. ReadIntoComponent and ReadComponent handle records, ReadProperties the entries of
 * a block, and ReadValue with ReadObjectValue one value each; nested objects lead back into
 * ReadProperties. A record carries no total length, so a value is consumed even when it cannot be
 * stored. FSkipDepth above zero marks a stretch that is read but not applied. References that
 * cannot be resolved at once go to the project found through FRootOwner, which ReadIntoComponent
 * sets and ReadComponent expects to be set already.
 */
#include <cctype>
#include <cmath>

#include "platform/os/Collation.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrClass.h"
#include "report/model/VrFiler.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"

namespace {
// Counts a level of nesting for as long as it lives.
class TDepthGuard {
public:
    // The count is taken back before raising because a destructor does not run when its
    // constructor throws. ReadComponent and ReadProperties share one counter: a record at level 64
    // passes, but its property block would be level 65 and raises.
    explicit TDepthGuard(int& depth) : FDepth(depth) {
        if (++FDepth > TVeroReader::kMaxDepth) {
            --FDepth;
            RaiseVeroError("Components nested too deeply");
        }
    }
    ~TDepthGuard() { --FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int& FDepth;
};

// Clears the stream-loading flag however the read ends.
struct TLoadingFlag {
    // Null is accepted and ignored. ReadIntoComponent holds one for its whole run, so its early
    // return on a class mismatch clears the flag as well; ReadComponent handles the flag by hand.
    explicit TLoadingFlag(TVeroComponent* c) : Component(c) {
        if (Component != nullptr) Component->SetFlag(vcfStreamLoading, true);
    }
    ~TLoadingFlag() {
        if (Component != nullptr) Component->SetFlag(vcfStreamLoading, false);
    }
    TVeroComponent* Component;
};

// The class name without a leading "T" and a following "VERO" in any case ("TVeroText" gives Text).
AnsiString ClassBase(const AnsiString& className) {
    AnsiString base = className;
    if (!base.empty() && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
    if (base.size() >= 4 && AnsiUpperCase(base.substr(0, 4)) == "VERO") base.erase(0, 4);
    return base;
}

}  // namespace

[[noreturn]] void TVeroReader::InvalidType(int kind) const {
    RaiseVeroError("Attempt to read invalid property type.  TTypeKind = " + IntToStr(kind));
}

// Reached through the instance's DefineProperties while ReadProperties keeps the current entry's
// name in FPropName. The first definition with that name consumes the entry and sets FHandled,
// which makes later calls for the same entry return at once.
void TVeroReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc&, bool) {
    if (FHandled || !readData || VrCompareTextNoCase(name, FPropName) != 0) return;
    const uint32_t length = FStream.ReadCompactInt();
    if (length > FStream.Remaining()) RaiseVeroError("Property data beyond the end of the stream");
    TMemoryStream data;
    if (length > 0) data.CopyFrom(FStream.GetStream(), length);
    data.SetPosition(0);
    FHandled = true;
    // The reader gets a copy holding exactly this entry's bytes. It may read ahead or stop early,
    // and the main stream still stands at the next entry name.
    TReader reader(data, 1024);
    readData(reader);
}

// Works like DefineProperty, but hands over the copied bytes as a plain stream at position 0
// instead of through a TReader.
void TVeroReader::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc&, bool) {
    if (FHandled || !readData || VrCompareTextNoCase(name, FPropName) != 0) return;
    const uint32_t length = FStream.ReadCompactInt();
    if (length > FStream.Remaining()) RaiseVeroError("Property data beyond the end of the stream");
    TMemoryStream data;
    if (length > 0) data.CopyFrom(FStream.GetStream(), length);
    data.SetPosition(0);
    FHandled = true;
    readData(data);
}

void TVeroReader::ReadBlockTag() {
    if (FStream.ReadByte() != 8) RaiseVeroError("Invalid property block");
}

// The six bytes are the record tag, an empty class name, an empty name, the block tag, the block's
// terminator and a zero child count. With 60 bytes left, a count of 10 passes and 11 raises.
uint32_t TVeroReader::ReadChildCount() {
    const uint32_t count = FStream.ReadCompactInt();
    // Every record takes at least six bytes.
    if (count > FStream.Remaining() / 6) RaiseVeroError("Child count beyond the end of the stream");
    return count;
}

// Fills a component that already exists, so the stored class must match it. On a mismatch the
// method returns with name and properties untouched and the stream just past the record's name.
// Child records become both children of this component and owned by it.
void TVeroReader::ReadIntoComponent(TVeroComponent* component) {
    // An exception in an earlier read can leave the count raised, and a stale count would make
    // this read discard its values.
    FSkipDepth = 0;
    TLoadingFlag loading(component);
    TComponent* owner = component->GetOwner();
    FRootOwner = owner != nullptr && owner->InheritsFrom(TVeroComponent::StaticClass())
                     ? static_cast<TVeroComponent*>(owner)
                     : nullptr;
    if (FStream.ReadByte() != 0) RaiseVeroError("Invalid component record");
    const AnsiString className = FStream.ReadCompactString();
    const AnsiString name = FStream.ReadCompactString();
    if (AnsiCompareText(className, component->ClassName()) != 0) return;
    if (!name.empty() && name != component->GetName()) component->SetName(name);
    if (TVeroProjectManager* project = component->GetProject()) project->RegisterComponent(component);
    ReadBlockTag();
    TVeroComponent* savedCurrent = FCurrent;
    FCurrent = component;
    FRecordOwner = owner;
    ReadProperties(component);
    const uint32_t count = ReadChildCount();
    for (uint32_t i = 0; i < count; ++i) ReadComponent(component, component);
    FCurrent = savedCurrent;
}

// Creates and fills one component, or walks the record without keeping anything and returns null.
// Children get this component as parent but the same `owner`, so a whole subtree has one owner.
TVeroComponent* TVeroReader::ReadComponent(TVeroComponent* parent, TComponent* owner) {
    TDepthGuard depth(FDepth);
    if (FStream.ReadByte() != 0) RaiseVeroError("Invalid component record");
    const AnsiString className = FStream.ReadCompactString();
    const AnsiString storedName = FStream.ReadCompactString();

    // Inside a skipped record no class is looked up, so descendants are neither created nor
    // reported even if their classes are known.
    TClass cls = FSkipDepth > 0 ? nullptr : GetClass(className);
    const bool known = cls != nullptr && cls->IsCreatable() && cls->InheritsFrom(TVeroComponent::StaticClass());
    TVeroComponent* savedParent = FParent;
    TVeroComponent* savedCurrent = FCurrent;
    TComponent* savedRecordOwner = FRecordOwner;
    FRecordOwner = owner;
    TVeroComponent* result = nullptr;
    std::unique_ptr<TVeroComponent> discard;
    bool skipping = false;

    if (known) {
        auto* instance = static_cast<TVeroComponent*>(cls->Create(owner));
        std::unique_ptr<TVeroComponent> guard(instance);
        // Stays set until the children have been read too, so parent, name and properties are all
        // assigned under it.
        instance->SetFlag(vcfStreamLoading, true);
        const bool accepted =
            parent == nullptr || (instance->CanBeChildOf(parent->ClassType()) && parent->AcceptsChild(cls));
        if (accepted) {
            FCurrent = instance;
            FParent = parent;
            instance->SetParent(parent);
            TVeroProjectManager* project = instance->GetProject();
            // Without an import the stored name is taken as it is, and direct lookups in
            // ReadReference depend on that.
            if (!FImport) {
                instance->SetName(storedName);
                if (project != nullptr) project->RegisterComponent(instance);
            } else if (project != nullptr) {
                // Class TVeroText with stored name Text1 asks for "Text|Text1"; the project
                // decides the final name.
                const AnsiString unique = project->GetUniqueName(ClassBase(className) + "|" + storedName, owner);
                instance->SetName(unique);
                if (unique != storedName) {
                    // A renamed component is registered under its stored name, such as
                    // "Page1.Text1" for an owner named Page1, because references in the stream
                    // still use that name.
                    project->RegisterComponentAs(
                        (owner != nullptr ? owner->GetName() : AnsiString()) + "." + storedName, instance);
                } else {
                    project->RegisterComponent(instance);
                }
            } else {
                instance->SetName(storedName);
            }
            // An exception before this point destroys the instance; a later one leaves it in
            // place.
            result = guard.release();
        } else {
            // The refused instance lives until the method returns, but gets no properties or
            // children, and no message is shown.
            discard = std::move(guard);
            skipping = true;
        }
    } else {
        // One message covers an unknown class and all records below it, since those are reached
        // with FSkipDepth above zero.
        if (FSkipDepth == 0) {
            VrShowMessage(VrMessageText(Format(
                "Unknown class \"%s\" found.  You will need to include the unit containing this component to your "
                "uses clause.",
                {StoredBytesText(className)})));
        }
        skipping = true;
    }
    if (skipping) ++FSkipDepth;

    ReadBlockTag();
    ReadProperties(skipping ? nullptr : result);
    const uint32_t count = ReadChildCount();
    for (uint32_t i = 0; i < count; ++i) ReadComponent(skipping ? nullptr : result, owner);

    if (skipping) --FSkipDepth;
    FParent = savedParent;
    FCurrent = savedCurrent;
    FRecordOwner = savedRecordOwner;
    if (result != nullptr) result->SetFlag(vcfStreamLoading, false);
    return result;
}

// Offers each entry first to the instance's DefineProperties, then to an override, then to the
// published properties; the first taker consumes the value. With a null instance the entries are
// read by tag and dropped.
void TVeroReader::ReadProperties(TPersistent* instance) {
    TDepthGuard depth(FDepth);
    // A nested block starts without overrides, so one meant for the outer object cannot catch a
    // property of the same name inside; a component registers its own again for each block.
    TOverrides outer = TakeOverrides();
    if (instance != nullptr && FSkipDepth == 0 && instance->InheritsFrom(TVeroComponent::StaticClass()))
        static_cast<TVeroComponent*>(instance)->OverrideProperties(*this);
    for (;;) {
        const AnsiString name = FStream.ReadCompactString();
        if (name.empty()) break;
        // These two fields carry the entry's name to DefineProperty and its answer back. Nested
        // blocks overwrite them, so they are set anew for each entry.
        FHandled = false;
        FPropName = name;
        // Left and Top bypass DefineProperties and go straight to an override or a published
        // property.
        if (instance != nullptr && FSkipDepth == 0 && name != "Left" && name != "Top") {
            instance->DefineProperties(*this);
            if (FHandled) continue;
        }
        // The stream stands before the value's tag here, so the read procedure has to consume tag
        // and payload itself.
        if (const TPropertyOverride* o = FindOverride(name); o != nullptr && o->ReadProc) {
            o->ReadProc(*this);
            continue;
        }
        const TPropInfo* prop = instance != nullptr ? GetPropInfo(instance, name) : nullptr;
        // A component's name comes from its record header; the writer never stores it as a property, and one
        // that is stored anyway is skipped rather than renaming the component.
        if (prop != nullptr && prop->GetName() == "Name" && instance->InheritsFrom(TComponent::StaticClass()))
            prop = nullptr;
        if (prop == nullptr) {
            ++FSkipDepth;
            ReadValue(instance, nullptr);
            --FSkipDepth;
        } else {
            ReadValue(instance, prop);
        }
    }
    RestoreOverrides(std::move(outer));
}

// With a property, its declared kind decides which tags are accepted and a mismatch raises.
// Without one, the tag alone tells how to consume the payload.
void TVeroReader::ReadValue(TPersistent* instance, const TPropInfo* prop) {
    const uint8_t tag = FStream.ReadByte();
    TTypeKind kind;
    if (prop != nullptr) {
        kind = prop->GetKind();
    } else {
        // Indexed by tag. Tag 0 also covers component references here, since both forms are a
        // single compact string.
        static const TTypeKind kByTag[] = {tkEnumeration, tkInteger, tkInteger, tkInteger, tkChar, tkFloat,
                                           tkLString,     tkSet,     tkClass,   tkClass,   tkClass};
        if (tag > 10) InvalidType(tag);
        kind = kByTag[tag];
    }
    // When this is false the payload is still read and only the store is left out.
    const bool assign = FSkipDepth == 0 && prop != nullptr && instance != nullptr && prop->IsWritable();
    auto expect = [tag](std::initializer_list<uint8_t> tags) {
        for (uint8_t t : tags) {
            if (t == tag) return;
        }
        RaiseVeroError("Invalid property value");
    };
    switch (kind) {
        case tkInteger: {
            expect({0, 1, 2, 3});
            int64_t v = 0;
            if (tag == 1) v = FStream.ReadCompactInt();
            // The payload is an unsigned magnitude, so it is widened before the sign changes: 5
            // becomes -5.
            if (tag == 2) v = -static_cast<int64_t>(FStream.ReadCompactInt());
            if (tag == 3) v = FStream.ReadInteger();
            if (assign) prop->SetOrd(instance, v);
            return;
        }
        case tkChar:
        case tkWChar: {
            expect({4});
            const uint8_t c = FStream.ReadByte();
            if (assign) prop->SetOrd(instance, c);
            return;
        }
        case tkFloat: {
            expect({5});
            long double v;
            FStream.ReadExtended(v);
            // No stored measure or factor is infinite, no number or beyond what the properties (doubles) hold: such a
            // value is damage.
            if (!std::isfinite(static_cast<double>(v))) RaiseVeroError("Invalid property value");
            if (assign) prop->SetFloat(instance, v);
            return;
        }
        case tkString:
        case tkLString: {
            expect({6});
            const AnsiString s = FStream.ReadCompactString();
            if (assign) prop->SetStr(instance, s);
            return;
        }
        case tkEnumeration: {
            expect({0});
            const AnsiString s = FStream.ReadCompactString();
            if (assign) {
                const int64_t v = GetEnumValue(*prop, s);
                // A name that yields no value leaves the property as it was.
                if (v >= 0) prop->SetOrd(instance, v);
            }
            return;
        }
        case tkSet: {
            expect({7});
            // Starting from zero, the stored names replace the old set rather than add to it. With
            // members A, B and C, the names A and C give 1 | 4 = 5. Unmatched names add nothing,
            // and only the first 32 members can be set.
            int64_t bits = 0;
            for (;;) {
                const AnsiString s = FStream.ReadCompactString();
                if (s.empty()) break;
                if (prop == nullptr) continue;
                const auto& names = prop->GetEnumNames();
                for (size_t i = 0; i < names.size() && i < 32; ++i) {
                    if (AnsiCompareText(names[i], s) == 0) bits |= int64_t(1) << i;
                }
            }
            if (assign) prop->SetOrd(instance, bits);
            return;
        }
        case tkClass: ReadObjectValue(tag, instance, prop, assign); return;
        default:
            // The tag table holds no tkVariant, so `prop` is set whenever this kind appears.
            // Stepping back one byte returns to the tag, and the second call then reads by tag
            // instead of by kind.
            if (kind == tkVariant && prop->GetName() == "Tag") {
                // Skip the value by its own tag.
                FStream.GetStream().Seek(-1, soCurrent);
                ++FSkipDepth;
                ReadValue(instance, nullptr);
                --FSkipDepth;
                return;
            }
            InvalidType(kind);
    }
}

// The tag's top bit is ignored, so 0x88 counts as 8. Such a tag arrives only with a known
// property, because ReadValue rejects tags above 10 without one.
void TVeroReader::ReadObjectValue(uint8_t tag, TPersistent* instance, const TPropInfo* prop, bool assign) {
    switch (tag & 0x7F) {
        case 0: {
            const AnsiString text = FStream.ReadCompactString();
            // Index -1 stands for the property itself rather than an element of a list.
            if (assign) ReadReference(text, instance, prop, -1);
            return;
        }
        case 1: {
            // Only 0 (no object) has a meaning; any other number is not an object.
            const uint32_t v = FStream.ReadCompactInt();
            if (assign && v == 0) prop->SetObject(instance, nullptr);
            return;
        }
        case 8: {
            // An object the property already holds is filled in place, even if the property is not
            // writable. A new one is created only when there is none and it can be stored;
            // component classes are excluded, and a block for one is skipped.
            TObject* obj = prop != nullptr && instance != nullptr ? prop->GetObject(instance) : nullptr;
            std::unique_ptr<TObject> created;
            TClass cls = prop != nullptr ? prop->GetPropClass() : nullptr;
            if (obj == nullptr && assign && cls != nullptr && cls->IsCreatable() &&
                cls->InheritsFrom(TPersistent::StaticClass()) && !cls->InheritsFrom(TComponent::StaticClass())) {
                created.reset(cls->Create(nullptr));
                obj = created.get();
                if (obj->InheritsFrom(TVeroEvent::StaticClass())) static_cast<TVeroEvent*>(obj)->SetSender(FCurrent);
            }
            if (obj != nullptr && obj->InheritsFrom(TPersistent::StaticClass()) &&
                !obj->InheritsFrom(TComponent::StaticClass())) {
                ReadProperties(static_cast<TPersistent*>(obj));
                if (created) {
                    // Storing comes after reading, so a setter that copies receives the filled
                    // object.
                    prop->SetObject(instance, obj);
                    // A setter that keeps the object takes it over; one that copies leaves it here.
                    if (prop->GetObject(instance) == obj) created.release();
                }
            } else {
                ++FSkipDepth;
                ReadProperties(nullptr);
                --FSkipDepth;
            }
            return;
        }
        case 9: {
            const bool isList = assign && prop->GetPropClass() != nullptr &&
                                prop->GetPropClass()->InheritsFrom(TVeroComponentList::StaticClass());
            // The list is first built with one null per name, because each reference is resolved
            // by index and its slot must exist by then. Names A and B give two nulls, then A goes
            // to index 0 and B to index 1.
            TVeroComponentList list;
            std::vector<AnsiString> pending;
            for (;;) {
                const AnsiString text = FStream.ReadCompactString();
                if (text.empty()) break;
                if (!isList) continue;
                list.Add(nullptr);
                pending.push_back(text);
            }
            if (!isList) return;
            // `list` ends with this call, so the property's setter must copy the entries and not
            // keep the pointer.
            prop->SetObject(instance, &list);
            for (size_t i = 0; i < pending.size(); ++i) ReadReference(pending[i], instance, prop, static_cast<int>(i));
            return;
        }
        case 10: {
            // The property's own list is emptied and refilled in place, so a stream with no items
            // leaves it empty. Without a list the names and blocks are read and dropped.
            TObject* obj = assign ? prop->GetObject(instance) : nullptr;
            TVeroPersistentList* list = obj != nullptr && obj->InheritsFrom(TVeroPersistentList::StaticClass())
                                            ? static_cast<TVeroPersistentList*>(obj)
                                            : nullptr;
            if (list != nullptr) list->ClearItems();
            for (;;) {
                const AnsiString className = FStream.ReadCompactString();
                if (className.empty()) break;
                ReadBlockTag();
                TPersistent* item = list != nullptr ? list->CreateItem(className, FRootOwner) : nullptr;
                if (item != nullptr) {
                    // The item joins the list before its block is read, so an exception halfway
                    // leaves it reachable through the list.
                    list->Add(item);
                    ReadProperties(item);
                } else {
                    ++FSkipDepth;
                    ReadProperties(nullptr);
                    --FSkipDepth;
                }
            }
            return;
        }
        default: InvalidType(tag);
    }
}

// Resolves a name now if it can and otherwise leaves it to the project as a forward reference.
// `index` is the list slot to fill, or -1 for the property itself.
void TVeroReader::ReadReference(const AnsiString& text, TPersistent* instance, const TPropInfo* prop, int index) {
    const bool global = !text.empty() && text[0] == '*';
    const AnsiString name = global ? text.substr(1) : text;
    TVeroProjectManager* project = FRootOwner != nullptr ? FRootOwner->GetProject() : nullptr;
    if (!FImport) {
        TVeroComponent* found = nullptr;
        // With a second project set, a global name is looked for there alone; without one it is
        // treated like a local name.
        if (global && FSecondProject != nullptr) {
            found = FSecondProject->FindVeroComponent(name, nullptr);
        } else if (project != nullptr) {
            found = project->FindVeroComponent(name, FRootOwner);
            // The second lookup is for plain names: "Text1" is tried again under the record's
            // owner, "Page1.Text1" is not.
            if (found == nullptr && FRecordOwner != nullptr && FRecordOwner != FRootOwner &&
                name.find('.') == AnsiString::npos)
                found = project->FindVeroComponent(name, FRecordOwner);
        }
        if (found != nullptr) {
            AssignVeroReference(instance, prop, index, found);
            return;
        }
    }
    // During an import each reference comes here, since components may have been renamed and a
    // direct lookup of the stored name could hit a different one. Without a project the reference
    // is dropped.
    if (project != nullptr) project->AddForwardRef(name, FRootOwner, instance, prop, index, FRecordOwner);
}
