#include "app/TopicImport.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/TopicList.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The names the form gives the main database and, while no topic is open, the topic table.
const AnsiString kMainDatabaseName = "data.oak";
const AnsiString kPlaceholderTable = "test";

// A topic file's name without its four-character extension.
AnsiString TopicOf(const AnsiString& fileName) {
    return fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : AnsiString();
}

// The engine's errors the import tells in words of their own: no table of the topic's name, a file cut short before
// pages it cannot be opened without, and a file that does not begin as the engine's files do.
const int32_t kTableNotFound = 20132;
const int32_t kFileCutShort = 30715;
const int32_t kNotADatabase = 10470;

// What the practitioner is told about a topic file that could not be imported: which file, what happened and what
// to do, the engine's text after it as a detail. `damaged`: the engine found the file damaged as it opened.
AnsiString ImportFailure(const AnsiString& fileName, const AnsiString& topic, const std::exception& error,
                         bool damaged) {
    const AnsiString file = Format("The topic file \"%s\" in the \"Loaded\" folder", {fileName});
    const AnsiString again = "Kelbor offers it again at every start until its topic has been added.";
    if (DiskFull(error)) return DiskFullMessage(file + " was not imported. " + again);
    const auto* engine = dynamic_cast<const EOAKException*>(&error);
    const int32_t code = engine ? engine->GetNativeError() : 0;
    const AnsiString detail = damaged ? AnsiString() : "\n\n(" + AnsiString(error.what()) + ")";
    if (code == kTableNotFound)
        return Format("%s was not imported: it holds no topic named \"%s\". A topic file is named after the topic it "
                      "holds: give the file back its topic's name, or take it out of the folder. %s",
                      {file, topic, again}) +
               detail;
    // A file cut short, one whose signature is not the engine's, and one shorter than the engine's header all end
    // the opening as a file that is damaged or of another kind would.
    const bool unreadable = damaged || code == kFileCutShort || code == kNotADatabase ||
                            (!dynamic_cast<const EOAKReadFailure*>(&error) &&
                             AnsiString(error.what()).find("Cannot Read from file") != AnsiString::npos);
    if (unreadable)
        return Format("%s was not imported: it is damaged, or it is not a Kelbor topic file. Put a good copy of the "
                      "topic file in its place, or take it out of the folder. %s",
                      {file, again}) +
               detail;
    return Format("%s could not be imported, and its topic \"%s\" was not added. Put a good copy of the topic file "
                  "in its place, or take it out of the folder. %s",
                  {file, topic, again}) +
           detail;
}

}  // namespace

TTopicImport::TTopicImport(TOAKDatabase& database, TOAKTable& table, TStrings& topics, AnsiString loadedFolder,
                           AnsiString mainFileName, TTopicImportReport report)
    : FDatabase(database),
      FTable(table),
      FTopics(topics),
      FLoadedFolder(std::move(loadedFolder)),
      FMainFileName(std::move(mainFileName)),
      FReport(std::move(report)) {}

bool TTopicImport::IsTopicFileName(const AnsiString& fileName) {
    return !TopicOf(fileName).empty() && MatchesMask(fileName, "*.OAK");
}

std::vector<AnsiString> TTopicImport::FolderFiles() const {
    std::vector<AnsiString> names;
    for (const TFileEntry& entry : ListFolder(FLoadedFolder))
        if ((entry.Attributes & FILE_ATTRIBUTE_HIDDEN) == 0) names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    return names;
}

bool TTopicImport::TopicPresent(const AnsiString& topic) const {
    for (int i = 0; i < FTopics.GetCount(); ++i)
        if (AnsiSameText(FTopics.Get(i), topic)) return true;
    return false;
}

void TTopicImport::ImportLoadedTopics() {
    const std::vector<AnsiString> files = FolderFiles();
    // The engine keeps a database's rollback journal beside it under the database's name and this suffix.
    const AnsiString journal = ".journal";
    for (const AnsiString& fileName : files) {
        if (fileName.ends_with(journal) &&
            std::binary_search(files.begin(), files.end(), fileName.substr(0, fileName.size() - journal.size())))
            continue;
        if (!IsTopicFileName(fileName)) {
            if (FReport)
                FReport(
                    Format("The file \"%s\" in the Loaded folder is not a topic file and was not imported: a topic "
                           "file is named after its topic and ends in \".OAK\".",
                           {fileName}));
            continue;
        }
        // The whole list is read afresh for each file: an import refills it.
        if (!TopicPresent(TopicOf(fileName))) ImportTopicFile(fileName);
    }
}

void TTopicImport::ImportTopicFile(const AnsiString& fileName) {
    const AnsiString tableName = TopicOf(fileName);
    // A table the main database already has is not this import's to delete when the copy fails.
    const bool existed = FDatabase.TableExists(tableName);
    // The key that opened the main database is the one its copy needs.
    const AnsiString mainPassword = FDatabase.GetPassword();
    bool copied = false;
    bool failed = false;
    bool damaged = false;
    AnsiString told;
    try {
        FDatabase.Close();
        FDatabase.SetDatabaseFileName(FLoadedFolder + "/" + fileName);
        FDatabase.SetDatabaseName(fileName);
        FTable.SetDatabaseName(fileName);
        FTable.SetTableName(tableName);
        // A damaged topic file is reported, never rebuilt: the import leaves the user's file as it is and copies
        // no part of a topic.
        // The owner's answer to a damaged main database comes back for the main database's reopening.
        const TOAKNeedRepairEvent mainNeedRepair = FDatabase.GetOnNeedRepair();
        FDatabase.SetOnNeedRepair([&damaged](TObject*, bool& repair) {
            damaged = true;
            repair = false;
        });
        try {
            FDatabase.Open();
        } catch (...) {
            FDatabase.SetOnNeedRepair(mainNeedRepair);
            throw;
        }
        FDatabase.SetOnNeedRepair(mainNeedRepair);
        if (damaged) throw Exception("the file is damaged");
        copied = FTable.CopyTableToFile(tableName, FMainFileName, mainPassword);
    } catch (const std::exception& e) {
        failed = true;
        told = ImportFailure(fileName, tableName, e, damaged);
    }

    BackToMainDatabase(mainPassword);
    if (!copied && !existed && FDatabase.TableExists(tableName)) DropTopic(tableName);
    FDatabase.GetTableNames(FTopics);
    if (copied || !FReport) return;
    if (failed)
        FReport(told);
    else
        FReport(
            Format("The import of the topic file \"%s\" was stopped. The topic \"%s\" was not added; it will "
                   "be offered again at the next start.",
                   {fileName, tableName}));
}

void TTopicImport::BackToMainDatabase(const AnsiString& password) {
    FDatabase.Close();
    FDatabase.SetDatabaseFileName(FMainFileName);
    FDatabase.SetPassword(password);
    FDatabase.SetDatabaseName(kMainDatabaseName);
    FTable.SetDatabaseName(kMainDatabaseName);
    FTable.SetTableName(kPlaceholderTable);
    FDatabase.Open();
}

void TTopicImport::DropTopic(const AnsiString& topic) {
    TOAKTable partial(nullptr);
    partial.SetSessionName(FDatabase.GetSessionName());
    partial.SetDatabaseName(FDatabase.GetDatabaseName());
    partial.SetTableName(topic);
    partial.DeleteTable();
}
