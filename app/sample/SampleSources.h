// The plain-text sources of the sample data folder (data/README.md gives the format and the rules) and their
// reader. Reading checks every rule; a source that breaks one is refused with its file, line and reason, and
// nothing is read from a folder that has any such error.
//
// Source folder:
//
// | path             | content                                                           |
// |------------------|-------------------------------------------------------------------|
// | topics/*.txt     | one topic each, a table of "data.OAK"                             |
// | loaded/*.txt     | one topic each, written to "Loaded/<Topic>.OAK"                   |
// | topic-list.txt   | the Topic List header: keys "Topic", "Start", "End"               |
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/SysTypes.h"

// The topic table's columns, in table order.
enum TTopicColumn {
    tcActivity,
    tcArea,
    tcAreaOfProvision,
    tcAspect,
    tcLearningIntention,
    tcResources,
    tcWhatToDo,
    tcEL1,
    tcEL2,
    tcEL3,
    tcEL4,
    tcEL5,
    tcColumnCount
};

struct TTopicColumnInfo {
    const char* Name;
    int Size;  // characters of a string column; 0 for a memo
};
const TTopicColumnInfo& TopicColumn(int column);

// The six learning-area codes.
extern const std::array<const char*, 6> AreaCodes;

// Where a piece of source text came from.
struct TSourcePlace {
    std::string File;
    int Line = 0;
};

struct TSourceError {
    TSourcePlace Place;
    std::string Reason;
    // "file:line: reason"
    std::string Text() const;
};

// Every error found in the sources; the message is their texts, one a line.
class ESampleSources : public std::runtime_error {
public:
    explicit ESampleSources(std::vector<TSourceError> errors);
    const std::vector<TSourceError>& Errors() const { return FErrors; }

private:
    std::vector<TSourceError> FErrors;
};

// Texts in Windows-1252, as stored; an empty text is stored as null.
struct TSampleActivity {
    std::array<AnsiString, tcColumnCount> Fields;
    TSourcePlace Place;  // the "Activity" line
};

struct TSampleTopic {
    AnsiString Name;
    TSourcePlace Place;
    std::vector<TSampleActivity> Activities;
};

// The Topic List header record: the current topic and the two plan dates as short-date texts.
struct TSampleHeader {
    AnsiString Topic;
    AnsiString StartDate;
    AnsiString EndDate;
};

struct TSampleLibrary {
    std::vector<TSampleTopic> Topics;  // "data.OAK"
    std::vector<TSampleTopic> Loaded;  // "Loaded"
    TSampleHeader Header;
};

// Parses one topic source (UTF-8 text) and checks its own rules, adding what it finds wrong to `errors`.
TSampleTopic ParseTopicSource(std::string_view text, const std::string& file, std::vector<TSourceError>& errors);
TSampleHeader ParseHeaderSource(std::string_view text, const std::string& file, std::vector<TSourceError>& errors);
// Checks the rules between topics: names unique across "data.OAK" and "Loaded", the header's topic present.
void CheckLibrary(const TSampleLibrary& library, const TSourcePlace& headerPlace, std::vector<TSourceError>& errors);

// Reads the source folder; raises ESampleSources listing every error, or std::runtime_error when the folder
// cannot be read.
TSampleLibrary ReadSampleSources(const std::string& folder);
