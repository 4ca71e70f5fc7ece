/*
 * Maintains the tree of owned components and the mutual links between components that want to hear
 * of each other's end. InsertComponent checks a component and takes it from its old owner, Insert
 * and Remove change the owner pointer together with the list, and Notification carries each
 * insertion or removal down the tree. Destruction marks the whole subtree, tells the linked
 * components, frees the owned ones and only then leaves the owner. Renaming and inserting share
 * ValidateRename, which compares names without regard to ASCII case.
 */
#include "platform/rtl/Component.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/StoredBytes.h"

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Accepts an ASCII letter or underscore followed by letters, digits or underscores, whatever the
// locale: "Button1" passes, "1Button" does not. Empty text fails, so SetName tests for the empty
// name itself.
bool IsIdentifier(const AnsiString& value) {
    if (value.empty() || !IsIdentStart(value[0])) return false;
    return std::all_of(value.begin() + 1, value.end(), IsIdentChar);
}

// Folds only a to z; other bytes must match exactly.
bool SameAsciiText(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Drops the first match and keeps the order of the rest. A missing item is no error, so callers
// need not know whether a link exists.
void Erase(std::vector<TComponent*>& list, TComponent* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

}  // namespace

namespace kelbor::detail {
// The class tree answers without the cast's search by type name.
TComponent* OwnerAsComponent(TObject* owner) {
    return owner != nullptr && owner->InheritsFrom(TComponent::StaticClass()) ? static_cast<TComponent*>(owner)
                                                                              : nullptr;
}
}  // namespace kelbor::detail

TComponent::TComponent(TComponent* AOwner) {
    // The name is still empty here, so the owner's name check finds nothing to compare. The
    // derived constructors have not run yet when the owner sends its notifications.
    if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Everyone who asked to hear of this component's end hears it before it goes.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // Both ends of the link are cut before the call, so the other component keeps no pointer
        // to this one. The loop reads the back afresh each time because a notification may shorten
        // the list.
        Erase(other->FFreeNotifies, this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // When DestroyComponents frees this component the owner is already null, and nothing is told
    // twice.
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TComponent> d(table);
    d.String("Name", &TComponent::GetName, &TComponent::SetName);
    d.Integer("Tag", &TComponent::GetTag, &TComponent::SetTag).Default(0);
}

TComponent* TComponent::GetComponent(int index) const {
    if (index < 0 || index >= GetComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FComponents[static_cast<size_t>(index)];
}

int TComponent::GetComponentIndex() const {
    if (FOwner == nullptr) return -1;
    auto& list = FOwner->FComponents;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int value) {
    if (FOwner == nullptr) return;
    auto& list = FOwner->FComponents;
    int current = GetComponentIndex();
    int last = static_cast<int>(list.size()) - 1;
    value = std::clamp(value, 0, last);
    if (value == current) return;
    // The insertion position counts the list after the removal, so the component ends exactly at
    // `value`: moving A to 2 in A B C D gives B C D, then B C A D.
    list.erase(list.begin() + current);
    list.insert(list.begin() + value, this);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    // Unnamed components are never found, so any number of them can share an owner.
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameAsciiText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::SetName(const AnsiString& value) {
    // This comparison is exact, so a change of case alone goes on and is stored; ValidateRename
    // skips its search for it.
    if (value == FName) return;
    if (!value.empty() && !IsIdentifier(value))
        throw EComponentError("'" + StoredBytesText(value) + "' is not a valid component name");
    // Without an owner there are no siblings to clash with; the null component makes the base
    // check do nothing, though an override still sees the rename.
    if (FOwner != nullptr)
        FOwner->ValidateRename(this, FName, value);
    else
        ValidateRename(nullptr, FName, value);
    ChangeName(value);
}

void TComponent::ChangeName(const AnsiString& newName) { FName = newName; }

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName) {
    if (component != nullptr && !SameAsciiText(curName, newName)) {
        TComponent* other = FindComponent(newName);
        if (other != nullptr && other != component)
            throw EComponentError("A component named " + newName + " already exists");
    }
}

void TComponent::ValidateInsert(TComponent*) {}

void TComponent::SetLoading(bool value) {
    if (value)
        FComponentState.Include(csLoading);
    else
        FComponentState.Exclude(csLoading);
}

void TComponent::SetReading(bool value) {
    if (value)
        FComponentState.Include(csReading);
    else
        FComponentState.Exclude(csReading);
}

void TComponent::SetDesigning(bool value, bool setChildren) {
    if (value)
        FComponentState.Include(csDesigning);
    else
        FComponentState.Exclude(csDesigning);
    if (setChildren)
        for (TComponent* c : FComponents) c->SetDesigning(value, true);
}

void TComponent::Destroying() {
    // The flag also stops the recursion: a subtree already marked is not walked again.
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->FOwner == this) return;
    // An owner cycle would free its members twice.
    for (TComponent* c = this; c != nullptr; c = c->FOwner)
        if (c == component) throw EComponentError("A component cannot own itself or its owners");
    // Both checks come before the component leaves its old owner, so an exception leaves it where
    // it was.
    ValidateInsert(component);
    ValidateRename(component, AnsiString(), component->FName);
    if (component->FOwner != nullptr) component->FOwner->RemoveComponent(component);
    Insert(component);
    if (FComponentState.Contains(csDesigning)) component->SetDesigning(true);
    // The newcomer is already in the list, so the base passes the call on to it as well.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component == nullptr || component->FOwner != this) return;
    // Sent while the component is still listed and owned, so that those told can still find it in
    // the tree.
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        // Removed (with its notifications) before it is freed, so that nothing sees it half gone.
        std::unique_ptr<TComponent> last(FComponents.back());
        RemoveComponent(last.get());
    }
}

void TComponent::Insert(TComponent* component) {
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
    Erase(FComponents, component);
    component->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
        // The entry is stored before the call back, because finding it is what ends the mutual
        // recursion: A adds B, B adds A, then A finds B and stops.
        FFreeNotifies.push_back(component);
        component->FreeNotification(this);
    }
    FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
    Erase(FFreeNotifies, component);
    if (FFreeNotifies.empty()) FComponentState.Exclude(csFreeNotification);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
    // Owned components may free others while they are told; walk from the end and re-check.
    size_t i = FComponents.size();
    while (i > 0) {
        --i;
        FComponents[i]->Notification(component, operation);
        // If the call for index 4 of five components leaves only two, i becomes 2 and the walk
        // goes on at index 1.
        if (i > FComponents.size()) i = FComponents.size();
    }
}

void TComponent::ReadState(TReader& reader) { reader.ReadProperties(this); }

void TComponent::WriteState(TWriter& writer) { writer.WriteProperties(this); }
