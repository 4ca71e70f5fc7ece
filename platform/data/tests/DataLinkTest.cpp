/*
 * Checks which events a data link hears from a dataset through a data source, and in what order.
 * The fixture fills a table of five rows, closes it and connects table, source and recording link,
 * so a test starts with an inactive link and an empty log. A step on the table is then followed by
 * a read of the log that also empties it, so an expectation covers just what happened since the
 * previous read. Later tests turn to the source's own callbacks, a link bound to one field,
 * objects that go away while connected, and links attached or detached in the middle of a
 * notification.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/data/tests/DataFixture.h"

namespace {

class DataLinkTest : public ::testing::Test {
protected:
    TMemDataSet Table{nullptr};
    TDataSource Source{nullptr};
    TRecordingLink Link;
    // FillRows leaves the table open. It is closed before the link is attached, so nothing from
    // the filling reaches the log and the first Open is heard as a plain "active".
    void SetUp() override {
        FillRows(Table, 5);
        Table.Close();
        Source.SetDataSet(&Table);
        Link.SetDataSource(&Source);
    }
    void TearDown() override { Link.SetDataSource(nullptr); }
    // Reading empties the log, so a bare call with the result ignored is how a test discards
    // events it does not want to compare.
    std::string Take() {
        std::string s = Link.Joined();
        Link.Log.clear();
        return s;
    }
};

TEST_F(DataLinkTest, LinkHearsEachStepInOrder) {
    EXPECT_FALSE(Link.GetActive());
    Table.Open();
    EXPECT_EQ(Take(), "active");
    EXPECT_TRUE(Link.GetActive());
    EXPECT_EQ(Link.GetDataSet(), &Table);
    // "check" comes before the move, which gives a pending edit the chance to be settled while its
    // record is still current. The number is the signed distance: 1 from row 1 to row 2, -1 on the
    // way back.
    Table.Next();
    EXPECT_EQ(Take(), "check,scrolled 1");
    Table.Prior();
    EXPECT_EQ(Take(), "check,scrolled -1");
    // A jump to the end is told as a general change with no distance, so a link has to reread its
    // rows instead of shifting them.
    Table.Last();
    EXPECT_EQ(Take(), "check,changed");

    Table.Edit();
    EXPECT_EQ(Take(), "check,editing,record");
    EXPECT_TRUE(Link.GetEditing());
    Table.FieldByName("Name")->SetAsString("x");
    EXPECT_EQ(Take(), "record Name");
    // "update" has to come first: it is the moment for a control to write its text into the field,
    // while the dataset still accepts writes.
    Table.Post();
    EXPECT_EQ(Take(), "update,check,not editing,changed");

    Table.Edit();
    Table.FieldByName("Name")->SetAsString("y");
    Take();
    // Cancel asks for no "update", since the edit is being thrown away. The name falls back to the
    // "x" posted above.
    Table.Cancel();
    EXPECT_EQ(Take(), "check,not editing,changed");
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "x");

    Table.Insert();
    EXPECT_EQ(Take(), "check,editing,changed");
    Table.Cancel();
    Take();

    // Closing in the middle of an edit drops the edit.
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("dropped");
    Take();
    // Close sends neither "check" nor "update", so the edit is not posted on the way out.
    // Reopening and going to the last row, where "x" was stored, proves it.
    Table.Close();
    EXPECT_EQ(Take(), "inactive,not editing");
    EXPECT_FALSE(Link.GetActive());
    Table.Open();
    Table.Last();
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "x");
}

TEST_F(DataLinkTest, DisabledControlsHearOneChangeAtTheEnd) {
    Table.Open();
    Take();
    // The calls nest: two disables need two enables. After the first enable the log is still
    // empty, and the second one sums up two moves, an edit and a post in a single "changed".
    Table.DisableControls();
    Table.DisableControls();
    Table.Next();
    Table.Next();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("z");
    Table.Post();
    Table.EnableControls();
    EXPECT_EQ(Take(), "");
    Table.EnableControls();
    EXPECT_EQ(Take(), "changed");
    // Closing and opening again while disabled tells the new state and a layout change.
    Table.DisableControls();
    Table.Close();
    Table.Open();
    Table.EnableControls();
    EXPECT_EQ(Take(), "layout");
}

TEST_F(DataLinkTest, SourceStateEventsAndAutoEdit) {
    std::vector<std::string> log;
    // The state is logged as its number: 2 goes with dsEdit, checked below, and 1 with an open
    // dataset that is not being edited.
    Source.SetOnStateChange([&](TObject*) { log.push_back("state " + std::to_string(Source.GetState())); });
    Source.SetOnDataChange([&](TObject*, TField* f) { log.push_back(f ? "data " + f->GetFieldName() : "data"); });
    Source.SetOnUpdateData([&](TObject*) { log.push_back("update"); });
    Table.Open();
    EXPECT_EQ(log, (std::vector<std::string>{"state 1", "data"}));
    log.clear();
    EXPECT_TRUE(Link.Edit());  // AutoEdit puts the dataset into edit mode
    EXPECT_EQ(Table.GetState(), dsEdit);
    Table.FieldByName("ID")->SetAsInteger(50);
    Table.Post();
    EXPECT_EQ(log, (std::vector<std::string>{"state 2", "data", "data ID", "update", "state 1", "data"}));
    // With AutoEdit off, the link's Edit does not start an edit and answers false. The table can
    // still be put into edit mode directly, as happens below, but a read-only link reports that it
    // is not editing even then.
    Source.SetAutoEdit(false);
    EXPECT_FALSE(Link.Edit());
    Link.SetReadOnly(true);
    Table.Edit();
    EXPECT_FALSE(Link.GetEditing());
    Table.Cancel();
    // A disabled source looks inactive to its links.
    Source.SetEnabled(false);
    EXPECT_FALSE(Link.GetActive());
    Source.SetEnabled(true);
    EXPECT_TRUE(Link.GetActive());
}

TEST_F(DataLinkTest, FieldDataLinkTracksItsField) {
    TFieldDataLink fieldLink;
    std::vector<std::string> log;
    AnsiString shown;
    AnsiString typed;
    // The handler must allow for a missing field, because the link has none while the table is
    // closed.
    fieldLink.SetOnDataChange([&](TObject*) {
        shown = fieldLink.GetField() ? fieldLink.GetField()->GetAsString() : "";
        log.push_back("data");
    });
    fieldLink.SetOnEditingChange([&](TObject*) { log.push_back(fieldLink.GetEditing() ? "editing" : "browsing"); });
    fieldLink.SetOnUpdateData([&](TObject*) { fieldLink.GetField()->SetAsString(typed); });
    fieldLink.SetFieldName("Name");
    fieldLink.SetDataSource(&Source);
    // The field name is set, but it resolves to a field object only once the table is open.
    // Closing takes the field away again.
    EXPECT_EQ(fieldLink.GetField(), nullptr);
    Table.Open();
    ASSERT_EQ(fieldLink.GetField(), Table.FieldByName("Name"));
    EXPECT_EQ(shown, "Row 1");
    Table.Next();
    EXPECT_EQ(shown, "Row 2");
    Table.FieldByName("ID");  // other fields' changes do not concern it
    log.clear();
    EXPECT_TRUE(fieldLink.Edit());
    typed = "Typed";
    // Tells the link that the control holds text not yet in the field. Post then asks for it, and
    // the update handler copies "Typed" into the record before it is stored.
    fieldLink.Modified();
    Table.Post();  // the control's pending text is written before posting
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "Typed");
    EXPECT_EQ(shown, "Typed");
    EXPECT_EQ(log.front(), "editing");
    Table.Close();
    EXPECT_EQ(fieldLink.GetField(), nullptr);
    // The link was declared before the strings its handlers capture and so is destroyed after
    // them. Detaching it here keeps later events from reaching those handlers.
    fieldLink.SetDataSource(nullptr);
}

TEST_F(DataLinkTest, LinksAndSourcesOutliveEachOther) {
    Table.Open();
    {
        TRecordingLink temporary;
        temporary.SetBufferCount(4);
        temporary.SetDataSource(&Source);
        EXPECT_EQ(temporary.GetRecordCount(), 4);
    }
    Table.Next();  // the freed link is no longer told
    // Created without an owner and deleted by hand, because the test needs the dataset to die
    // while a source and a link still refer to it.
    auto* owned = new TMemDataSet(nullptr);
    owned->DefineField("ID", ftInteger);
    owned->Open();
    TDataSource other(nullptr);
    other.SetDataSet(owned);
    TRecordingLink second;
    second.SetDataSource(&other);
    EXPECT_TRUE(second.GetActive());
    delete owned;
    EXPECT_EQ(other.GetDataSet(), nullptr);
    EXPECT_FALSE(second.GetActive());
    second.SetDataSource(nullptr);
}

// A link that runs an action when it hears a scroll.
class TScrollActionLink : public TRecordingLink {
public:
    std::function<void()> OnScrolled;

protected:
    void DataSetScrolled(int distance) override {
        // The scroll is logged before the action runs, so the link counts as having heard it even
        // if the action changes the list of links.
        TRecordingLink::DataSetScrolled(distance);
        if (OnScrolled) OnScrolled();
    }
};

int ScrollsHeard(const TRecordingLink& link) {
    int n = 0;
    // rfind from position 0 matches only at the start of an entry, so "scrolled 1" adds one and
    // "check" adds nothing.
    for (const std::string& e : link.Log) n += e.rfind("scrolled", 0) == 0;
    return n;
}

TEST_F(DataLinkTest, ALinkRemovedOrAddedWhileTheLinksAreToldHearsNothingOfThatEvent) {
    // Lists short enough to be copied on the stack and longer ones.
    for (int count : {2, 8, 9, 12}) {
        Table.Open();
        std::vector<std::unique_ptr<TScrollActionLink>> links;
        for (int i = 0; i < count; ++i) {
            links.push_back(std::make_unique<TScrollActionLink>());
            links.back()->SetDataSource(&Source);
        }
        TRecordingLink late;
        // The first of these links changes the list while the scroll is still being handed round:
        // it detaches the last link, which has not been reached yet, and attaches a new one.
        // Neither may hear this scroll, while the links between them must hear it exactly once.
        links.front()->OnScrolled = [&] {
            links.back()->SetDataSource(nullptr);
            late.SetDataSource(&Source);
        };
        Table.Next();
        for (int i = 0; i + 1 < count; ++i) EXPECT_EQ(ScrollsHeard(*links[static_cast<size_t>(i)]), 1) << count;
        EXPECT_EQ(ScrollsHeard(*links.back()), 0) << count;
        EXPECT_EQ(ScrollsHeard(late), 0) << count;
        late.SetDataSource(nullptr);
        Table.Close();
    }
}

}  // namespace

TEST_F(DataLinkTest, SwitchingBetweenOpenDataSetsReachesTheLinks) {
    TMemDataSet other{nullptr};
    FillRows(other, 3);
    Table.Open();
    Take();
    // Although both tables are open, the link is told "inactive" before "active", so it can let go
    // of the old table's fields before it meets the new ones.
    Source.SetDataSet(&other);
    EXPECT_EQ(Take(), "inactive,active");
    EXPECT_EQ(Link.GetDataSet(), &other);
    // This also parts the fixture's source from `other`, a local that is destroyed first.
    Source.SetDataSet(nullptr);
    EXPECT_EQ(Take(), "inactive");
}
