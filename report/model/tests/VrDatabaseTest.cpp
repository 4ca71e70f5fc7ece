/*
 * Checks the two login controllers, then database links and the driver view against a driver held
 * in memory. A view asks its database for a link, and the link calls the driver's entry points,
 * plain functions that fill the record passed to them and reach their state through g_driver.
 * Connects, queries and closes are logged, so tests can compare the exact order of calls. The
 * fixture must set g_driver and the loaded drivers before the links are built, and undo this after
 * the database is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "report/model/VrDataLink.h"
#include "report/model/VrDatabase.h"
#include "report/model/VrDriverDataView.h"
#include "report/model/VrProj.h"
#include "report/model/VrSecurity.h"
#include "testing/report/VrTestDataView.h"

namespace {
// Returns the message of the error thrown, or "(none)", so that a missing error shows up as an
// ordinary text mismatch.
template <class F>
std::string ErrorOf(F&& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(Security, SimpleAndLookupControllersCheckUsersAndPasswords) {
    TVeroProjectManager project(nullptr);
    auto* simple = new TVeroSimpleSecurity(&project);
    TStringList users;
    users.Add("ann=Secret");
    users.Add("bob=");
    simple->SetUserList(&users);
    // Emptying the caller's list shows that the controller keeps its own copy, since "ann" must
    // still be accepted below.
    users.Clear();
    RegisterVrTestDataView();
    TVrTestTable& table = VrTestTable("Users");
    // This test has no fixture to clear the shared table store, so it starts from a fresh table
    // and clears the store at its end.
    table = TVrTestTable();
    table.Columns = VrTestColumns({{"Name", dtString}, {"Pass", dtString}});
    table.Rows = {{"ann", "Secret"}, {"cy", "x"}};
    auto* view = new TVrTestDataView(&project);
    view->SetName("Users");
    view->SetParent(&project);
    view->SetSource("Users");
    view->CreateFields();
    auto* lookup = new TVeroLookupSecurity(&project);
    lookup->SetDataView(view);
    lookup->SetUserField("Name");
    lookup->SetPasswordField("Pass");

    struct Case {
        const char* user;
        const char* password;
        // Expected answers of the simple controller without and with case mattering, then of the
        // lookup. "ann/SECRET" separates them: the lookup compares case. A blank password is
        // refused even for "bob", whose stored one is blank.
        bool simple, simpleCase, lookup;
    };
    const Case cases[] = {
        {"ann", "Secret", true, true, true}, {"ann", "SECRET", true, false, false},  {"bob", "", false, false, false},
        {"ann", "", false, false, false},    {"dan", "Secret", false, false, false}, {"", "x", false, false, false},
        {"cy", "x", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        simple->SetCaseMatters(false);
        EXPECT_EQ(simple->IsValidUser(c.user, c.password), c.simple);
        simple->SetCaseMatters(true);
        EXPECT_EQ(simple->IsValidUser(c.user, c.password), c.simpleCase);
        EXPECT_EQ(lookup->IsValidUser(c.user, c.password), c.lookup);
    }
    // Without a password field there is nothing to compare with, so the answer must be no.
    lookup->SetPasswordField("");
    EXPECT_FALSE(lookup->IsValidUser("ann", "Secret"));
    // The lookup still refers to this view when it is deleted. Setting the password field again
    // leaves the lost view as the one reason for refusal.
    delete view;
    lookup->SetPasswordField("Pass");
    EXPECT_FALSE(lookup->IsValidUser("ann", "Secret"));
    VrClearTestTables();
}

// A driver kept in memory: one link named "Fake" serving one table; it logs what it is asked.
struct TFakeDriver {
    std::vector<TVeroDataFieldInfo> Columns;
    std::vector<std::vector<uint8_t>> Rows;
    std::vector<std::string> Log;
    bool Installed = true;
    bool FailOpen = false;
    // Counts connections and doubles as the handle, so "close 2" in the log means the second
    // connection opened.
    int Connections = 0;
    size_t Position = 0;
    // Kept here because the open call returns a pointer into it, which must outlive that call.
    std::vector<TDLColumnRec> ColumnRecs;
};
// The entry points receive just a record and no context, so this is their way to the driver of the
// running test.
TFakeDriver* g_driver = nullptr;

void FakeInfo(void* r) {
    auto* rec = static_cast<TDLInfoRec*>(r);
    rec->Installed = g_driver->Installed ? 1 : 0;
    rec->Version1 = 1;
    rec->Version2 = 2;
    rec->Name = "Fake";
    rec->Display = "Fake Link";
}
void FakeError(void* r) { static_cast<TDLErrorRec*>(r)->Text = "fake failure"; }
void FakeConnOpen(void* r) {
    auto* rec = static_cast<TDLConnectionOpenRec*>(r);
    g_driver->Log.push_back(std::string("connect ") + rec->DataSource + " " + rec->UserName);
    rec->Connection = ++g_driver->Connections;
}
void FakeConnClose(void* r) {
    g_driver->Log.push_back("close " + std::to_string(static_cast<TDLHandleRec*>(r)->Handle));
}
void FakeRsOpen(void* r) {
    auto* rec = static_cast<TDLResultSetOpenRec*>(r);
    g_driver->Log.push_back(std::string("query ") + rec->SQL);
    // A non-zero Result signals failure; the message then comes from FakeError. The query is
    // logged before this, so failed attempts appear too.
    if (g_driver->FailOpen) {
        rec->Result = 1;
        return;
    }
    // The records point at the names inside Columns, so Columns must not change while a result is
    // open.
    g_driver->ColumnRecs.clear();
    for (const TVeroDataFieldInfo& c : g_driver->Columns)
        g_driver->ColumnRecs.push_back({c.FieldName.c_str(), uint8_t(c.DataType), c.Width, nullptr, nullptr});
    rec->ResultSet = 7;
    rec->ColumnCount = int32_t(g_driver->ColumnRecs.size());
    rec->Columns = g_driver->ColumnRecs.data();
}
void FakeFirst(void*) { g_driver->Position = 0; }
void FakeNext(void*) { ++g_driver->Position; }
// The end is reached once Position equals the row count. FakeGetRow indexes without a check, so
// Eof has to be asked before a row is fetched.
void FakeEof(void* r) { static_cast<TDLEofRec*>(r)->Eof = g_driver->Position >= g_driver->Rows.size(); }
void FakeGetRow(void* r) {
    auto* rec = static_cast<TDLGetRowRec*>(r);
    const std::vector<uint8_t>& row = g_driver->Rows[g_driver->Position];
    // Lends the driver's own bytes without copying; they stay valid as long as Rows is unchanged.
    rec->Row = row.data();
    rec->RowSize = int32_t(row.size());
}
void FakeRsClose(void*) { g_driver->Log.push_back("close result"); }

struct DriverLinks : ::testing::Test {
    TFakeDriver driver;
    TVeroProjectManager project{nullptr};
    TVeroDatabase* database = nullptr;

    void SetUp() override {
        g_driver = &driver;
        driver.Columns = VrTestColumns({{"CustNo", dtInteger}, {"Name", dtString}});
        driver.Rows = {VrTestRow(driver.Columns, {"1", "Ann"}), VrTestRow(driver.Columns, {"2", "Bob"})};
        TVeroDriverEntryPoints entry;
        entry.Information = &FakeInfo;
        entry.ErrorText = &FakeError;
        entry.DataConnectionOpen = &FakeConnOpen;
        entry.ConnectionClose = &FakeConnClose;
        entry.DataResultSetOpen = &FakeRsOpen;
        entry.DataResultSetFirst = &FakeFirst;
        entry.DataResultSetNext = &FakeNext;
        entry.DataResultSetEOF = &FakeEof;
        entry.DataResultSetGetRow = &FakeGetRow;
        entry.DataResultSetClose = &FakeRsClose;
        // The same driver is entered twice on purpose: its link must still be listed once, which
        // the first test checks.
        VeroLoadedDrivers() = {entry, entry};
        VeroBuildDataLinks();
        database = new TVeroDatabase(&project);
        database->SetName("Db");
        database->SetLinkType("Fake");
        database->GetAuthRun()->Datasource = "orders.db";
        database->GetAuthRun()->Username = "ann";
    }
    void TearDown() override {
        // The database goes first, while the entry points and g_driver still work, because closing
        // a link it holds ends in FakeConnClose.
        delete database;
        VeroLoadedDrivers().clear();
        VeroFreeDataLinks();
        g_driver = nullptr;
    }
};

TEST_F(DriverLinks, LinksArePerThreadAndPooledUpToTheirLimit) {
    EXPECT_EQ(VeroDataLinks().size(), 1u);
    EXPECT_TRUE(database->IsGlobal());
    TDataConnection* link = database->GetLink();
    // A second request on the same thread returns the same link and adds a use, so two releases
    // are needed before it closes.
    EXPECT_EQ(database->GetLink(), link);
    TDataConnection* other = nullptr;
    // Another thread gets a connection of its own. The join comes before the log is read, and with
    // no pool set the release closes that link at once.
    std::thread([&] {
        other = database->GetLink();
        database->ReleaseLink(other);
    }).join();
    EXPECT_NE(other, link);
    EXPECT_EQ(driver.Log, (std::vector<std::string>{"connect orders.db ann", "connect orders.db ann", "close 2"}));
    database->ReleaseLink(link);
    EXPECT_EQ(driver.Log.size(), 3u);
    database->ReleaseLink(link);
    EXPECT_EQ(driver.Log.back(), "close 1");

    // With room for one, a released link stays open and is handed out again: the third connection
    // is reused and no fourth is made.
    database->SetLinkPoolSize(1);
    link = database->GetLink();
    database->ReleaseLink(link);
    EXPECT_EQ(database->PooledLinks(), 1);
    EXPECT_EQ(database->GetLink(), link);
    EXPECT_EQ(driver.Connections, 3);
    database->ReleaseLink(link);
}

TEST_F(DriverLinks, LinkErrorsNameTheirCause) {
    // Link types match by exact case, so "fake" does not find "Fake".
    database->SetLinkType("fake");
    EXPECT_EQ(ErrorOf([&] { database->GetLink(); }), "Unknown DATA link type. (fake)");
    database->SetLinkType("Fake");
    driver.Installed = false;
    // Whether a driver is installed is asked when the links are built, so the change needs a
    // rebuild to show.
    VeroBuildDataLinks();
    EXPECT_EQ(ErrorOf([&] { database->GetLink(); }), "Fake Link is not installed.");
    VeroLoadedDrivers().clear();
    VeroBuildDataLinks();
    EXPECT_EQ(ErrorOf([&] { database->GetLink(); }),
              "No DataLink drivers have been loaded.  Use the DataLinkFake.VRD driver file for the Vero server/IDE or "
              "include the unit VrDLFake for applications.");
}

TEST_F(DriverLinks, TheDriverViewSubstitutesParametersAndReadsRows) {
    RegisterVrTestDataView();
    TVrTestTable& table = VrTestTable("Orders");
    table = TVrTestTable();
    table.Columns = VrTestColumns({{"CustNo", dtInteger}});
    table.Rows = {{"42"}};
    auto* orders = new TVrTestDataView(&project);
    orders->SetName("Orders");
    orders->SetParent(&project);
    orders->SetSource("Orders");
    orders->CreateFields();
    orders->First();

    auto* view = new TVeroDriverDataView(&project);
    view->SetName("Cust");
    view->SetParent(&project);
    view->SetDatabase(database);
    // Names match in any case but as a whole, so :CustNo is not taken for :Cust followed by "No"
    // and stays as written. The blanks around "Cust" in the list are trimmed. "Bare" maps to a
    // field without a view name, which yields "(invalid)".
    view->SetQuery("select * from c where no = :Cust or no = :cust or x = :CustNo or y = :Bare:Cust");
    TStringList params;
    params.Add(" Cust =Orders.CustNo");
    params.Add("Bare=CustNo");
    view->SetQueryParams(&params);
    EXPECT_EQ(view->SubstitutedQuery(), "select * from c where no = 42 or no = 42 or x = :CustNo or y = (invalid)42");

    std::vector<TVeroDataFieldInfo> fields;
    // Reading the column list needs a connection, but the view must not stay open afterwards.
    view->GetFields(fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].FieldName, "Name");
    EXPECT_FALSE(view->Opened());

    // Just one of the two columns gets a field; a column without one does not stop the view from
    // opening.
    auto* name = static_cast<TVeroDataField*>(VeroFieldClassOf(dtString)->Create(view));
    name->SetFieldName("Name");
    name->SetParent(view);
    view->First();
    EXPECT_EQ(view->FieldByName("Name")->AsString(), "Ann");
    view->Next();
    EXPECT_EQ(view->FieldByName("Name")->AsString(), "Bob");
    view->Next();
    EXPECT_TRUE(view->Eof());

    // A filter runs the query again.
    driver.Log.clear();
    TStringList filter;
    filter.Add("");
    view->SetFilter(filter);
    // The old result and link are closed before the new connect. The handle is 2 because GetFields
    // used up the first connection.
    EXPECT_EQ(driver.Log, (std::vector<std::string>{"close result", "close 2", "connect orders.db ann",
                                                    "query select * from c where no = 42 or no = 42 or x = :CustNo or "
                                                    "y = (invalid)42"}));
    EXPECT_EQ(ErrorOf([&] { view->SetRemoteSort(filter); }), "SetRemoteSort not supported.");
    view->Deactivate();

    auto* wrong = static_cast<TVeroDataField*>(VeroFieldClassOf(dtFloat)->Create(view));
    wrong->SetFieldName("CustNo");
    wrong->SetParent(view);
    EXPECT_EQ(ErrorOf([&] { view->Activate(); }),
              "Field Cust:CustNo.  Datatype expected: dtFloat  Datatype found: dtInteger");
    // A failed activation must leave the view closed, so that the next attempt starts from the
    // beginning.
    EXPECT_FALSE(view->Opened());
    // Removes the mismatched field so that the errors below have one cause each.
    delete wrong;
    driver.FailOpen = true;
    EXPECT_EQ(ErrorOf([&] { view->Activate(); }), "fake failure");
    EXPECT_FALSE(view->Opened());
    view->SetDatabase(nullptr);
    EXPECT_EQ(ErrorOf([&] { view->Activate(); }), "Database is nil.");
    EXPECT_EQ(database->PooledLinks(), 0);
    VrClearTestTables();
}
}  // namespace
