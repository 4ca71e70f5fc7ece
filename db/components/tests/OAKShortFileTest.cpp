// A database file cut short whose repair was refused and which was written to afterwards: the open keeps telling
// the damage, whatever the writes added to the file, and what they wrote reads back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "testing/db/OAKSQLFixture.h"
#include "db/storage/OAKException.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Strings.h"

namespace {

class ShortFileTest : public SQLTest {
protected:
    std::unique_ptr<TOAKDatabase> Component(const AnsiString& file) {
        auto database = std::make_unique<TOAKDatabase>(nullptr);
        database->SetDatabaseName("data");
        database->SetDatabaseFileName(file);
        return database;
    }

    // The message of a silent open, which refuses the file when it needs repair; empty when it opens.
    std::string SilentOpenError(const AnsiString& file) {
        auto database = Component(file);
        database->SetSilentMode(true);
        try {
            database->Open();
        } catch (const EOAKException& e) {
            EXPECT_EQ(e.GetNativeError(), 10498);
            return e.GetMessage();
        }
        return std::string();
    }

    // A component for the file whose repair question is answered with `repair`, connected when it opens.
    std::unique_ptr<TOAKDatabase> Opened(const AnsiString& file, bool repair) {
        auto database = Component(file);
        database->SetOnNeedRepair([repair](TObject*, bool& answer) { answer = repair; });
        database->Open();
        return database;
    }

    // The database's table names, separated by commas.
    static AnsiString TableNames(TOAKDatabase& database) {
        TStringList names;
        database.GetTableNames(names);
        return names.GetCommaText();
    }

    int RowCount(const char* tableName) {
        auto table = Table("data", tableName);
        table->Open();
        int count = 0;
        for (table->First(); !table->GetEof(); table->Next()) ++count;
        table->Close();
        return count;
    }

    static std::vector<std::string> RowsOf(const std::string& prefix, int from, int count) {
        std::vector<std::string> rows;
        for (int i = from; i < from + count; ++i)
            rows.push_back(prefix + " " + std::to_string(i) + " " + std::string(40, char('a' + i % 26)) + ":A");
        return rows;
    }
};

TEST_F(ShortFileTest, ARefusedRepairIsToldAgainAfterWritesThatGrowTheFile) {
    const AnsiString file = FileOf("data.OAK");
    {
        std::unique_ptr<TOAKDatabase> data(DiskDatabase("data"));
        for (const char* name : {"Early", "Late"}) {
            auto table = TopicTable("data", name);
            AddRows(*table, RowsOf(name, 0, 400));
            table->Close();
        }
    }
    const uintmax_t whole = std::filesystem::file_size(file);
    std::filesystem::resize_file(file, whole / 2);
    const std::string told = SilentOpenError(file);
    ASSERT_NE(told.find("of the pages it uses are missing"), std::string::npos) << told;

    // Twice: the repair refused, a new table written until the file is longer than before the cut, then an open
    // that tells the same damage.
    std::vector<int> written;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string grown = "Grown" + std::to_string(round);
        {
            auto declined = Component(file);
            int asked = 0;
            declined->SetOnNeedRepair([&](TObject*, bool& repair) {
                ++asked;
                repair = false;
            });
            declined->Open();
            ASSERT_TRUE(declined->GetConnected());
            EXPECT_EQ(asked, 1);
            auto table = TopicTable("data", grown.c_str());
            int rows = 0;
            while (std::filesystem::file_size(file) <= whole + whole / 4 * round && rows < 20000) {
                AddRows(*table, RowsOf(grown, rows, 500));
                rows += 500;
            }
            ASSERT_GT(std::filesystem::file_size(file), whole);
            table->Close();
            written.push_back(rows);
            // What the earlier rounds wrote reads back whole.
            for (int before = 0; before < round; ++before) {
                auto earlier = Table("data", ("Grown" + std::to_string(before)).c_str());
                earlier->Open();
                int count = 0;
                for (earlier->First(); !earlier->GetEof(); earlier->Next()) ++count;
                EXPECT_EQ(count, written[before]);
                earlier->Close();
            }
        }
        EXPECT_EQ(SilentOpenError(file), told);
    }
}

