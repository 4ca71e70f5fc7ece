/*
 * Generates and checks the rows of the commit tests. ChangeOneRow makes one random change through
 * the cursor and mirrors it in the caller's map and intent text. CheckWorkloadRows later reads the
 * table back, recomputes each memo and picture from the row's name and version, and compares. No
 * expected BLOB has to be stored for this, but writer and checker must use the same picture
 * setting. The Aspect column holds the version.
 */
#include "db/components/tests/OAKCommitWorkload.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "db/storage/OAKTableData.h"

namespace {

// The codes contain no spaces, since the intent text separates its words by spaces. ChangeOneRow
// draws an index below 6, so the count there must follow this list.
const char* const kAreas[] = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};

// The BLOB values of a row follow from its name and version, so a reader can tell a whole value from a torn one.
size_t PictureSize(uint32_t seed, TWorkloadPictures pictures) {
    if (pictures == kPicturesUpTo9000) return seed % 9000;
    // The last two digits choose the size class and the rest the size within it. Seed 12345 gives
    // bucket 45 and spread 123, so 1 + 123 = 124 bytes. The largest size is 16384 + 49152 = 65536.
    const uint32_t bucket = seed % 100, spread = seed / 100;
    if (bucket < 8) return 0;
    if (bucket < 48) return 1 + spread % 1024;
    if (bucket < 83) return 1024 + spread % 15360;
    return 16384 + spread % 49153;
}

std::vector<uint8_t> PictureOf(const std::string& name, const std::string& version, TWorkloadPictures pictures) {
    // std::hash promises equal results just within one run of a program, so these pictures suit
    // files checked by the run that wrote them, forked children included, and not files kept for
    // later.
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>()(name + "/" + version));
    std::vector<uint8_t> bytes(PictureSize(seed, pictures));
    // The shift binds tighter than ^: the seed is shifted by 0 to 23 bits, then mixed with the
    // position and cut to its low byte.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed >> (i % 24) ^ i);
    return bytes;
}

std::string NotesOf(const std::string& name, const std::string& version) {
    return "Notes of " + name + " at " + version;
}

void SetBlob(TTopicCursor& cursor, int32_t column, const uint8_t* bytes, size_t size) {
    TOAKBlobDescriptor descriptor;
    descriptor.Length = static_cast<int64_t>(size);
    cursor->GetTableData()->SetBlobData(&*cursor, cursor->GetCurrentRecord(), column, bytes, descriptor);
}

std::vector<uint8_t> GetBlob(TTopicCursor& cursor, int32_t column) {
    TOAKBlobDescriptor descriptor;
    std::vector<uint8_t> data;
    cursor->GetTableData()->GetBlobData(&*cursor, cursor->GetCurrentRecord(), column, data, descriptor);
    return data;
}

// Needs a record already being inserted or edited. Activity is left alone, so an insert must set
// it first.
void SetValues(TTopicCursor& cursor, const std::string& name, const TWorkloadRow& row, TWorkloadPictures pictures) {
    cursor.SetText(tcArea, row.Area);
    cursor.SetText(tcAspect, row.Version);
    const std::string notes = NotesOf(name, row.Version);
    SetBlob(cursor, tcNotes, reinterpret_cast<const uint8_t*>(notes.data()), notes.size());
    const std::vector<uint8_t> picture = PictureOf(name, row.Version, pictures);
    SetBlob(cursor, tcPicture, picture.data(), picture.size());
}

}  // namespace

const char* WorkloadModeName(TWorkloadMode mode) {
    return mode == kSingleUser ? "SingleUser" : mode == kMultiUser ? "MultiUser" : "Encrypted";
}

