/*
 * Writes components and their properties as a compact binary stream. WriteComponent writes a
 * record and recurses into the children, WriteProperties writes the named entries of one object,
 * and WriteProperty picks a format byte by property kind and comes back to WriteProperties for
 * nested objects. Overrides let a component write an entry in its own way. The override table,
 * current instance and root owner belong to the object or outermost record being written, so they
 * are saved and put back around nested calls.
 */
#include "report/model/VrFiler.h"

#include "platform/os/Collation.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrClass.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"

TVeroFiler::~TVeroFiler() = default;

void TVeroFiler::AddOverride(const AnsiString& name, TVeroOverrideProc writeProc, TVeroOverrideProc readProc) {
    // Only an override with a procedure for the filer's own direction is kept. Names match in any
    // case, and a later override of the same name replaces the earlier one.
    if (FReading ? !readProc : !writeProc) return;
    auto entry = std::make_unique<TPropertyOverride>();
    entry->Name = name;
    entry->ReadProc = std::move(readProc);
    entry->WriteProc = std::move(writeProc);
    FOverrides[AnsiUpperCase(name)] = std::move(entry);
}

const TPropertyOverride* TVeroFiler::FindOverride(const AnsiString& name) const {
    auto it = FOverrides.find(AnsiUpperCase(name));
    return it == FOverrides.end() ? nullptr : it->second.get();
}

// ---- writer ----

void TVeroWriter::DefineProperty(const AnsiString& name, const TReaderProc&, const TWriterProc& writeData,
                                 bool hasData) {
    if (!hasData || !writeData) return;
    // The data goes to memory first because its size is written ahead of it. The entry is name,
    // size and bytes, without the format byte that WriteProperty's entries carry.
    TMemoryStream data;
    {
        TWriter writer(data, 1024);
        writeData(writer);
        // The writer buffers its output, so without the flush the size taken below could miss the
        // last bytes.
        writer.FlushBuffer();
    }
    FStream.WriteCompactString(name);
    FStream.WriteCompactInt(static_cast<uint32_t>(data.GetSize()));
    FStream.WriteBuf(data.GetMemory(), static_cast<int32_t>(data.GetSize()));
}

void TVeroWriter::DefineBinaryProperty(const AnsiString& name, const TStreamProc&, const TStreamProc& writeData,
                                       bool hasData) {
    if (!hasData || !writeData) return;
    TMemoryStream data;
    // The callback writes straight to the memory stream, so no flush is needed before the size is
    // taken.
    writeData(data);
    FStream.WriteCompactString(name);
    FStream.WriteCompactInt(static_cast<uint32_t>(data.GetSize()));
    FStream.WriteBuf(data.GetMemory(), static_cast<int32_t>(data.GetSize()));
}

void TVeroWriter::WriteComponent(TVeroComponent* component, bool withChildren) {
    // The root owner is that of the outermost record: references inside it are seen from there.
    TVeroComponent* savedRoot = FRootOwner;
    // Only the outermost record sets the root owner. It is null when the component has no owner or
    // its owner is no TVeroComponent.
    if (FRecordDepth == 0) {
        TComponent* owner = component->GetOwner();
        FRootOwner = owner != nullptr && owner->InheritsFrom(TVeroComponent::StaticClass())
                         ? static_cast<TVeroComponent*>(owner)
                         : nullptr;
    }
    ++FRecordDepth;
    try {
        // A record is a zero byte, class name, component name, property group, child count and the
        // children's records in order.
        FStream.WriteByte(0);
        FStream.WriteCompactString(component->ClassName());
        FStream.WriteCompactString(component->GetName());
        WriteProperties(component);
        // The count is written even when children are left out, as 0, so the record keeps one
        // layout.
        const int count = withChildren ? component->ChildCount() : 0;
        FStream.WriteCompactInt(static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i) WriteComponent(component->Child(i), true);
    } catch (...) {
        // Without this, a failed write would leave the depth above zero, and the next outermost
        // record would keep a stale root owner.
        --FRecordDepth;
        FRootOwner = savedRoot;
        throw;
    }
    --FRecordDepth;
    FRootOwner = savedRoot;
}

