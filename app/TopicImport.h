// Import of the topic files waiting in the "Loaded" folder into the main database "data.OAK".
//
// A topic file is a database file "<topic>.OAK" (the extension in any letter case) holding the topic's table under
// the topic's name. At every start each such file whose topic the main database lacks is copied into it, indexes
// and records, through the table component's copy (with its "Copy Table..." wait window); the files stay in the
// folder, so a later start finds their topics present and skips them. Topics are told apart as the engine tells
// table names apart: ignoring letter case.
//
// Any other file of the folder (hidden ones and the engine's journals of the folder's files aside) is reported as no topic file and left alone. Each file goes on
// its own. A file that cannot be imported (not a database, damaged, a wrong password, no table
// of its topic's name) or whose copy was stopped is reported (its name and the cause) and leaves the main database
// as it was: a partly copied topic is deleted again, so the next start offers the file again. On every path the
// database component ends on "data.OAK" under the name "data.oak", connected, and the table component on "data.oak"
// and the placeholder table "test", closed; the topic list then holds the main database's table names.
//
// The components belong to the caller (the main form) and outlive the import object.
#pragma once

#include <functional>
#include <vector>

#include "platform/os/SysTypes.h"

class TOAKDatabase;
class TOAKTable;
class TStrings;

// Shows one complete message about a topic file that was not imported.
using TTopicImportReport = std::function<void(const AnsiString& message)>;

class TTopicImport {
public:
    // database: connected to the main database file `mainFileName`; table: a closed table component of that
    // database; topics: the main database's table names (refilled by each import).
    TTopicImport(TOAKDatabase& database, TOAKTable& table, TStrings& topics, AnsiString loadedFolder,
                 AnsiString mainFileName, TTopicImportReport report);

    // Imports every topic file of the folder whose topic is not among the topics.
    void ImportLoadedTopics();
    // Imports one file of the folder (a name without folder); a failure or a stopped copy is reported.
    void ImportTopicFile(const AnsiString& fileName);

    // Whether a file of the folder is a topic file: "<topic>.OAK", the extension in any letter case.
    static bool IsTopicFileName(const AnsiString& fileName);

private:
    // The files of the folder that are not hidden, sorted by name.
    std::vector<AnsiString> FolderFiles() const;
    bool TopicPresent(const AnsiString& topic) const;
    // Puts both components back on the main database and reconnects it with its password (a topic file's
    // password question may have changed the component's).
    void BackToMainDatabase(const AnsiString& password);
    // Deletes what a failed or stopped copy left of the topic in the main database.
    void DropTopic(const AnsiString& topic);

    TOAKDatabase& FDatabase;
    TOAKTable& FTable;
    TStrings& FTopics;
    AnsiString FLoadedFolder;
    AnsiString FMainFileName;
    TTopicImportReport FReport;
};