// A file cut inside its first pages lacks its own catalogue: it is asked about as a file lacking pages, cannot be
// opened as it stands once the repair is refused, and its rebuild says plainly that nothing could be kept, leaving
// the file as it was.
TEST_F(ShortFileTest, AFileCutInsideItsFirstPagesIsToldAsCutShortAndItsRebuildKeepsNothing) {
    const AnsiString file = FileOf("data.OAK");
    {
        std::unique_ptr<TOAKDatabase> data(DiskDatabase("data"));
        auto table = TopicTable("data", "Topics");
        AddRows(*table, RowsOf("Topic", 0, 300));
        table->Close();
    }
    const std::vector<uint8_t> whole = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    for (const size_t length : {size_t(12288), size_t(200), size_t(380 + 4096 + 10), size_t(380 + 4 * 4096)}) {
        SCOPED_TRACE(length);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(length));
        }
        const AnsiString cut = FileBytes(file);
        const std::string told = SilentOpenError(file);
        EXPECT_NE(told.find("of the pages it uses are missing"), std::string::npos) << told;

        {
            auto declined = Component(file);
            int asked = 0;
            declined->SetOnNeedRepair([&](TObject*, bool& repair) {
                ++asked;
                repair = false;
            });
            try {
                declined->Open();
                ADD_FAILURE() << "opened";
            } catch (const EOAKFileCutShort& e) {
                EXPECT_EQ(e.GetNativeError(), 30715);
                EXPECT_GT(e.GetMissingPages(), 0);
            }
            EXPECT_EQ(asked, 1);
            EXPECT_FALSE(declined->GetConnected());
        }
        auto accepted = Component(file);
        accepted->SetOnNeedRepair([&](TObject*, bool& repair) { repair = true; });
        EXPECT_EQ(NativeErrorOf([&] { accepted->Open(); }), 30716);
        EXPECT_TRUE(accepted->GetRepairResult().NothingKept);
        AnsiString outcome;
        EXPECT_FALSE(accepted->RebuildDatabaseFile(outcome));
        EXPECT_TRUE(accepted->GetRepairResult().NothingKept);
        EXPECT_NE(outcome.find("Nothing of it could be kept"), std::string::npos) << outcome;
        EXPECT_EQ(FileBytes(file), cut);
        EXPECT_FALSE(std::filesystem::exists(std::string(file) + ".tmp"));
    }
}

// A DROP TABLE that fails leaves the table as it was: one whose pages lie in the gap of a file cut short (its repair
// refused) cannot be freed, and one whose commit cannot write its journal is not taken; either way the table stays
// in the catalogue, in this session and at the next opening, and a rebuild still finds it.
TEST_F(ShortFileTest, ADropTableThatFailsLeavesTheTable) {
    constexpr int kRows = 200;
    const AnsiString file = FileOf("data.OAK");
    uintmax_t keptUpTo = 0;
    {
        std::unique_ptr<TOAKDatabase> data(DiskDatabase("data"));
        for (const char* name : {"T1", "T2", "T3"}) {
            auto table = TopicTable("data", name);
            AddRows(*table, RowsOf(name, 0, kRows));
            table->Close();
            if (name[1] == '2') keptUpTo = std::filesystem::file_size(file);
        }
    }
    const AnsiString whole = FileBytes(file);
    const struct {
        const char* name;
        bool cut;
    } cases[] = {{"pages of the table are missing", true}, {"the journal cannot be written", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            // Inside the last table's pages: T1 and T2 are whole.
            out.write(whole.data(), static_cast<std::streamsize>(c.cut ? (keptUpTo + whole.size()) / 2 : whole.size()));
        }
        const AnsiString all = "T1,T2,T3";
        {
            auto declined = Opened(file, false);
            ASSERT_TRUE(declined->GetConnected());
            if (!c.cut) FailWritesAfter(".journal", 0);
            EXPECT_NE(CodeOf("data", "DROP TABLE T3"), 0);
            SetWriteFaultHook({});
            // Opened before anything reads the catalogue again from the file.
            if (!c.cut) {
                EXPECT_EQ(RowCount("T3"), kRows);
            }
            EXPECT_EQ(RowCount("T2"), kRows);
            EXPECT_EQ(TableNames(*declined), all);
        }
        if (!c.cut) continue;
        EXPECT_EQ(TableNames(*Opened(file, false)), all);
        // The rebuild keeps the rows of the table's pages the file still holds and names what it lost.
        auto repaired = Opened(file, true);
        EXPECT_TRUE(repaired->GetRepairResult().Succeeded);
        EXPECT_EQ(TableNames(*repaired), all);
        EXPECT_NE(repaired->GetRepairResult().LossText().find("T3"), AnsiString::npos)
            << repaired->GetRepairResult().LossText();
        const int kept = RowCount("T3");
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, kRows);
        EXPECT_EQ(RowCount("T1"), kRows);
    }
}

}  // namespace
