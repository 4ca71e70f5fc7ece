// Damaged database files: flipped and cut bytes anywhere in a small database give an EOAKException or a
// successful open and read, never a crash, a hang or another kind of failure.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "db/storage/OAKException.h"
#include "db/storage/OAKInternalFile.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "db/storage/tests/OAKTestDatabase.h"
#include "platform/rtl/Strings.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// A database with a catalogue, a compressed internal file and a direct one; answers the internal files' starts.
std::pair<int32_t, int32_t> MakeDatabase(const std::string& name, const TOAKCryptoSettings& crypto) {
    TOAKTestDatabase::Create(name, 4, {"Topics", "Plans"}, crypto);
    TOAKTestDatabase db(name, true, crypto.Key);
    TOAKInternalDBTransactedAccessFile meta(db.PageManager.get(), ptTableMetaData);
    meta.Create(OAKSystemSession);
    std::vector<uint8_t> data(9000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 13);
    meta.WriteFile(OAKSystemSession, data.data(), 6, 1, static_cast<int32_t>(data.size()));
    db.PageManager->ApplyChanges(OAKSystemSession);
    return {meta.GetStartPage(), db.Locks("Plans").GetStartPage()};
}

// Opens and reads everything; answers whether it all worked.
bool OpenAndRead(const std::string& name, const AnsiString& key, std::pair<int32_t, int32_t> starts) {
    TOAKTestDatabase db(name, true, key);
    TStringList names;
    db.Tables->GetTableNames(names);
    for (int i = 0; i < names.GetCount(); ++i) db.Locks(names.Get(i));
    TOAKInternalDBTransactedAccessFile meta(db.PageManager.get(), ptTableMetaData);
    meta.Open(starts.first);
    std::vector<uint8_t> back(meta.GetDataSize(0, false));
    meta.ReadFile(0, back.data(), false, static_cast<int32_t>(back.size()));
    TOAKInternalDBDirectAccessFile locks(db.PageManager.get(), ptTableLocks);
    locks.Open(starts.second);
    std::vector<uint8_t> bytes(static_cast<size_t>(locks.GetFileSize()));
    locks.DirectReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    const int32_t count = db.PageManager->GetPageCount();
    for (int32_t pageNo = 0; pageNo < count; ++pageNo) {
        if (db.PageManager->IsFreeSpacePage(pageNo)) continue;
        TOAKPage* page = db.PageManager->GetPage(0, pageNo, false, ptAny);
        db.PageManager->ReleasePage(page);
    }
    return true;
}

void Fuzz(const TOAKCryptoSettings& crypto) {
    TTempFolder folder;
    const std::string source = folder.File("source.OAK"), damaged = folder.File("damaged.OAK");
    const auto starts = MakeDatabase(source, crypto);
    const std::vector<uint8_t> original = ReadAll(source);
    WriteAll(damaged, original);
    ASSERT_TRUE(OpenAndRead(damaged, crypto.Key, starts));
    int opened = 0, refused = 0;
    auto attempt = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        WriteAll(damaged, bytes);
        try {
            OpenAndRead(damaged, crypto.Key, starts);
            ++opened;
        } catch (const EOAKException&) {
            ++refused;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    };
    // Every header byte, then a spread of bytes through the pages; low bits and whole bytes in turn.
    for (size_t position = 0; position < original.size(); position += position < 380 ? 1 : 197) {
        std::vector<uint8_t> bytes = original;
        bytes[position] ^= position % 2 == 0 ? 0x01 : 0xFF;
        attempt(bytes, "flip at " + std::to_string(position));
    }
    for (size_t length = 0; length < original.size(); length += 997)
        attempt(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(length)),
                "cut at " + std::to_string(length));
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace

TEST(OAKDiskFuzz, DamagedPlainDatabase) { Fuzz({}); }

TEST(OAKDiskFuzz, DamagedEncryptedDatabase) { Fuzz({"fuzz", 0}); }
