// TComponent: an object with an owner, a name and owned components.
//
// Ownership: a component owns the components whose owner it is and frees them when it is freed,
// the last inserted first. Freeing a component removes it from its owner, which tells itself and
// every component it owns (Notification with opRemove), and tells every component that asked for
// free notification. A component created by name through the class registry with an owner is
// owned by that owner.
//
// The base destructor frees the owned components after the derived destructors have run, so by
// then no override of the owner is called. A component whose owned components rely on its own
// state while they go calls Destroying() and DestroyComponents() at the start of its destructor.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Persistent.h"
#include "platform/rtl/Set.h"

class TReader;
class TWriter;

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance
};

enum TComponentStyleItem { csInheritable, csCheckPropAvail, csSubComponent, csTransient };

using TComponentState = TSet<TComponentStateItem>;
using TComponentStyle = TSet<TComponentStyleItem>;

class TComponent : public TPersistent {
    KELBOR_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    // Published: Name, Tag.
    static void DeclareProperties(TPropTableBuilder& table);

    TComponent* GetOwner() const override { return FOwner; }
    int GetComponentCount() const { return static_cast<int>(FComponents.size()); }
    // Raises EListError "List index out of bounds (%d)" for a bad index.
    TComponent* GetComponent(int index) const;
    // Position among the owner's components; -1 without an owner.
    int GetComponentIndex() const;
    void SetComponentIndex(int value);
    // The owned component of that name (ignoring ASCII case), or null.
    TComponent* FindComponent(const AnsiString& name) const;

    const AnsiString& GetName() const { return FName; }
    // Validates and sets the name: an identifier or empty (EComponentError "'%s' is not a valid
    // component name"), unique among the owner's components (EComponentError "A component
    // named %s already exists").
    virtual void SetName(const AnsiString& value);
    int32_t GetTag() const { return FTag; }
    void SetTag(int32_t value) { FTag = value; }

    TComponentState GetComponentState() const { return FComponentState; }
    TComponentStyle GetComponentStyle() const { return FComponentStyle; }
    void SetComponentStyle(TComponentStyle value) { FComponentStyle = value; }
    bool IsLoading() const { return FComponentState.Contains(csLoading); }
    bool IsDesigning() const { return FComponentState.Contains(csDesigning); }
    bool IsDestroying() const { return FComponentState.Contains(csDestroying); }

    // Loading: sets or clears csLoading (and csReading) on this component; readers and the code
    // that builds forms set it before the stored properties and call Loaded afterwards.
    void SetLoading(bool value);
    void SetReading(bool value);
    // Sets or clears csDesigning here and, with `setChildren`, on every owned component.
    void SetDesigning(bool value, bool setChildren = true);
    // Marks this component and its owned components as being destroyed.
    void Destroying();

    // Takes `component` from its current owner. Raises EComponentError when its name is taken
    // here, or when it is this component or one of its owners.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, the last inserted first.
    void DestroyComponents();

    // Asks to be told (Notification opRemove) when `component` is freed; the link is mutual.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Called once the stored properties have been set; clears csLoading.
    virtual void Loaded();
    // `component` was inserted into or is being removed from this component's owner tree, or is
    // being freed and asked for free notification. The base forgets a free-notification link to
    // a removed component and passes the call on to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);
    // Raises EComponentError when `newName` is taken by another owned component.
    virtual void ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName);
    // A component that is not a child in some other tree has no parent component.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }

    AnsiString GetNamePath() const override { return FName; }

    // Reads or writes the component's property list with the standard reader or writer (see
    // Filer.h); readers of other formats override or bypass them.
    virtual void ReadState(TReader& reader);
    virtual void WriteState(TWriter& writer);

protected:
    // Stores the name without checks; SetName ends here.
    virtual void ChangeName(const AnsiString& newName);
    // Called before `component` is inserted; the base accepts any.
    virtual void ValidateInsert(TComponent* component);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void RemoveNotification(TComponent* component);

    TComponent* FOwner = nullptr;
    AnsiString FName;
    int32_t FTag = 0;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
    TComponentStyle FComponentStyle{csInheritable};
};
