/*
 * Creates the database files of a data folder through the engine's own components and puts the
 * finished folder in place with one rename. WriteSampleDataFolder drives it: it makes a staging
 * folder, has WriteTopicsFile, WriteTopicList and WriteTopicFile fill it, runs the caller's extra
 * step and then renames. TNewDatabase keeps a database open for the length of a scope, and a
 * journal is removed only after that scope has closed its database.
 */
#include "app/sample/SampleDataWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/data/Fields.h"

namespace {

// A database file created and connected under a name no other component of the process uses.
class TNewDatabase {
public:
    // Tables find their database by name, so each instance takes the next number ("sampledata1",
    // "sampledata2"); the atomic counter keeps the names distinct across threads too.
    explicit TNewDatabase(const std::string& fileName) {
        static std::atomic<int> counter{0};
        FDatabase.SetDatabaseName("sampledata" + std::to_string(++counter));
        FDatabase.SetDatabaseFileName(fileName);
        FDatabase.SetSilentMode(true);
        FDatabase.CreateDatabase();
        FDatabase.Open();
    }
    ~TNewDatabase() { FDatabase.Close(); }

    AnsiString Name() const { return FDatabase.GetDatabaseName(); }

private:
    TOAKDatabase FDatabase{nullptr};
};

// Returns the new table open and ready for AppendRecord. It refers to the database by name, so the
// TNewDatabase must outlive it; callers declare the database first, and the table is then
// destroyed before it.
std::unique_ptr<TOAKTable> CreateTopicTable(const TNewDatabase& database, const AnsiString& tableName) {
    auto table = std::make_unique<TOAKTable>(nullptr);
    table->SetDatabaseName(database.Name());
    table->SetTableName(tableName);
    for (int column = 0; column < tcColumnCount; ++column) {
        const TTopicColumnInfo& info = TopicColumn(column);
        table->GetFieldDefs()->Add(info.Name, info.Size > 0 ? ftString : ftMemo, info.Size, false);
    }
    table->GetIndexDefs()->Add("IndexName", "Activity", TIndexOptions());
    table->CreateTable();
    table->Open();
    return table;
}

// Empty values are skipped, so those fields stay unset in the record instead of being assigned an
// empty text.
void AppendRecord(TOAKTable& table, const std::array<AnsiString, tcColumnCount>& fields) {
    table.Append();
    for (int column = 0; column < tcColumnCount; ++column)
        if (!fields[column].empty()) table.FieldByName(TopicColumn(column).Name)->SetAsString(fields[column]);
    table.Post();
}

void WriteTopicFile(const std::string& fileName, const std::vector<TSampleTopic>& topics) {
    TNewDatabase database(fileName);
    for (const TSampleTopic& topic : topics) {
        std::unique_ptr<TOAKTable> table = CreateTopicTable(database, topic.Name);
        for (const TSampleActivity& activity : topic.Activities) AppendRecord(*table, activity.Fields);
        table->Close();
    }
}

void WriteTopicList(const std::string& fileName, const TSampleHeader& header) {
    TNewDatabase database(fileName);
    std::unique_ptr<TOAKTable> table = CreateTopicTable(database, "temp");
    std::array<AnsiString, tcColumnCount> fields;
    // Must agree with HeaderActivity in SampleSources.cpp, which holds every activity name to sort
    // before this value.
    fields[tcActivity] = "ZZZ";
    fields[tcAreaOfProvision] = header.Topic;
    fields[tcArea] = header.StartDate;
    fields[tcAspect] = header.EndDate;
    AppendRecord(*table, fields);
    table->Close();
}

// Makes a hidden sibling of the target, such as ".data.new-" plus six random characters for
// "data". Sharing the parent folder lets the final step be a rename rather than a copy. mkdtemp
// writes the characters into `pattern` itself, which is why it is returned.
std::string MakeStagingFolder(const std::filesystem::path& target) {
    std::string pattern = (target.parent_path() / ('.' + target.filename().string() + ".new-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a staging folder beside " + target.string() + ": " +
                                 std::strerror(errno));
    // The data folder gets the permissions of a folder made by mkdir, not mkdtemp's private ones.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once.
    umask(mask);
    // With a mask of 022 this gives 0755.
    chmod(pattern.c_str(), 0777 & ~mask);
    return pattern;
}

}  // namespace

void WriteSampleDataFolder(const TSampleLibrary& library, const std::string& target,
                           const TStagingStep& addReportProjects) {
    std::filesystem::path targetPath = std::filesystem::absolute(target).lexically_normal();
    // A target such as "out/data/" has an empty last component after normalising; dropping it
    // makes "data" the name the staging folder is built from.
    if (!targetPath.has_filename()) targetPath = targetPath.parent_path();
    // Refuses early, before anything is created; the rename below makes the binding check.
    if (std::filesystem::exists(targetPath))
        throw std::runtime_error(targetPath.string() + " already exists; the sample data never replaces a data folder");
    std::filesystem::create_directories(targetPath.parent_path());
    const std::string staging = MakeStagingFolder(targetPath);
    try {
        OAKMainInitialization();
        // Each file is closed once written: its rollback journal is spent and does not ship with it.
        const auto shipped = [](const std::string& file) { RemoveJournalFile(OAKJournalFileName(file)); };
        // Removes its own journal, unlike the two writers below, which need `shipped`.
        WriteTopicsFile(staging + "/data.OAK", library.Topics);
        WriteTopicList(staging + "/data2.OAK", library.Header);
        shipped(staging + "/data2.OAK");
        std::filesystem::create_directory(staging + "/Loaded");
        for (const TSampleTopic& topic : library.Loaded) {
            // The topic name becomes a file name, which relies on ValidTopicName allowing letters,
            // digits and spaces only.
            WriteTopicFile(staging + "/Loaded/" + topic.Name + ".OAK", {topic});
            shipped(staging + "/Loaded/" + topic.Name + ".OAK");
        }
        // Runs before the rename, so a failure in the caller's step also discards the whole
        // folder.
        if (addReportProjects) addReportProjects(staging);
        // Never onto an existing folder, even an empty one made since the check above.
        if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) != 0)
            throw std::runtime_error("cannot move the new data folder to " + targetPath.string() + ": " +
                                     std::strerror(errno));
    } catch (...) {
        // The overload with an error code does not throw for a failed removal, so the original
        // exception is the one that reaches the caller.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
}

void WriteTopicsFile(const std::string& fileName, const std::vector<TSampleTopic>& topics) {
    WriteTopicFile(fileName, topics);
    // WriteTopicFile has returned, so its TNewDatabase has already closed the file this journal
    // belongs to.
    RemoveJournalFile(OAKJournalFileName(fileName));
}
