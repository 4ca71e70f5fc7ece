// Security controllers: data objects of a project that decide whether a user name and password are
// valid, one with its own user list and one that looks users up in a data view.
#pragma once

#include <memory>

#include "report/model/VrClass.h"

class TStringList;
class TVeroBaseDataView;

class TVeroBaseSecurity : public TVeroDataObject {
    KELBOR_CLASS(TVeroBaseSecurity, TVeroDataObject)
public:
    using TVeroDataObject::TVeroDataObject;
    virtual bool IsValidUser(const AnsiString& user, const AnsiString& password);
};

class TVeroSimpleSecurity : public TVeroBaseSecurity {
    KELBOR_CLASS(TVeroSimpleSecurity, TVeroBaseSecurity)
public:
    explicit TVeroSimpleSecurity(TComponent* AOwner);
    ~TVeroSimpleSecurity() override;
    // Published: UserList, CaseMatters.
    static void DeclareProperties(TPropTableBuilder& table);

    // An empty password is never valid; else the password stored for the user must match.
    bool IsValidUser(const AnsiString& user, const AnsiString& password) override;

    // user=password lines; the setter copies.
    TStringList* GetUserList() const { return FUserList.get(); }
    void SetUserList(TStringList* value);
    bool GetCaseMatters() const { return FCaseMatters; }
    void SetCaseMatters(bool value) { FCaseMatters = value; }

private:
    std::unique_ptr<TStringList> FUserList;
    bool FCaseMatters = false;
};

class TVeroLookupSecurity : public TVeroBaseSecurity {
    KELBOR_CLASS(TVeroLookupSecurity, TVeroBaseSecurity)
public:
    using TVeroBaseSecurity::TVeroBaseSecurity;
    // Published: DataView, UserField, PasswordField.
    static void DeclareProperties(TPropTableBuilder& table);

    // The password of the view's row whose user field equals the user must match exactly.
    bool IsValidUser(const AnsiString& user, const AnsiString& password) override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    const AnsiString& GetUserField() const { return FUserField; }
    void SetUserField(const AnsiString& value) { FUserField = value; }
    const AnsiString& GetPasswordField() const { return FPasswordField; }
    void SetPasswordField(const AnsiString& value) { FPasswordField = value; }

private:
    TVeroBaseDataView* FDataView = nullptr;
    AnsiString FUserField;
    AnsiString FPasswordField;
};

// Registers the controllers with the class registry (idempotent).
void RegisterVeroSecurityClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroSecurity();
