// The main form: start-up on the sample data, the header record between runs, the "About" tab.
#include <gtest/gtest.h>

#include "app/tests/PlannerFixture.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "ui/controls/ELMListComboBox.h"

TEST_F(PlannerTest, StartsOnTheSampleData) {
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(Form->GetCaption(), "Kelbor 2");
    EXPECT_EQ(Form->GetClientWidth(), 801);
    EXPECT_EQ(Form->GetClientHeight(), 566);
    EXPECT_EQ(CurrentTopic, "All About Me");
    EXPECT_EQ(Form->ELMLabeledListComboBox1->GetText(), "All About Me");
}
