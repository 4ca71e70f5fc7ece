// The database, session and table components written to a form stream and read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace {

// The property lists of the form's components, in their order.
void WriteForm(TComponent& form, TMemoryStream& stream) {
    // Each list is appended where the last one ended, and the component's own name is not part of
    // it. Only the order of the components ties a list to its reader.
    TWriter writer(stream);
    for (int i = 0; i < form.GetComponentCount(); ++i) form.GetComponent(i)->WriteState(writer);
}

// Reads WriteForm's stream into a form made with the same components in the same order, as a form reader does:
// each component is loading while it is read, the references are linked, then every component is told it is loaded.
void ReadForm(TComponent& form, TMemoryStream& stream) {
    // Writing left the position at the end, so a reader started there would find nothing.
    stream.SetPosition(0);
    TReader reader(stream);
    for (int i = 0; i < form.GetComponentCount(); ++i) {
        form.GetComponent(i)->SetLoading(true);
        form.GetComponent(i)->ReadState(reader);
    }
    // A component that read less than it wrote would leave the next one starting in the middle of
    // a list. Ending exactly at the stream's size shows that the lists were consumed to the last
    // byte.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    // References are matched by component name, so this has to wait until the form's components
    // have been read: a link may point to one that comes later in the stream.
    reader.FixupReferences(&form);
    for (int i = 0; i < form.GetComponentCount(); ++i) form.GetComponent(i)->Loaded();
}

// The names in the component's stored property list.
std::vector<std::string> StoredNames(TComponent& component) {
    TMemoryStream stream;
    TWriter writer(stream);
    component.WriteState(writer);
    stream.SetPosition(0);
    TReader reader(stream);
    std::vector<std::string> names;
    // The list alternates names and values. Skipping each value puts the next ReadStr on a name
    // again, and the names come out in the order they were written.
    while (!reader.EndOfList()) {
        names.push_back(reader.ReadStr());
        reader.SkipValue();
    }
    return names;
}

// Setup and teardown bracket each test, and the test's locals are gone before TearDown runs.
// Components held by a local form are therefore destroyed before OAKMainFinalization.
class OAKTableStreamTest : public ::testing::Test {
protected:
    void SetUp() override { OAKMainInitialization(); }
    void TearDown() override { OAKMainFinalization(); }

    // An in-memory table whose definitions travel with the component.
    static TOAKTable* NewTable(TComponent& form, const char* name, const char* tableName, const char* secondField) {
        // The form owns the table, so the returned pointer is good only while the form lives. The
        // order of creation is also the table's place in the stream.
        auto* table = new TOAKTable(&form);
        table->SetName(name);
        table->SetDatabaseName("MEMORY");
        table->SetTableName(tableName);
        // Without this the two definition lists below would not be written, as the table named
        // Plain shows in the test that follows.
        table->SetStoreDefs(true);
        table->GetFieldDefs()->Add("Area", ftString, 10);
        table->GetFieldDefs()->Add(secondField, ftString, 40, true);
        table->GetIndexDefs()->Add("ByArea", "Area", TIndexOptions());
        return table;
    }
};

}  // namespace

TEST_F(OAKTableStreamTest, DefinitionsOptionsAndTheMasterLinkSurviveAFormStream) {
    TMemoryStream stream;
    {
        // The inner block destroys the first form before the second is built, so whatever the
        // second form shows can only have come through the stream.
        TComponent form(nullptr);
        TOAKTable* areas = NewTable(form, "Areas", "StreamAreas", "Title");
        auto* source = new TDataSource(&form);
        source->SetName("AreaSource");
        source->SetDataSet(areas);
        TOAKTable* items = NewTable(form, "Items", "StreamItems", "Item");
        items->SetIndexFieldNames("Area");
        items->SetMasterFields("Area");
        items->SetMasterSource(source);
        items->SetFilterOptions(TFilterOptions{foCaseInsensitive});
        // Only these two options are touched. The checks on AddDropTable and BlobSettings after
        // reading therefore cover values that were left as constructed.
        items->GetExportToSqlOptions()->SetStructure(false);
        items->GetExportToSqlOptions()->SetData(true);
        // Definitions without StoreDefs stay out of the stream.
        auto* plain = new TOAKTable(&form);
        plain->SetName("Plain");
        plain->GetFieldDefs()->Add("Area", ftString, 10);
        plain->SetStoreDefs(false);
        WriteForm(form, stream);
    }

    TComponent form(nullptr);
    // The name is set by hand because the stream does not carry it. Without it FixupReferences
    // could not find the component that AreaSource refers to.
    auto* areas = new TOAKTable(&form);
    areas->SetName("Areas");
    auto* source = new TDataSource(&form);
    source->SetName("AreaSource");
    auto* items = new TOAKTable(&form);
    items->SetName("Items");
    auto* plain = new TOAKTable(&form);
    plain->SetName("Plain");
    ReadForm(form, stream);

    // The chain is linked again among the new objects: Items points to AreaSource, which points to
    // Areas.
    EXPECT_EQ(source->GetDataSet(), areas);
    EXPECT_EQ(items->GetMasterSource(), source);
    EXPECT_EQ(items->GetMasterFields(), "Area");
    EXPECT_EQ(items->GetIndexFieldNames(), "Area");
    EXPECT_TRUE(items->GetStoreDefs());
    ASSERT_EQ(items->GetFieldDefs()->GetCount(), 2);
    TFieldDef* item = items->GetFieldDefs()->GetItem(1);
    EXPECT_EQ(item->GetName(), "Item");
    EXPECT_EQ(item->GetDataType(), ftString);
    EXPECT_EQ(item->GetSize(), 40);
    EXPECT_TRUE(item->GetRequired());
    ASSERT_EQ(items->GetIndexDefs()->GetCount(), 1);
    EXPECT_EQ(items->GetIndexDefs()->GetItem(0)->GetName(), "ByArea");
    EXPECT_EQ(items->GetIndexDefs()->GetItem(0)->GetFields(), "Area");
    EXPECT_EQ(items->GetFilterOptions(), TFilterOptions{foCaseInsensitive});
    TOAKExportToSqlOptions* options = items->GetExportToSqlOptions();
    EXPECT_FALSE(options->GetStructure());
    EXPECT_TRUE(options->GetAddDropTable());
    EXPECT_TRUE(options->GetData());
    EXPECT_FALSE(options->GetBlobSettings());
    // Plain had one field definition when it was written and reads back none.
    EXPECT_EQ(plain->GetFieldDefs()->GetCount(), 0);

    // The tables are made from the stored definitions, and the detail follows its master.
    areas->CreateTable();
    items->CreateTable();
    areas->Open();
    areas->AppendRecord({Variant("CL"), Variant("Communication")});
    areas->AppendRecord({Variant("PD"), Variant("Physical")});
    items->Open();
    // Areas still stands on PD, the row appended last. Both items take PD through the master link,
    // although only Item is set here.
    for (const char* name : {"Sand tray", "Balls"}) {
        items->Append();
        items->FieldByName("Item")->SetAsString(name);
        items->Post();
    }
    // Back on CL, the new row takes that key and is the only one in view, hence a count of 1.
    // Returning to PD below brings the other two back, hence 2.
    areas->First();
    items->Append();
    items->FieldByName("Item")->SetAsString("Puppets");
    items->Post();
    EXPECT_EQ(items->GetRecordCount(), 1);
    EXPECT_EQ(items->FieldByName("Area")->GetAsString(), "CL");
    areas->Last();
    EXPECT_EQ(items->GetRecordCount(), 2);
    // The detail is closed before its master, and both before their tables are deleted. The tables
    // belong to the in-memory database and would not go away with the components.
    items->Close();
    areas->Close();
    items->DeleteTable();
    areas->DeleteTable();
}

