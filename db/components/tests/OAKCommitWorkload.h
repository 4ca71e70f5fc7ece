// The commit workload of the crash and power-cut tests: topic rows with a memo and a BLOB whose values follow from
// the row's name and version, changed one at a time by a seeded random choice, and the check of a reopened file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "db/components/tests/OAKLocalFixture.h"

struct TWorkloadRow {
    std::string Area;
    std::string Version;
    bool operator==(const TWorkloadRow& other) const { return Area == other.Area && Version == other.Version; }
};
using TWorkloadRows = std::map<std::string, TWorkloadRow>;

enum TWorkloadMode { kSingleUser, kMultiUser, kEncrypted };
const char* WorkloadModeName(TWorkloadMode mode);

// A session on the file in the mode, with the password in the encrypted one.
std::unique_ptr<TOAKLocalSession> OpenWorkloadSession(const std::string& fileName, TWorkloadMode mode,
                                                      const AnsiString& password);

// How long the BLOBs of the rows are: evenly up to 9,000 bytes, or up to 64 KiB the way pictures come, mostly small
// (none for 8 rows in 100, under 1 KiB for 40, under 16 KiB for 35, longer for the rest).
enum TWorkloadPictures { kPicturesUpTo9000, kPicturesUpTo64K };

// Inserts a row (up to maxRows), or changes or deletes one of those there, keeping rows up to date; the change is
// appended to intent as " I name area version", " U name area version" or " D name". False when the engine refused.
bool ChangeOneRow(TTopicCursor& topics, TWorkloadRows& rows, std::mt19937& random, const std::string& version,
                  size_t maxRows, std::string& intent, TWorkloadPictures pictures = kPicturesUpTo9000);

// Reads the table "Topic" of an open session: every row once with its memo and BLOB as they follow from it, the
// record count and the "Area" index agreeing with the rows (failures reported with what). Answers the rows.
TWorkloadRows CheckWorkloadRows(TOAKLocalSession& session, const std::string& what,
                                TWorkloadPictures pictures = kPicturesUpTo9000);
