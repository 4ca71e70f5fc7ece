// Security controllers: user list and data view lookup.
#include "report/model/VrSecurity.h"

#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrDataExpr.h"

// Rejects everyone, so a controller that doesn't override this lets no one in.
bool TVeroBaseSecurity::IsValidUser(const AnsiString&, const AnsiString&) { return false; }

// The list is created here and never replaced, so the other methods use FUserList without a null
// check.
TVeroSimpleSecurity::TVeroSimpleSecurity(TComponent* AOwner)
    : TVeroBaseSecurity(AOwner), FUserList(std::make_unique<TStringList>()) {}

TVeroSimpleSecurity::~TVeroSimpleSecurity() = default;

void TVeroSimpleSecurity::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroSimpleSecurity> d(table);
    d.Object("UserList", &TVeroSimpleSecurity::GetUserList, &TVeroSimpleSecurity::SetUserList);
    // The declared default has to agree with the initial value of FCaseMatters; change both
    // together.
    d.Bool("CaseMatters", &TVeroSimpleSecurity::GetCaseMatters, &TVeroSimpleSecurity::SetCaseMatters).Default(false);
}

// Copies the lines into the existing list, so pointers from GetUserList stay valid. Null leaves
// the list as it is.
void TVeroSimpleSecurity::SetUserList(TStringList* value) {
    if (value != nullptr && value != FUserList.get()) FUserList->Assign(value);
}

bool TVeroSimpleSecurity::IsValidUser(const AnsiString& user, const AnsiString& password) {
    // Tested before the lookup, so a user stored with an empty value can't be matched by an empty
    // password.
    if (password.empty()) return false;
    const AnsiString stored = FUserList->GetValue(user);
    // CaseMatters governs the password comparison only: while it is false, a stored "Abc" accepts
    // "aBC".
    return FCaseMatters ? stored == password : AnsiSameText(stored, password);
}

void TVeroLookupSecurity::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroLookupSecurity> d(table);
    d.Object("DataView", &TVeroLookupSecurity::GetDataView, &TVeroLookupSecurity::SetDataView);
    d.String("UserField", &TVeroLookupSecurity::GetUserField, &TVeroLookupSecurity::SetUserField);
    d.String("PasswordField", &TVeroLookupSecurity::GetPasswordField, &TVeroLookupSecurity::SetPasswordField);
}

// The view is referenced, not owned. The old view's notification is dropped before the new one is
// requested, so only the current view reports its destruction here.
void TVeroLookupSecurity::SetDataView(TVeroBaseDataView* value) {
    if (value == FDataView) return;
    if (FDataView != nullptr) FDataView->RemoveFreeNotification(this);
    FDataView = value;
    if (FDataView != nullptr) FDataView->FreeNotification(this);
}

// Clears the pointer when the view is destroyed, after which IsValidUser returns false instead of
// using a dangling view.
void TVeroLookupSecurity::Notification(TComponent* component, TOperation operation) {
    TVeroBaseSecurity::Notification(component, operation);
    if (operation == opRemove && component == FDataView) FDataView = nullptr;
}

bool TVeroLookupSecurity::IsValidUser(const AnsiString& user, const AnsiString& password) {
    if (password.empty() || user.empty() || FUserField.empty() || FPasswordField.empty() || FDataView == nullptr)
        return false;
    // A user not found reads as the empty password, which never matches.
    const AnsiString stored = VeroLookup(FDataView, user, nullptr, FPasswordField, FUserField, AnsiString(), this);
    return stored == password;
}

// The static's initializer runs on the first call only; later calls do nothing.
void RegisterVeroSecurityClasses() {
    static const bool done = [] {
        RegisterVeroClasses("VrSecurity", {TVeroSimpleSecurity::StaticClass(), TVeroLookupSecurity::StaticClass()});
        return true;
    }();
    (void)done;
}

// Registers no classes itself: it hands over the procedure, and the classes follow when that
// procedure is run.
void InitVeroSecurity() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroSecurityClasses);
        return true;
    }();
    (void)done;
}