AnsiString TVeroWriter::ReferenceText(TComponent* target) const {
    AnsiString text = target->GetName();
    TComponent* owner = target->GetOwner();
    TComponent* rootProject = FRootOwner != nullptr ? FRootOwner->GetProject() : nullptr;
    // The owner's name is added only when the target lies outside the root owner and its project.
    // Seen from Page1, its own Text1 is "Text1", while one owned by Page2 is "Page2.Text1", or
    // "*Page2.Text1" if global. With no root owner, every owned target gets the prefix.
    if (owner != nullptr && owner != FRootOwner && owner != rootProject) text = owner->GetName() + "." + text;
    if (target->InheritsFrom(TVeroComponent::StaticClass()) && static_cast<TVeroComponent*>(target)->IsGlobal())
        text = "*" + text;
    return text;
}

void TVeroWriter::WriteInteger(int64_t value) {
    // The format byte carries the sign, so compact integers hold only magnitudes up to 0x0FFFFFFF.
    // 5 is written as 1 then 5, -5 as 2 then 5, and 0x10000000 goes to the 32-bit form under 3.
    if (value >= 0 && value <= 0x0FFFFFFF) {
        FStream.WriteByte(1);
        FStream.WriteCompactInt(static_cast<uint32_t>(value));
    } else if (value < 0 && value >= -0x0FFFFFFF) {
        FStream.WriteByte(2);
        FStream.WriteCompactInt(static_cast<uint32_t>(-value));
    } else {
        FStream.WriteByte(3);
        FStream.WriteInteger(static_cast<int32_t>(value));
    }
}

void TVeroWriter::WriteProperties(TPersistent* instance) {
    FStream.WriteByte(8);
    // The enclosing object's overrides are set aside so that a nested object with a property of
    // the same name does not pick them up. They return once this group is closed.
    TOverrides outer = TakeOverrides();
    if (instance->InheritsFrom(TVeroComponent::StaticClass()))
        static_cast<TVeroComponent*>(instance)->OverrideProperties(*this);
    TPersistent* saved = FInstance;
    FInstance = instance;
    // Entries from DefineProperties come before the published ones in the group.
    instance->DefineProperties(*this);
    const bool isComponent = instance->InheritsFrom(TComponent::StaticClass());
    for (const TPropInfo* prop : GetPropList(instance->ClassType())) {
        // WriteComponent has already put the name in the record head.
        if (isComponent && prop->GetName() == "Name") continue;
        // Checked before the stored test, so an override can write a property that would otherwise
        // be skipped.
        if (const TPropertyOverride* o = FindOverride(prop->GetName()); o != nullptr && o->WriteProc) {
            o->WriteProc(*this);
            continue;
        }
        if (!prop->IsWritable() || !prop->IsReadable() || !prop->IsStored(instance)) continue;
        WriteProperty(instance, *prop);
    }
    // An override of a name that is no published property writes an entry of its own.
    for (const auto& [key, o] : GetOverrides()) {
        // Overrides of published names were handled in the loop above, so running them here would
        // write them twice.
        if (o->WriteProc && GetPropInfo(instance, o->Name) == nullptr) o->WriteProc(*this);
    }
    // The empty name ends the group, so no entry may have an empty name.
    FStream.WriteCompactString("");
    RestoreOverrides(std::move(outer));
    FInstance = saved;
}