std::unique_ptr<TOAKLocalSession> OpenWorkloadSession(const std::string& fileName, TWorkloadMode mode,
                                                      const AnsiString& password) {
    auto session = NewSession("Topics", fileName);
    // Password and sharing mode are set before connecting, which opens the file. The encrypted
    // mode is also multi-user, as only kSingleUser turns that off.
    if (mode == kEncrypted) *session->GetPassword() = {password, 3};
    session->SetMultiUser(mode != kSingleUser);
    session->SetConnected(true);
    return session;
}

bool ChangeOneRow(TTopicCursor& topics, TWorkloadRows& rows, std::mt19937& random, const std::string& version,
                  size_t maxRows, std::string& intent, TWorkloadPictures pictures) {
    const uint32_t choice = random() % 10;
    // Drawn even when a delete follows and has no use for it, so the sequence of random numbers
    // doesn't depend on that choice.
    const TWorkloadRow row{kAreas[random() % 6], version};
    // Below three rows it inserts whatever the draw. Otherwise 0 to 4 inserts, 5 to 7 updates and
    // 8 or 9 deletes; once maxRows is reached, 0 to 4 update as well.
    if (rows.size() < 3 || (choice < 5 && rows.size() < maxRows)) {
        // The name comes from the version, so callers must pass a new version each time or the
        // insert would repeat a key.
        const std::string name = "r" + version;
        topics->InitRecord(topics->GetCurrentRecord(), true);
        topics.SetText(tcActivity, name);
        SetValues(topics, name, row, pictures);
        topics->PostRecord(true);
        if (topics->GetLastResult() != crOK) return false;
        // The map and the intent change after the engine has accepted the post, so a refusal
        // leaves both as they were.
        rows[name] = row;
        intent += " I " + name + ' ' + row.Area + ' ' + row.Version;
        return true;
    }
    auto it = rows.begin();
    std::advance(it, random() % rows.size());
    // A copy, because erasing the row destroys the key in the map while the name is still needed
    // for the intent.
    const std::string name = it->first;
    if (!topics.Find(name)) return false;
    if (choice < 8) {
        if (topics.Edit() != crOK) return false;
        SetValues(topics, name, row, pictures);
        if (topics.Post() != crOK) return false;
        rows[name] = row;
        intent += " U " + name + ' ' + row.Area + ' ' + row.Version;
    } else {
        if (topics.Delete() != crOK) return false;
        rows.erase(name);
        intent += " D " + name;
    }
    return true;
}

TWorkloadRows CheckWorkloadRows(TOAKLocalSession& session, const std::string& what, TWorkloadPictures pictures) {
    TWorkloadRows rows;
    TTopicCursor topics(session, "Topic");
    topics.Open();
    for (bool more = topics.First(); more; more = topics.Next()) {
        const std::string name = topics.Text(tcActivity);
        const TWorkloadRow row{topics.Text(tcArea), topics.Text(tcAspect)};
        // emplace doesn't insert a name already there, so a row met twice is reported.
        EXPECT_TRUE(rows.emplace(name, row).second) << what << ": twice " << name;
        const std::vector<uint8_t> notes = GetBlob(topics, tcNotes);
        EXPECT_EQ(std::string(notes.begin(), notes.end()), NotesOf(name, row.Version)) << what << ": " << name;
        EXPECT_EQ(GetBlob(topics, tcPicture), PictureOf(name, row.Version, pictures)) << what << ": " << name;
    }
    EXPECT_EQ(topics->GetRecordCount(), static_cast<int64_t>(rows.size())) << what;
    topics.UseIndex("Area");
    TWorkloadRows indexed;
    std::string lastArea;
    for (bool more = topics.First(); more; more = topics.Next()) {
        // Equal neighbours are allowed because many rows share an area. The empty starting value
        // lets the first row pass.
        EXPECT_LE(lastArea, topics.Text(tcArea)) << what;
        lastArea = topics.Text(tcArea);
        indexed[topics.Text(tcActivity)] = {topics.Text(tcArea), topics.Text(tcAspect)};
    }
    EXPECT_EQ(indexed, rows) << what << ": the index disagrees with the rows";
    return rows;
}
