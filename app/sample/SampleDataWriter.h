// Writes the planner's data folder from the parsed sample sources:
//
// | path                 | content                                                                      |
// |----------------------|------------------------------------------------------------------------------|
// | data.OAK             | one topic table per topic of the library                                      |
// | data2.OAK            | the Topic List "temp" holding only the header record                         |
// | Loaded/<Topic>.OAK   | one database file per topic to import, holding that topic's table           |
//
// Topic table (and "temp"): the columns of TTopicColumn in order, "Activity", "Area", "Area of Provision" and
// "Aspect" strings of 60, 20, 60 and 60 characters, "Learning Intention" a string of 255, the rest memos; index
// "IndexName" on "Activity" (ascending, case-sensitive, not unique). The files are not encrypted.
//
// Header record of "temp": "Activity" "ZZZ", "Area of Provision" the current topic, "Area" and "Aspect" the start
// and end dates of the topic plan as short-date texts.
//
// The folder is built whole in a staging folder beside the target and renamed into place, so a failure leaves
// neither a half-written data folder nor the staging folder behind. An existing target is never touched.
#pragma once

#include <functional>
#include <string>

#include "app/sample/SampleSources.h"

// Adds further files (the report projects) to the staging folder before it is renamed into place.
using TStagingStep = std::function<void(const std::string& stagingFolder)>;

// Raises std::runtime_error when the target exists and the engine's exceptions when a file cannot be written.
void WriteSampleDataFolder(const TSampleLibrary& library, const std::string& target,
                           const TStagingStep& addReportProjects = {});

// Writes a new topics file (the layout of "data.OAK" above) holding `topics`, closed, its journal spent; raises the
// engine's exceptions when it cannot be written.
void WriteTopicsFile(const std::string& fileName, const std::vector<TSampleTopic>& topics);