void TVeroWriter::WriteProperty(TPersistent* instance, const TPropInfo& prop) {
    const AnsiString& name = prop.GetName();
    switch (prop.GetKind()) {
        case tkInteger: {
            const int64_t v = prop.GetOrd(instance);
            // A value equal to the declared default leaves no entry, so a new object must start
            // out with that default to read back the same. Without a declared default the value is
            // always written.
            if (prop.HasDefault() && v == prop.GetDefault()) return;
            FStream.WriteCompactString(name);
            WriteInteger(v);
            return;
        }
        case tkChar: {
            const int64_t v = prop.GetOrd(instance);
            if (prop.HasDefault() && v == prop.GetDefault()) return;
            FStream.WriteCompactString(name);
            FStream.WriteByte(4);
            FStream.WriteByte(static_cast<uint8_t>(v));
            return;
        }
        case tkEnumeration: {
            const int64_t v = prop.GetOrd(instance);
            if (prop.HasDefault() && v == prop.GetDefault()) return;
            FStream.WriteCompactString(name);
            FStream.WriteByte(0);
            // Stored by name, not number, so reordering the enumeration keeps old data readable
            // but renaming a value does not.
            FStream.WriteCompactString(GetEnumName(prop, v));
            return;
        }
        // Floats have no default test and are written even when zero.
        case tkFloat:
            FStream.WriteCompactString(name);
            FStream.WriteByte(5);
            FStream.WriteExtended(prop.GetFloat(instance));
            return;
        case tkString:
        case tkLString: {
            const AnsiString s = prop.GetStr(instance);
            // An empty string leaves no entry, so an object that starts with other text keeps that
            // text when read back.
            if (s.empty()) return;
            FStream.WriteCompactString(name);
            FStream.WriteByte(6);
            FStream.WriteCompactString(s);
            return;
        }
        case tkSet: {
            const int64_t v = prop.GetOrd(instance);
            if (prop.HasDefault() && v == prop.GetDefault()) return;
            FStream.WriteCompactString(name);
            FStream.WriteByte(7);
            const auto& names = prop.GetEnumNames();
            // Each set bit is stored by name and an empty string ends the list: 5 writes names[0]
            // and names[2]. Bits without a name, or past the 32nd, are not written.
            for (size_t bit = 0; bit < 32 && bit < names.size(); ++bit) {
                if ((v >> bit) & 1) FStream.WriteCompactString(names[bit]);
            }
            FStream.WriteCompactString("");
            return;
        }
        case tkClass: {
            TObject* obj = prop.GetObject(instance);
            if (obj == nullptr) {
                // Null is normally left out. Only a property whose declared default is nonzero
                // needs it spelled out, in the same form as the integer 0.
                if (!prop.HasDefault() || prop.GetDefault() == 0) return;
                FStream.WriteCompactString(name);
                FStream.WriteByte(1);
                FStream.WriteCompactInt(0);
                return;
            }
            // A TComponent is also a TPersistent, so this test must come before the general one.
            // Otherwise the referenced component's properties would be written in place of its
            // name.
            if (obj->InheritsFrom(TComponent::StaticClass())) {
                FStream.WriteCompactString(name);
                FStream.WriteByte(0);
                FStream.WriteCompactString(ReferenceText(static_cast<TComponent*>(obj)));
            } else if (obj->InheritsFrom(TVeroComponentList::StaticClass())) {
                auto* list = static_cast<TVeroComponentList*>(obj);
                FStream.WriteCompactString(name);
                FStream.WriteByte(9);
                for (int i = 0; i < list->GetCount(); ++i) {
                    TComponent* c = list->GetComponent(i);
                    // Null entries are skipped and an empty string ends the list, so no count is
                    // stored.
                    if (c != nullptr) FStream.WriteCompactString(ReferenceText(c));
                }
                FStream.WriteCompactString("");
            } else if (obj->InheritsFrom(TVeroPersistentList::StaticClass())) {
                auto* list = static_cast<TVeroPersistentList*>(obj);
                FStream.WriteCompactString(name);
                FStream.WriteByte(10);
                for (int i = 0; i < list->GetCount(); ++i) {
                    TPersistent* item = list->GetItem(i);
                    // Each item is its class name followed by its own property group. Null items
                    // are dropped, so later ones move up when read back.
                    if (item == nullptr) continue;
                    FStream.WriteCompactString(item->ClassName());
                    WriteProperties(item);
                }
                FStream.WriteCompactString("");
            } else if (obj->InheritsFrom(TPersistent::StaticClass())) {
                FStream.WriteCompactString(name);
                // No format byte is written here because WriteProperties starts with its own, 8.
                WriteProperties(static_cast<TPersistent*>(obj));
            } else {
                RaiseVeroError("Attempt to write invalid class type.");
            }
            return;
        }
        // These kinds are passed over silently. Other unhandled kinds raise an error, except a
        // variant named Tag.
        case tkUnknown:
        case tkMethod:
        case tkWChar: return;
        default:
            if (prop.GetKind() == tkVariant && name == "Tag") return;
            RaiseVeroError("Attempt to write invalid property type.  TTypeKind = " + IntToStr(prop.GetKind()));
    }
}