TEST_F(OAKTableStreamTest, OnlyValuesThatDifferFromTheirDefaultsAreStored) {
    using TNames = std::vector<std::string>;
    TComponent form(nullptr);
    // Make builds a component owned by the form. Expected is compared as a vector, so the order of
    // the names counts as well as their presence.
    struct TCase {
        const char* What;
        std::function<TComponent*()> Make;
        TNames Expected;
    };
    const TCase cases[] = {
        // Exclusive has no default and is always stored; Exists and the dataset's CurrentVersion are read-only.
        {"fresh table", [&] { return new TOAKTable(&form); }, {"Exclusive"}},
        {"StoreDefs without definitions",
         [&] {
             auto* t = new TOAKTable(&form);
             t->SetStoreDefs(true);
             // A property of a nested object is stored under a dotted name. StoreDefs itself is
             // stored here, but empty definition lists add no names.
             t->GetExportToSqlOptions()->SetFieldNamesInInserts(true);
             return t;
         },
         {"StoreDefs", "Exclusive", "ExportToSqlOptions.FieldNamesInInserts"}},
        {"fresh database",
         [&] { return new TOAKDatabase(&form); },
         {"CurrentVersion", "Exclusive", "MultiUser", "SessionName"}},
        {"database with settings",
         [&] {
             // The three changed settings join the four names of a fresh database at their own
             // places in the writing order, not in the order they are set here.
             auto* d = new TOAKDatabase(&form);
             d->SetKeepConnection(false);
             d->SetMaxConnections(20);
             d->SetDisableTempFiles(true);
             return d;
         },
         {"CurrentVersion", "Exclusive", "KeepConnection", "MaxConnections", "MultiUser", "SessionName",
          "DisableTempFiles"}},
        {"named session",
         [&] {
             auto* s = new TOAKSession(&form);
             s->SetSessionName("Planner");
             return s;
         },
         {"SessionName"}},
        {"session that names itself",
         [&] {
             auto* s = new TOAKSession(&form);
             // Neither the component's name nor a session name appears in the list: with
             // AutoSessionName on, SessionName is left out, unlike in the case before.
             s->SetName("Session1");
             s->SetAutoSessionName(true);
             return s;
         },
         {"AutoSessionName"}},
    };
    for (const TCase& c : cases) {
        // The pointer deletes a component that the form also owns. This relies on a destroyed
        // component leaving its owner's list, so the form does not delete it again.
        std::unique_ptr<TComponent> component(c.Make());
        EXPECT_EQ(StoredNames(*component), c.Expected) << c.What;
    }
}

TEST_F(OAKTableStreamTest, ExportOptionsAssignFromTheirOwnClassOnly) {
    TOAKExportToSqlOptions source, target;
    source.SetStructure(false);
    // AddDropTable and BlobSettings get the opposite of what an untouched object holds, so an
    // Assign that skipped either would fail the checks below.
    source.SetAddDropTable(false);
    source.SetBlobSettings(true);
    source.SetData(true);
    source.SetFieldNamesInInserts(true);
    target.Assign(&source);
    EXPECT_FALSE(target.GetStructure());
    EXPECT_FALSE(target.GetAddDropTable());
    EXPECT_TRUE(target.GetBlobSettings());
    EXPECT_TRUE(target.GetData());
    EXPECT_TRUE(target.GetFieldNamesInInserts());

    TPersistent other;
    // TPersistent is only the common base and has no export options to copy, so Assign must refuse
    // it instead of leaving the target quietly unchanged.
    EXPECT_THROW(target.Assign(&other), EConvertError);
}
