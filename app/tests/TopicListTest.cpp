// Sending activities to the Topic List and the buttons that follow it.
#include <memory>

#include "app/TopicList.h"
#include "app/tests/TopicListFixture.h"
#include "db/components/OAKTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

std::string CurrentActivity(TDataSet& table) { return table.FieldByName("Activity")->GetAsString(); }

TEST(ActivityFilter, QuotesTheNameWithItsQuotesDoubled) {
    EXPECT_EQ(ActivityFilter("Worm watch"), "Activity = 'Worm watch'");
    EXPECT_EQ(ActivityFilter("Spider's web weaving"), "Activity = 'Spider''s web weaving'");
    // Each quote in the name becomes two, and the literal adds one at either end, so this name
    // begins and ends with three. A quote left single would end the literal early.
    EXPECT_EQ(ActivityFilter("'Boo!'"), "Activity = '''Boo!'''");
}

// Sending twice keeps one plan, updated from the topic; the grid keeps its area filter and its place.
TEST_F(TopicListTest, SendingTwiceKeepsOneUpdatedPlanAndTheTopicsFilterAndPlace) {
    struct TCase {
        const char* Filter;
        const char* Activity;
        const char* Area;
    };
    // Two cases start under an area filter and one under none, so both a set filter and an empty
    // one must survive the send.
    const TCase cases[] = {
        {"Area = 'KUW'", "Worm watch", "KUW"},
        {"Area = 'CD'", "Spider's web weaving", "CD"},
        {"", "The snail's story", "CLL"},
    };
    // The Topic List is not emptied between rounds, so its plans add up for the check after the
    // loop.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Activity);
        OpenTopic("Minibeasts", c.Filter);
        GoToActivity(c.Activity);
        SendToShortTermPlans(*Topic, *TopicList);
        // The topic is changed between the sends because two sends of the same data could not show
        // whether the second one updated the plan or did nothing.
        Topic->Edit();
        Topic->FieldByName("Aspect")->SetAsString("Changed after the first send");
        Topic->Post();
        SendToShortTermPlans(*Topic, *TopicList);

        EXPECT_EQ(Topic->GetFilter(), c.Filter);
        EXPECT_EQ(CurrentActivity(*Topic), c.Activity);
        // Locate also moves the Topic List onto the plan, and the field checks below read that
        // record.
        ASSERT_TRUE(TopicList->Locate("Activity", Variant(AnsiString(c.Activity)), TLocateOptions()));
        EXPECT_EQ(TopicList->FieldByName("Area")->GetAsString(), c.Area);
        EXPECT_EQ(TopicList->FieldByName("Aspect")->GetAsString(), "Changed after the first send");
        EXPECT_FALSE(TopicList->FieldByName("EL1")->GetAsString().empty());
    }
    // Six sends leave three entries, so no second send added a row. The entries are expected by
    // activity name, not in the order sent: "Worm watch" went first and stands last.
    EXPECT_EQ(Plans(),
              (std::vector<std::string>{"Spider's web weaving|CD", "The snail's story|CLL", "Worm watch|KUW"}));
}

TEST_F(TopicListTest, AFailedSendPassesItsErrorOnAndChangesNothing) {
    AddPlan("Worm watch", "KUW");
    // The plan has to be added before this point, while the table still takes writes; read-only is
    // then set with the table closed.
    TopicList->Close();
    TopicList->SetReadOnly(true);
    TopicList->Open();
    OpenTopic("Minibeasts", "Area = 'PSED'");
    GoToActivity("Busy ant team");

    EXPECT_ANY_THROW(SendToShortTermPlans(*Topic, *TopicList));
    EXPECT_EQ(Topic->GetFilter(), "Area = 'PSED'");
    EXPECT_EQ(CurrentActivity(*Topic), "Busy ant team");
    EXPECT_EQ(Plans(), std::vector<std::string>{"Worm watch|KUW"});
}

// The print-all, "Clear Data" and topic-plan buttons follow the Topic List; an empty one also resets the dates.
TEST_F(TopicListTest, ButtonsFollowTheTopicListAndAnEmptyOneSetsTheDatesToNow) {
    // The form owns the controls created with it as owner and frees them, so the test must not
    // delete them.
    TForm form(nullptr);
    TDataSource source(nullptr);
    source.SetDataSet(TopicList);
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetDataSource(&source);
    auto* printAll = new TELMSpeedButton(&form);
    auto* topicPlan = new TELMSpeedButton(&form);
    auto* navigator = new TELMDBNavigator(&form);
    navigator->SetParent(&form);
    ELMDBBtn::TELMSpecialButton* clearData = navigator->GetCustomButtons()->Add();
    auto* start = new TDateTimePicker(&form);
    auto* end = new TDateTimePicker(&form);
    // Both dates differ from each other and from the current time, so a reset, a swap or an
    // untouched picker can be told apart.
    const TDateTime kept[2] = {EncodeDate(2026, 3, 2), EncodeDate(2026, 3, 27)};
    auto setDates = [&] {
        start->SetDateTime(kept[0]);
        end->SetDateTime(kept[1]);
    };
    auto enabled = [&] {
        return std::vector<bool>{printAll->GetEnabled(), clearData->GetEnabled(), topicPlan->GetEnabled()};
    };

    setDates();
    UpdateTopicListButtons(*grid, *printAll, *clearData, *topicPlan, *start, *end);
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));
    // This exact comparison needs a clock that stands still between the update and the check.
    EXPECT_EQ(start->GetDateTime(), Now());
    EXPECT_EQ(end->GetDateTime(), Now());

    AddPlan("Worm watch", "KUW");
    // The first update overwrote both dates, so they are set again to show that a list with a plan
    // leaves them alone.
    setDates();
    UpdateTopicListButtons(*grid, *printAll, *clearData, *topicPlan, *start, *end);
    EXPECT_EQ(enabled(), std::vector<bool>(3, true));
    EXPECT_EQ(start->GetDateTime(), kept[0]);
    EXPECT_EQ(end->GetDateTime(), kept[1]);

    // The only plan goes, and the pickers still hold the kept dates, so the last check sees a real
    // reset.
    TopicList->Delete();
    UpdateTopicListButtons(*grid, *printAll, *clearData, *topicPlan, *start, *end);
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));
    EXPECT_EQ(start->GetDateTime(), Now());
}

}  // namespace
