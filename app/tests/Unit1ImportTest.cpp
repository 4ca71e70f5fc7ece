// The main form's start-up imports the "Loaded" topic files and tells of each file it could not import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "platform/gui/Forms.h"
#include "ui/controls/ELMListComboBox.h"

namespace fs = std::filesystem;

namespace {

bool Lists(TStrings& items, const char* topic) { return items.IndexOf(topic) >= 0; }

// Answers the form's message box with OK, keeping its text.
std::function<void()> AcceptMessage(std::vector<std::string>& told) {
    return [&told] {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || !box->GetFormState().Contains(fsModal)) return;
        if (auto* label = dynamic_cast<TControl*>(box->FindComponent("MessageLabel")))
            told.push_back(label->GetCaption());
        box->SetModalResult(mrOk);
    };
}

}  // namespace

TEST_F(PlannerTest, StartUpImportsTheLoadedTopicsAndTellsOfAFileItCannot) {
    std::ofstream(DataFolder + "/Loaded/Broken.OAK") << "not a database\n";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "first start" : "second start");
        std::vector<std::string> told;
        WithSteps([&] { StartForm(); }, {AcceptMessage(told)});
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        ASSERT_EQ(told.size(), 1u) << "only the damaged file is told of, at every start";
        EXPECT_NE(told[0].find("\"Broken.OAK\""), std::string::npos) << told[0];
        EXPECT_TRUE(Lists(*Form->ELMLabeledListComboBox1->GetItems(), "Under the Sea"));
        EXPECT_FALSE(Lists(*Form->ELMLabeledListComboBox1->GetItems(), "Broken"));
        // Start-up went on to open the stored topic on the main database.
        EXPECT_EQ(Form->OAKDatabase1->GetDatabaseName(), "data.oak");
        EXPECT_EQ(Form->OAKTable1->GetTableName(), "All About Me");
        EXPECT_TRUE(Form->OAKTable1->GetActive());
        CloseForm();
    }
}
