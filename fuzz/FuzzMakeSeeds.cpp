// Writes the seed inputs of the fuzz targets with the project's own writers:
//   fuzz_make_seeds <corpus folder>
// Each target's seeds go to <corpus folder>/<target>/seed-*, and the database target's regression inputs, made
// by damaging one stored value of its plain seed, to <corpus folder>/database/regression-*; files already there
// are replaced.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalSession.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKCompression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKRollbackJournal.h"
#include "fuzz/FuzzJournalDatabase.h"
#include "fuzz/FuzzSeeds.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFormat.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrLzw.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/output/VpDevice.h"
#include "report/script/RCPUModule.h"
#include "testing/gfx/MetafileBuilder.h"
#include "testing/report/RCPUModuleBuilder.h"
#include "report/output/VpFiler.h"
#include "testing/report/VrTestDataView.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMBitmapList.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMBuffer.h"
#include "ui/foundation/ELMFaceController.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMIniCtrl.h"
#include "ui/foundation/ELMStringList.h"
#include "ui/foundation/ELMWaveList.h"
#include "ui/foundation/ELMStream.h"
#include "ui/foundation/ELMSysInfo.h"

#include <cups/cups.h>
#include <stdlib.h>

#include "platform/os/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "report/model/VrCsBars.h"
#include "report/model/VrCsCalc.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrFiler.h"

namespace {

namespace fs = std::filesystem;

// The corpus folder. main sets it from its argument before any maker runs, and Write and
// WriteRegression build their paths on it.
fs::path Root;

// Creates the target's folder when it is missing, puts "seed-" before the name and truncates a
// file that is already there. The prefix goes on whatever name is given: Write("vps",
// "regression-huge-bitmap", ...) makes vps/seed-regression-huge-bitmap, not a file of the
// regression-* family.
void Write(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path folder = Root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads in binary mode, so line ends and NUL bytes arrive unchanged. A file that cannot be opened
// gives an empty string rather than an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Takes the whole stream from its memory, whatever its position, so a caller need not rewind after
// writing.
std::string Bytes(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

// ---- database files ----

void AddField(TOAKFieldDefs& fields, const char* name, uint8_t type, int32_t size = 0) {
    // Fields are numbered in the order they are added, counting from 0. MakeDatabase later writes
    // a stored value by that number (3 is "Planned"), so a column added before it shifts the
    // number.
    TOAKFieldDef* field = fields.Add();
    field->SetName(name);
    field->SetFieldType(type, size);
}

void AddIndex(TOAKIndexDefs& indexes, const char* name, const char* column, bool caseInsensitive, bool descending) {
    TOAKIndexDef* index = indexes.Add();
    index->SetName(name);
    // Three parallel lists, one entry per index column: the column, then its name again or "" for
    // case-insensitive, then the same for descending. "ByActivity" gives {"Activity"},
    // {"Activity"}, {""}; "ByArea" gives {"Area"}, {""}, {"Area"}. The empty entry must stay, or
    // the lists would no longer line up.
    TStringList names, insensitive, down;
    names.Add(column);
    insensitive.Add(caseInsensitive ? column : "");
    down.Add(descending ? column : "");
    index->SetColumns(names, insensitive, down);
}

// damagedDate: one more row whose stored date lies before 1 Jan 0001 (a regression input). Answers the file.
std::string MakeDatabase(const std::string& name, const AnsiString& password, bool damagedDate = false) {
    // The seed's name is part of the folder, so the variants do not share one. It is emptied first
    // because a run that stopped early could have left a database or its side files there.
    const fs::path work = fs::temp_directory_path() / ("kelbor-seeds-" + name);
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string file = (work / "seed.OAK").string();
    // The file is made by the engine's own session, since page size, extent size and connection
    // count have to be set before CreateDatabase. The rows are added later through the components
    // an application uses.
    auto session = std::make_unique<TOAKLocalSession>();
    session->SetDatabaseName(kFuzzDatabaseName);
    session->SetDatabaseFileName(file);
    session->SetPageSize(1024);
    session->SetExtentSize(4);
    session->SetMaxConnections(2);
    session->GetPassword()->Key = password;
    session->CreateDatabase();
    session->SetConnected(true);
    {
        // The regression inputs rely on this column order and these sizes: "Area" must directly
        // follow the 41 bytes of "Activity", and "Notes" must be the first BLOB column. Change
        // them together with MakeDatabaseRegressions.
        TOAKFieldDefs fields;
        AddField(fields, "ID", aftAutoInc);
        AddField(fields, "Activity", aftString, 40);
        AddField(fields, "Area", aftString, 6);
        AddField(fields, "Planned", aftDate);
        AddField(fields, "Starts", aftTime);
        AddField(fields, "Stamp", aftDateTime);
        AddField(fields, "Places", aftInteger);
        AddField(fields, "Cost", aftCurrency);
        AddField(fields, "Done", aftLogical);
        AddField(fields, "Title", aftWideString, 20);
        AddField(fields, "Notes", aftMemo);
        // Count() - 1 is the column added just above, so these two calls must stay directly behind
        // the one that adds "Notes". "Picture" keeps the default compression.
        fields.GetItem(fields.Count() - 1)->SetBLOBCompressionAlgorithm(caZLIB);
        fields.GetItem(fields.Count() - 1)->SetBLOBCompressionMode(6);
        AddField(fields, "Picture", aftBlob);
        TOAKIndexDefs indexes;
        AddIndex(indexes, "ByActivity", "Activity", true, false);
        AddIndex(indexes, "ByArea", "Area", false, true);
        AddIndex(indexes, "ByPlanned", "Planned", false, false);
        TOAKConstraintDefs constraints;
        // The cursor and the definitions live in this inner scope, so the cursor is gone before
        // the session it points to is reset.
        TOAKLocalCursor cursor;
        cursor.SetSession(session.get());
        cursor.SetTableName("Topic");
        cursor.CreateTable(&fields, &indexes, &constraints);
    }
    // Ends the creating session before the component opens the same file under the same database
    // name.
    session.reset();
    {
        TComponent owner(nullptr);
        auto* database = new TOAKDatabase(&owner);
        database->SetDatabaseName(kFuzzDatabaseName);
        database->SetDatabaseFileName(file);
        database->SetPassword(password);
        database->SetSilentMode(true);
        database->Open();
        TOAKTable table(nullptr);
        table.SetDatabaseName(kFuzzDatabaseName);
        table.SetTableName("Topic");
        table.Open();
        const char* activities[] = {"Sand play", "Story time", "Leaf prints", "Counting stones"};
        const char* areas[] = {"PD", "CL", "CD", "MD"};
        // Rows differ so that indexes and filters have something to sort and choose. For i = 2:
        // "Leaf prints", area CD, planned 12 March 2026, starts 11:30, 18 places, cost 2.5, done,
        // and three copies of the 54-byte notes sentence.
        for (int i = 0; i < 4; ++i) {
            table.Append();
            table.FieldByName("Activity")->SetAsString(activities[i]);
            table.FieldByName("Area")->SetAsString(areas[i]);
            table.FieldByName("Planned")->SetAsDateTime(EncodeDate(2026, 3, 10 + i));
            table.FieldByName("Starts")->SetAsDateTime(EncodeTime(9 + i, 30, 0, 0));
            table.FieldByName("Stamp")->SetAsDateTime(EncodeDate(2026, 1, 1) + EncodeTime(12, i, 0, 0));
            table.FieldByName("Places")->SetAsInteger(6 * (i + 1));
            table.FieldByName("Cost")->SetAsFloat(1.25 * i);
            table.FieldByName("Done")->SetAsBoolean(i % 2 == 0);
            table.FieldByName("Title")->SetAsString(std::string("Topic ") + areas[i]);
            std::string notes;
            for (int k = 0; k <= i; ++k) notes += "Children choose, talk about and share what they find. ";
            table.FieldByName("Notes")->SetAsString(notes);
            // Odd rows get 300 equal bytes ('B' for i = 1, 'D' for i = 3). Even rows never assign
            // the column, so the seed holds rows with a picture and rows without one.
            if (i % 2 == 1) table.FieldByName("Picture")->SetAsString(std::string(300, char('A' + i)));
            table.Post();
        }
        table.Close();
        database->Close();
    }
    if (damagedDate) {
        // The damaged row is stored through the engine's cursor, where a field's raw stored value
        // can be set directly instead of going through a date conversion.
        auto writer = std::make_unique<TOAKLocalSession>();
        writer->SetDatabaseName(kFuzzDatabaseName);
        writer->SetDatabaseFileName(file);
        writer->GetPassword()->Key = password;
        writer->SetConnected(true);
        TOAKLocalCursor cursor;
        cursor.SetSession(writer.get());
        cursor.SetTableName("Topic");
        cursor.OpenTable(nullptr, nullptr, nullptr);
        uint8_t* record = cursor.AllocRecordBuffer();
        // The cursor works on the buffer it was last given, so the buffer is made current before
        // InitRecord fills it and PostRecord stores it.
        cursor.SetCurrentRecord(record);
        cursor.InitRecord(record, true);
        const int32_t day = -3;
        // Field 3 is "Planned", counted from 0 in the order of the AddField calls. Its stored form
        // is a 32-bit day number, here -3.
        SetFieldData(3, cursor.GetFieldDefs(), &day, record);
        cursor.PostRecord(true);
        // The cursor lets go of the buffer before it is freed, so that closing the table cannot
        // reach freed memory.
        cursor.SetCurrentRecord(nullptr);
        cursor.FreeRecordBuffer(record);
        cursor.CloseTable();
    }
    // Read only now, when the sessions above have left their scopes, so the bytes are those of a
    // closed database.
    const std::string bytes = ReadFile(file);
    Write("database", name, bytes);
    fs::remove_all(work);
    return bytes;
}

// The stored structures of a plain database file (layouts in OAKDiskPageManager.h, OAKInternalFile.h,
// OAKSystemFiles.h), for writing regression inputs: a sound file with one stored value damaged.
class TRawDatabase {
public:
    // Takes its own copy of the bytes, so each regression input starts again from the sound file
    // and carries one damage.
    explicit TRawDatabase(std::string bytes) : FBytes(std::move(bytes)) {}

    const std::string& Bytes() const { return FBytes; }
    // The division drops an unfinished page at the end. With 1,024-byte pages a file of 380 + 40 *
    // 1,024 + 500 bytes counts 40 pages.
    int32_t PageCount() const { return static_cast<int32_t>((FBytes.size() - kPages) / PageSize()); }
    // The type is the 16-bit value at byte 8 of the page's header.
    uint16_t PageType(int32_t page) const { return Get<uint16_t>(PagePos(page) + 8); }
    // The data area of a page.
    char* Data(int32_t page) { return FBytes.data() + PagePos(page) + kPageHeader; }
    // With the seeds' 1,024-byte pages this is 984 bytes.
    int32_t DataSize() const { return PageSize() - kPageHeader; }
    // The file cut `count` bytes into the page.
    std::string CutInside(int32_t page, int32_t count) const {
        // The count starts at the page's header, not at its data. For page 20 of 1,024-byte pages
        // and a count of 100, the result is 380 + 20,480 + 100 = 20,960 bytes: the header and 60
        // bytes of that page's data survive.
        return FBytes.substr(0, static_cast<size_t>(PagePos(page) + count));
    }

    // The content of the transacted internal file starting at the page (stored plain, uncompressed).
    std::string ReadInternal(int32_t start) const {
        // Joins the data areas of the chain's pages, then cuts out the content. The joined text
        // opens with a 10-byte file header whose 32-bit value at byte 1 is the content's size; the
        // rest of the last page is old filling and is left out.
        std::string chain;
        for (int32_t page : Chain(start))
            chain.append(FBytes, static_cast<size_t>(PagePos(page) + kPageHeader), static_cast<size_t>(DataSize()));
        const auto size = static_cast<size_t>(Get<int32_t>(PagePos(start) + kPageHeader + 1));
        return chain.substr(kFileHeader, size);
    }
    // Writes content (no longer than the chain holds) over the internal file, with its stored sizes.
    void WriteInternal(int32_t start, const std::string& content) {
        // Rebuilds the 10-byte file header: its own length at byte 0, the content size at byte 1
        // and the same size again at byte 5. Both sizes are equal because the content is stored
        // uncompressed.
        std::string chain(static_cast<size_t>(kFileHeader), '\0');
        chain[0] = static_cast<char>(kFileHeader);
        Put<int32_t>(chain, 1, static_cast<int32_t>(content.size()));
        Put<uint32_t>(chain, 5, static_cast<uint32_t>(content.size()));
        chain += content;
        size_t at = 0;
        for (int32_t page : Chain(start)) {
            // Spreads header and content over the pages, up to one data area each. Once everything
            // is written n is 0 and the remaining pages stay as they were. When the content got
            // shorter, its old tail also stays in the file, but behind the stored size.
            const size_t n = std::min(chain.size() - at, static_cast<size_t>(DataSize()));
            FBytes.replace(static_cast<size_t>(PagePos(page) + kPageHeader), n, chain, at, n);
            at += n;
        }
    }
    // The table list, as the system directory at page 2 names it.
    int32_t TableListStart() const {
        // The directory is a run of 5-byte entries: one byte for the kind, then the 32-bit start
        // page. Kind 1 is the table list; the answer is -1 when no entry has it.
        const std::string directory = ReadInternal(2);
        for (size_t i = 0; i + 5 <= directory.size(); i += 5)
            if (directory[i] == 1) return GetIn<int32_t>(directory, i + 1);
        return -1;
    }
    // The metadata file of the first table of the list.
    int32_t MetadataStart() const { return GetIn<int32_t>(ReadInternal(TableListStart()), 260); }

private:
    // Page 0 starts after 380 bytes of file header. Each page opens with 40 bytes of its own
    // header, and an internal file puts 10 more bytes before its content, in its first page only.
    static constexpr int64_t kPages = 380;
    static constexpr int32_t kPageHeader = 40;
    static constexpr int32_t kFileHeader = 10;

    // Copies the bytes out instead of casting a pointer, because stored values sit at odd
    // positions where a direct read would be misaligned.
    template <class T>
    static T GetIn(const std::string& s, size_t at) {
        T value{};
        std::memcpy(&value, s.data() + at, sizeof value);
        return value;
    }
    // Overwrites in place and does not lengthen the string, so the bytes from `at` on must already
    // exist.
    template <class T>
    static void Put(std::string& s, size_t at, T value) {
        std::memcpy(s.data() + at, &value, sizeof value);
    }
    template <class T>
    T Get(int64_t at) const {
        return GetIn<T>(FBytes, static_cast<size_t>(at));
    }
    // Taken from the file itself, the 16-bit value at byte 26, so the class follows whatever page
    // size the seed was made with.
    int32_t PageSize() const { return Get<uint16_t>(26); }
    int64_t PagePos(int32_t page) const { return kPages + static_cast<int64_t>(page) * PageSize(); }
    // Follows the next-page number at byte 10 of each page header. A negative number or one past
    // the last page ends the chain. The limit of 64 pages ends it too if the numbers run in a
    // circle, which caps an internal file at 64 * 984 bytes here.
    std::vector<int32_t> Chain(int32_t start) const {
        std::vector<int32_t> pages;
        for (int32_t page = start; page >= 0 && page < PageCount() && pages.size() < 64;
             page = Get<int32_t>(PagePos(page) + 10))
            pages.push_back(page);
        return pages;
    }

    std::string FBytes;
};

// Unlike Write it does not create the target's folder, so a seed of the same target must have been
// written before. The prefix sets these files apart from the ordinary seeds.
void WriteRegression(const std::string& target, const std::string& what, const std::string& bytes) {
    std::ofstream out(Root / target / ("regression-" + what), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Inputs that once broke the database reader, each the plain seed with one stored structure damaged.
void MakeDatabaseRegressions(const std::string& plain) {
    {
        // A stored text without its terminator: every byte of the "Area" column (6 characters and the
        // terminator, right after the 41 bytes of "Activity") is a character. The row is the last one stored, so
        // its key is the one compared with the others while the index, whose keys hold the whole column, is built.
        TRawDatabase file(plain);
        // The activity of the fourth and last row, used to find its record in the file's pages.
        const std::string activity = "Counting stones";
        for (int32_t page = 0; page < file.PageCount(); ++page) {
            if (file.PageType(page) != 10) continue;
            char* data = file.Data(page);
            // The search stops 48 bytes before the end of the data area, since the damage below
            // reaches 48 bytes from the start of the match. When nothing is found, std::search
            // returns that same end.
            char* at = std::search(data, data + file.DataSize() - 48, activity.begin(), activity.end());
            // Byte 41 from the match is where "Area" begins, and its first two characters "MD"
            // stay. Five more bytes fill the column's seven: "MDxxxxx", with no terminator left.
            if (at != data + file.DataSize() - 48) std::memset(at + 41 + 2, 'x', 5);
        }
        WriteRegression("database", "text-key-without-terminator", file.Bytes());
    }
    {
        TRawDatabase file(plain);
        const int32_t list = file.TableListStart();
        std::string entries = file.ReadInternal(list);
        // A table list entry opens with the length of its name. Setting it to 0 empties the name
        // while the characters and the entry's size stay, so the values behind it keep their
        // positions.
        entries[0] = 0;
        file.WriteInternal(list, entries);
        WriteRegression("database", "empty-table-name", file.Bytes());
    }
    {
        // The first table's name keeps its length, but its characters are all NUL: a name of nothing but blanks.
        TRawDatabase file(plain);
        const int32_t list = file.TableListStart();
        std::string entries = file.ReadInternal(list);
        // The length byte is read as unsigned, so that a length above 127 would not turn into a
        // negative count. For "Topic" it is 5, and bytes 1 to 5 become NUL.
        std::memset(entries.data() + 1, 0, static_cast<size_t>(static_cast<uint8_t>(entries[0])));
        file.WriteInternal(list, entries);
        WriteRegression("database", "blank-table-name", file.Bytes());
    }
    // Names in the metadata carry their length in front. Searching for the length byte together
    // with the text avoids matching the same letters inside something else.
    const std::string fieldName = std::string(1, char(5)) + "Title";
    // The first BLOB column, the one whose block size the engine checks.
    const std::string blobField = std::string(1, char(5)) + "Notes";
    {
        TRawDatabase file(plain);
        std::string metadata = file.ReadInternal(file.MetadataStart());
        const size_t at = metadata.find(fieldName);
        // The six bytes of length and name become a single zero length. Everything after it moves
        // up by five bytes, and WriteInternal stores the new, smaller size, so the rest of the
        // definitions still reads in step.
        metadata.replace(at, fieldName.size(), 1, '\0');
        file.WriteInternal(file.MetadataStart(), metadata);
        WriteRegression("database", "empty-field-name", file.Bytes());
    }
    {
        // The header ends inside its last value, the roots of the record and BLOB indexes.
        TRawDatabase file(plain);
        const std::string metadata = file.ReadInternal(file.MetadataStart());
        // Two bytes fewer than the last value needs. The stored size is lowered with the content,
        // so the file is consistent in itself and the shortage shows up only while the header is
        // being read.
        file.WriteInternal(file.MetadataStart(), metadata.substr(0, metadata.size() - 2));
        WriteRegression("database", "truncated-table-header", file.Bytes());
    }
    {
        // Name, object id, base and advanced type, size, compression algorithm and mode, then the block size.
        TRawDatabase file(plain);
        std::string metadata = file.ReadInternal(file.MetadataStart());
        // The block size lies 12 bytes behind the name: 4 for the object id, 1 and 1 for the two
        // types, 4 for the size, 1 and 1 for algorithm and mode. A change in that stored layout
        // changes this sum.
        const size_t at = metadata.find(blobField) + blobField.size() + 4 + 1 + 1 + 4 + 1 + 1;
        std::memset(metadata.data() + at, 0, 4);
        file.WriteInternal(file.MetadataStart(), metadata);
        WriteRegression("database", "blob-block-size-zero", file.Bytes());
    }
    {
        // The first compressed block of a "Notes" value claims far more uncompressed bytes than a field holds. A
        // block record: u32 compressed size, u32 uncompressed size, u32 CRC, i64 record length (20 + compressed).
        std::string bytes = plain;
        const auto word = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        // Looks at every byte position, as a block record may start anywhere in a page. The 20
        // bytes that five 32-bit words need must still fit before the end of the file.
        for (size_t at = 0; at + 20 <= bytes.size(); ++at) {
            const uint32_t packed = word(at);
            if (packed == 0 || packed > 1000 || word(at + 4) == 0 || word(at + 4) > 1000) continue;
            // The test that tells a block record from chance values: its 64-bit length is the
            // compressed size plus 20. For 50 compressed bytes the low word must be 70 and the
            // high word 0.
            if (word(at + 12) != packed + 20 || word(at + 16) != 0) continue;
            const uint32_t claimed = 0xF0000000u;
            // Replaces the uncompressed size alone, leaving compressed size, CRC and record length
            // true. The loop then stops, so one block is damaged.
            std::memcpy(bytes.data() + at + 4, &claimed, 4);
            break;
        }
        WriteRegression("database", "blob-block-beyond-field-size", bytes);
    }
    {
        // Left committing, so that it is rebuilt, with an index column that names no field: the rebuild's copy of the
        // table refuses the index.
        std::string bytes = plain;
        bytes[42] = 1;
        // The name with its length byte 8 and the zero byte before it. The literal is split in two
        // because "\x08" directly followed by the A of "Activity" would be read as a longer hex
        // escape.
        const std::string column = std::string("\0\x08", 2) + "Activity";
        const size_t at = bytes.find(column);
        // Byte 6 of the match is the letter v: two bytes come before the name, and v is its fifth
        // letter. The column then reads "Acti", the byte E8, "ity", which no field is called.
        if (at != std::string::npos) bytes[at + 6] = '\xe8';
        WriteRegression("database", "rebuild-index-field-shown-escaped", bytes);
    }
    {
        // The file ends inside its pages: pages its tables use are missing.
        const TRawDatabase file(plain);
        // Cuts the middle page 100 bytes in, so the later half of the pages is gone and one is
        // left incomplete.
        WriteRegression("database", "pages-in-use-cut-off", file.CutInside(file.PageCount() / 2, 100));
    }
}

// ---- report projects and page snapshots ----

// The shapes of the metafile seeds: two filled halves and an overlapping square.
const std::vector<TTestShape> kMetafileShapes = {
    {TRect{0, 0, 32, 48}, clBlue}, {TRect{32, 0, 64, 48}, clRed}, {TRect{16, 12, 48, 36}, clLime}};

// A page holding a bitmap control with a stored picture and a metafile control with stored bytes.
void MakePictureProject() {
    // The image controls must be registered before the second project loads the page, because
    // reading it back creates them by their class.
    RegisterVeroCsImageClasses();
    TVeroProjectManager first(nullptr);
    TMemoryStream base;
    {
        // The same detour as in MakeProjects: an empty project is saved, a page is appended to it
        // as an item, and a second project loads the result and saves it as the seed.
        TStreamHelper h(base);
        first.SaveToStream(h);
        TVeroPage page(&first);
        // The page owns the controls made below and is itself local to this scope, so it and they
        // are gone before the stream is read back.
        page.SetName("Page1");
        auto* bitmap = new TVeroBitmap(&page);
        bitmap->SetName("Bitmap1");
        bitmap->SetParent(&page);
        bitmap->SetMatchSide(msInside);
        TBitmap picture(4, 3);
        // Two of the four columns are painted red, so the stored picture is not one flat colour.
        picture.GetCanvas()->FillSolid(TRect{0, 0, 2, 3}, clRed);
        picture.SetPixelFormat(pf24bit);
        bitmap->SetImage(&picture);
        auto* meta = new TVeroMetaFile(&page);
        meta->SetName("MetaFile1");
        meta->SetParent(&page);
        TMetafile drawing;
        drawing.LoadFromBytes(TestEmf(40, 30, kMetafileShapes));
        meta->SetImage(&drawing);
        // The frame of a page item: the byte 3, the page's name, then the page inside a compressed
        // section. MakeProjects writes the same sequence, and the order is what the project's
        // reader expects.
        h.WriteByte(3);
        h.WriteCompactString("Page1");
        h.BeginCompressedSection();
        page.SaveToStream(h);
        h.EndCompressedSection();
    }
    TVeroProjectManager project(nullptr);
    base.SetPosition(0);
    TStreamHelper in(base);
    project.LoadFromStream(in);
    TMemoryStream m;
    TStreamHelper h(m);
    project.SaveToStream(h);
    Write("vro", "project-pictures", Bytes(m));
}

void MakeProjects() {
    // The project lists only pages it loaded itself: the pages are written as global page items, read back, then
    // set up and saved by the project.
    TVeroProjectManager first(nullptr);
    // Written once and read by both passes of the loop below.
    TMemoryStream base;
    {
        TStreamHelper h(base);
        first.SaveToStream(h);
        for (const char* name : {"Page1", "Page2"}) {
            TVeroPage page(&first);
            page.SetName(name);
            h.WriteByte(3);
            h.WriteCompactString(name);
            h.BeginCompressedSection();
            page.SaveToStream(h);
            h.EndCompressedSection();
        }
    }
    // One seed stored with compression method 0 and one with method 2. The base stream has to be
    // rewound in each pass, since the pass before has read it to its end.
    for (uint8_t method : {uint8_t(0), uint8_t(2)}) {
        TVeroProjectManager project(nullptr);
        base.SetPosition(0);
        TStreamHelper in(base);
        project.LoadFromStream(in);
        auto* plain = static_cast<TVeroPage*>(project.FindVeroComponent("Page1"));
        auto* sized = static_cast<TVeroPage*>(project.FindVeroComponent("Page2"));
        // Without both pages the seed would not hold what it is meant to, so that method is left
        // out rather than written half set up.
        if (plain == nullptr || sized == nullptr) continue;
        // Page1 keeps the default paper (its sizes are stored, its paper is not).
        sized->SetPageSize(5.0, 4.0);
        // A link from the second page to the first, so the stored project also contains a
        // reference between two pages.
        sized->SetGotoPage(plain);
        TMemoryStream m;
        TStreamHelper h(m);
        h.SetCompressionMethod(method);
        project.SaveToStream(h);
        Write("vro", "project-method" + std::to_string(method), Bytes(m));
    }
    MakePictureProject();
}

void MakeSnapshot() {
    TVPRenderDevice device(300);
    TMemoryStream m;
    TVrVPSWriter writer(nullptr);
    writer.SetDevice(&device);
    // The mode, the stream and the device are in place before Start, which begins the output;
    // Finish completes it, and only then are the stream's bytes taken.
    writer.SetStreamMode(smUser);
    writer.SetStream(&m);
    TBitmap picture(6, 4);
    picture.GetCanvas()->FillSolid(TRect{0, 0, 6, 4}, clBlue);
    picture.GetCanvas()->SetPixel(1, 1, clRed);
    // The calls up to Finish put text, pen and brush changes, lines, shapes and bitmaps into one
    // document, so a single seed leads the reader through many kinds of record.
    writer.Start();
    writer.SetFont("Arial", 14);
    writer.SetBold(true);
    writer.PrintXY(1, 1.5, "Kelbor");
    writer.PrintCenter("Planner", 4);
    writer.SetPen(clBlack, psSolid, 2, pmCopy);
    writer.MoveTo(1, 3);
    writer.LineTo(7, 3);
    writer.SetBrush(clRed, bsSolid, nullptr);
    writer.Rectangle(1, 4, 3, 5);
    writer.Ellipse(1, 6, 3, 8);
    writer.RoundRect(4, 6, 6, 8, 0.2, 0.2);
    writer.Arc(1, 1, 2, 2, 1, 1, 2, 2);
    writer.Pie(3, 1, 4, 2, 3, 1, 4, 2);
    writer.PrintBitmapRect(5, 4, 6, 5, &picture);
    writer.PrintBitmap(5, 1, 1, 1, &picture);
    writer.FillRect(TRect{50, 50, 80, 70});
    writer.NewPage();
    writer.PrintXY(1, 1, "Second page");
    writer.Finish();
    Write("vps", "two-pages", Bytes(m));

    // A bitmap stretched far beyond any page: drawing must clip before it allocates (a regression input).
    TMemoryStream huge;
    // The same writer starts a second document on a new stream. A picture of 6 by 4 pixels is
    // stretched over 4,000 units in each direction.
    writer.SetStream(&huge);
    writer.Start();
    writer.PrintBitmapRect(-2000, -2000, 2000, 2000, &picture);
    writer.Finish();
    Write("vps", "regression-huge-bitmap", Bytes(huge));
}

// ---- block decoders ----

const std::string kText =
    "Children count stones, sort leaves by size and tell stories about what they find. "
    "Children count stones, sort leaves by size and tell stories about what they find.";

void MakeBlocks() {
    // Layout of these seeds: selector byte 0, the algorithm, the uncompressed size in 4 bytes,
    // then the packed data.
    for (uint8_t algorithm : {caZLIB, caBZIP, caPPM}) {
        std::vector<uint8_t> packed;
        // An algorithm that cannot pack the text gets no seed, and the others are still written.
        if (!CompressBuffer(algorithm, 6, kText.data(), int64_t(kText.size()), packed)) continue;
        std::string seed(1, char(0));
        seed += char(algorithm);
        const uint32_t expected = uint32_t(kText.size());
        seed.append(reinterpret_cast<const char*>(&expected), 4);
        seed.append(packed.begin(), packed.end());
        Write("blob", "buffer-alg" + std::to_string(algorithm), seed);
    }
    for (uint8_t algorithm : {caNONE, caZLIB}) {
        TOAKMemoryStream underlying;
        TOAKCompressedBLOBDescriptor descriptor;
        // The text has 163 bytes, so blocks of 64 give three of them: 64, 64 and 35. The seed thus
        // holds full blocks and a shorter last one.
        descriptor.BlockSize = 64;
        descriptor.CompressionAlgorithm = algorithm;
        descriptor.CompressionLevel = 6;
        {
            TOAKCompressedBLOBStream blob(underlying, true, true, descriptor);
            blob.Write(kText.data(), int32_t(kText.size()));
            // Writing updates the block count, the sizes and the position, so the descriptor is
            // fetched after the write. The seed's header is made from this copy.
            descriptor = blob.GetDescriptor();
        }
        std::string seed(1, char(1));
        // Appends the fields one at a time rather than the whole structure, so that no padding
        // bytes get between them. The blob target has to take them in the same order.
        auto put = [&](const auto& v) { seed.append(reinterpret_cast<const char*>(&v), sizeof v); };
        put(descriptor.BlockSize);
        put(descriptor.BlockCount);
        put(descriptor.UncompressedSize);
        put(descriptor.Position);
        put(descriptor.CompressionAlgorithm);
        put(descriptor.CompressionLevel);
        underlying.SetPosition(0);
        std::string rest(size_t(underlying.GetSize()), '\0');
        underlying.Read(rest.data(), int32_t(rest.size()));
        Write("blob", "stream-alg" + std::to_string(algorithm), seed + rest);
    }
    TMemoryStream source, packed;
    source.WriteBuffer(kText.data(), int32_t(kText.size()));
    source.SetPosition(0);
    VeroCompressHook(2, source, packed);
    // The first byte picks the decoder for compressed sections, the second is the method handed to
    // it, the same 2 that packed the data.
    Write("blob", "lzw-section", std::string(1, char(2)) + std::string(1, char(2)) + Bytes(packed));
}

// ---- images, settings, rich text, filters ----

void MakeImages() {
    Write("metafile", "emf", AsString(TestEmf(64, 48, kMetafileShapes)));
    Write("metafile", "emfplus", AsString(TestEmfPlus(64, 48, kMetafileShapes)));
    Write("metafile", "wmf", AsString(TestWmf(64, 48, kMetafileShapes)));
    TTestEmfRecords more;
    // Records the filled shapes do not produce: a line, a bitmap and three kinds of text output.
    // They make up a metafile of their own, with an empty shape list.
    more.Line(TPoint{2, 40}, TPoint{60, 40}, clRed, 2);
    more.Bitmap(TRect{40, 4, 60, 20}, clBlue);
    more.Texts(TTestEmfRecords::ExtTextOutW, {{TPoint{2, 2}, "Sand"}}, 10, clBlack);
    more.Texts(TTestEmfRecords::PolyTextOutA, {{TPoint{2, 14}, "Water"}, {TPoint{30, 14}, "Play"}}, 10, clGreen);
    more.Texts(TTestEmfRecords::PolyTextOutW, {{TPoint{2, 26}, "Mud"}}, 10, clNavy);
    Write("metafile", "emf-lines-bitmaps-texts", AsString(TestEmfWith(64, 48, {}, more)));
    // A header whose description of 8 characters starts where the header ends, over the records after it.
    std::vector<uint8_t> outside = TestEmf(64, 48, kMetafileShapes);
    // In an EMF header the description's length is at byte 60, its position at byte 64 and the
    // header's own size at byte 4. Copying that size into the position makes the description start
    // at the first byte behind the header.
    StoreLE<uint32_t>(outside.data() + 60, 8);
    StoreLE<uint32_t>(outside.data() + 64, LoadLE<uint32_t>(outside.data() + 4));
    WriteRegression("metafile", "description-outside-header", AsString(outside));
    std::vector<uint32_t> pixels(5 * 3);
    // Every pixel differs while the channels stay apart: red grows by 1, green by 3 and blue by 5
    // per step. The last one, i = 14, is FF0E2A46, that is 14, 42 and 70.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 0x10305);
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit})
        Write("bmp", "format" + std::to_string(int(format)), [&] {
            const std::vector<uint8_t> bytes = EncodeBmp(5, 3, pixels, format);
            return std::string(bytes.begin(), bytes.end());
        }());
    // PNG as the bitmap writes it, of a photograph-like gradient and of a small flat image.
    TBitmap gradient;
    gradient.SetSize(7, 5);
    // Red rises by 36 per column, green by 48 per row, and blue is 17 times x xor y. No channel
    // passes 255, so none spills into the next: the pixel at x = 6, y = 4 is D8C022.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) gradient.ScanLine(y)[x] = uint32_t(x * 0x240000 + y * 0x3000 + (x ^ y) * 17);
    // The pixels were written straight into the rows, which the bitmap cannot notice by itself, so
    // it is told before it is encoded.
    gradient.Modified();
    Write("png", "gradient", AsString(gradient.SaveToPNGBytes()));
    TBitmap flat;
    flat.SetSize(2, 1);
    Write("png", "flat", AsString(flat.SaveToPNGBytes()));
}

void MakeIni() {
    const fs::path file = fs::temp_directory_path() / "kelbor-seed.ini";
    // An INI file keeps what is already in it, so a file left from an earlier run would add its
    // values to the seed.
    fs::remove(file);
    {
        TIniFile ini(file.string());
        ini.WriteString("Planner", "Last Topic", "Sand play");
        ini.WriteInteger("Planner", "Width", 800);
        ini.WriteBool("Planner", "Maximised", true);
        ini.WriteDateTime("Planner", "Saved", EncodeDate(2026, 3, 10) + EncodeTime(9, 30, 0, 0));
        // Names and a value that need escaping: quotes and a closing bracket in the section, a key
        // that starts with an equals sign, and a value with a leading space, a tab and a line
        // break.
        ini.WriteString("Odd \"names\"]", "=key", " spaced\ttext\r\n");
        TMemoryStream bytes;
        bytes.WriteBuffer("\x01\x02\xff", 3);
        bytes.SetPosition(0);
        ini.WriteBinaryStream("Binary", "Data", bytes);
    }
    Write("ini", "settings", ReadFile(file));
    fs::remove(file);
}

void MakeTexts() {
    Write("rtf", "formatted",
          "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
          "{\\colortbl;\\red255\\green0\\blue0;}"
          "\\f0\\fs20 Plain \\b bold\\b0  \\i italic\\i0 \\cf1 red\\cf0\\par"
          "\\f1\\fs28 Second line\\tab tabbed \\'e9\\par}");
    Write("filter", "comparison", "(Area = 'CD' OR Area = 'MD') AND Places >= 6");
    Write("filter", "literals",
          "Planned > DATE '2026-03-10' AND Starts < TIME '10:30:00' AND "
          "Stamp <> TIMESTAMP '2026-01-01 12:00:00'");
    // Minute 60 is one past the last valid minute, so the literal has the right form but names no
    // time.
    Write("filter", "regression-impossible-time", "Starts = TIME '10:60:00'");
    Write("filter", "functions", "UPPER(Activity) LIKE 'S%' AND Notes IS NOT NULL AND Cost * 2 BETWEEN 1 AND 5");

    // SQL scripts over the sql target's table T (A INTEGER, B VARCHAR(20), C DATE, D FLOAT).
    Write("sql", "create-table",
          "CREATE TABLE U (K INTEGER, Name VARCHAR(30), Cost MONEY, PRIMARY KEY (K));\n"
          "CREATE INDEX UName ON U (Name DESC);\nDROP INDEX U.UName;\nDROP TABLE U");
    Write("sql", "insert-values",
          "CREATE TABLE U (K INTEGER, Name VARCHAR(30));\n"
          "INSERT INTO U (K, Name) VALUES (1, 'sand'), (2, NULL);\n"
          "INSERT INTO U SELECT A + 10, B FROM T WHERE A > 1;\nSELECT * FROM U ORDER BY K");
    Write("sql", "join",
          "SELECT T.A, T.B, X.D FROM T INNER JOIN T X ON X.A <= T.A WHERE T.C IS NULL\n"
          "UNION SELECT T.A, NULL, 0 FROM T CROSS JOIN T Y LEFT OUTER JOIN T Z ON Z.A = Y.A + 1");
    Write("sql", "group",
          "SELECT B, COUNT(*) AS N, SUM(D), MAX(C) FROM T WHERE C IS NULL OR C > DATE '2001-01-01'\n"
          "GROUP BY B HAVING COUNT(*) > 0 ORDER BY 2 DESC");
    Write("sql", "set-operations",
          "SELECT A, B FROM T UNION ALL SELECT A * 2, UPPER(B) FROM T\n"
          "EXCEPT SELECT 2, 'two' FROM T INTERSECT SELECT A, B FROM T");
    // The first inserted row is committed and the second rolled back, so both ends of a
    // transaction are reached.
    Write("sql", "transaction",
          "START TRANSACTION;\nINSERT INTO T VALUES (4, 'four', NULL, 4.25);\nCOMMIT;\n"
          "START TRANSACTION;\nINSERT INTO T (A) VALUES (5);\nROLLBACK");
    Write("sql", "subqueries",
          "SELECT A, (SELECT MAX(D) FROM T X WHERE X.A < T.A) FROM T\n"
          "WHERE A IN (SELECT A FROM T WHERE B IS NOT NULL) AND EXISTS ((SELECT B FROM T Y WHERE Y.A = T.A))\n"
          "OR A > ALL (SELECT A FROM T WHERE D > 100) OR A = SOME (SELECT A + 1 FROM T)");
    Write("sql", "update-delete",
          "UPDATE T SET D = D * 2, B = 'x' WHERE A = (SELECT MIN(A) FROM T);\n"
          "UPDATE T AS R SET (R.B, C) = (SELECT B, C FROM T Z WHERE Z.A = R.A - 1) WHERE A > 1;\n"
          "DELETE FROM T WHERE NOT EXISTS (SELECT A FROM T Z WHERE Z.A = T.A + 1);\nSELECT * FROM T");
    std::string nested = "SELECT A FROM T WHERE EXISTS ";
    // Forty levels opened here, one more subquery inside them that closes itself, and forty
    // closing brackets: 42 SELECTs in all. The brackets must balance, or the parser would stop at
    // a syntax error instead of going through the depth.
    for (int i = 0; i < 40; ++i) nested += "(SELECT A FROM T WHERE EXISTS ";
    Write("sql", "nested-subqueries", nested + "(SELECT A FROM T)" + std::string(40, ')'));
}

// ---- script modules and byte code (the script target: even first byte a module stream, odd raw code) ----

std::string Compact(uint32_t v) {
    // Packs a number into one to three bytes, the top bits of the first telling how many follow. 4
    // becomes 04, 300 becomes 81 2C, and 4000 hex becomes C0 40 00. The three-byte form has room
    // for 22 bits, so v must stay below 400000 hex.
    std::string out;
    if (v < 0x80) {
        out += char(v);
    } else if (v < 0x4000) {
        out += char(0x80 + (v >> 8));
        out += char(v & 0xFF);
    } else {
        out += char(0xC0 + (v >> 16));
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    }
    return out;
}

void MakeScriptSeeds() {
    // Enter; Value := Value + Suffix through globals; a string compare, a test and a jump; an external call; return.
    std::string code;
    // The pieces are built with explicit lengths because the code contains zero bytes, at which a
    // plain literal would end. An operand byte of 80 hex plus n stands for the global at offset n:
    // 80 is G0, 84 is G4, 88 is G8.
    code += std::string("\x0a\x00", 2);                              // Enter(0)
    code += std::string("\x03\x18", 2);                              // push [frame + 12]
    code += "\x06" + Compact(4) + "\x80" + std::string("abc\0", 4);  // G0 := 'abc', push @G0
    code += std::string("\x8a\x84\x09\x04", 4);                      // G4 := Value + G0
    code += std::string("\x01\x84\x01\x80\x41\x88", 6);              // G4 < G0 -> G8 (pushed)
    code += "\x8b";                                                  // test
    code += "\x19" + Compact(2 * 3);                                 // jump if true, 3 forward
    code += std::string("\x11\x88\x17\x00\x00\x00\x00", 7);          // gather G8; external call
    code += std::string("\x0f\x80\x0f\x84\x13\x00", 6);              // release G0, G4; return
    TRCPUModule module;
    module.SetName("Page1");
    // Room for the globals the code uses; the highest here is G8.
    module.SetDataSize(64);
    module.SetCode(std::vector<uint8_t>(code.begin(), code.end()));
    // The fix-up points at the four zero bytes of the external call's operand. The release and
    // return sequence behind them is 6 bytes and the operand 4, so it starts 10 bytes before the
    // end. Code added after the call changes this number.
    module.AddFixup("SYSFUNC.BEEP", static_cast<int32_t>(code.size()) - 10);
    module.AddPendingImport("Report1");
    // Add answers the plain pointer to the type it now holds. The record, the class and the
    // function type below refer to it, so it has to be added first.
    TBaseType* str = module.Types().Add(std::make_unique<TSimpleType>(11, 0));
    auto record = std::make_unique<TRecordType>();
    record->AddMember("Name", std::make_unique<TStructureMember>(str, 0));
    record->AddMember("Total", std::make_unique<TPropertyMember>(str, 1, 2, 3));
    TBaseType* rec = module.Types().Add(std::move(record));
    module.Types().Add(std::make_unique<TArrayType>(rec, std::vector<TRange>{{1, 4, {}}}));
    auto cls = std::make_unique<TClassType>("TThing", nullptr);
    cls->AddMember("Run", std::make_unique<TMethodMember>(nullptr, 0));
    module.Types().Add(std::move(cls));
    auto func = std::make_unique<TFuncType>(str);
    func->AddParam("Value", 1).Type = str;
    module.Types().Add(std::move(func));
    module.IDs().Add(std::make_unique<TVarID>("Suffix", str, 0));
    module.IDs().Add(std::make_unique<TFuncID>("Title_OnGetText", nullptr, 0));
    module.IDs().Add(std::make_unique<TConstID>("Limit", nullptr, std::vector<uint8_t>{1, 2, 3, 4}));
    module.IDs().Add(std::make_unique<TOpID>("+", str, 3));
    TMemoryStream stream;
    // The zero byte is even, which makes the script target read the rest as a module stream.
    stream.WriteBuffer("\0", 1);
    module.SaveToStream(stream);
    Write("script", "module", Bytes(stream));

    // Raw code: integer loop, extended and currency arithmetic, a near call, a suspend.
    Write("script", "loop",
          std::string("\x01"
                      "\x01\x80\x01\x84\x2a\x88\x8b\x1a\x08"  // G0 > G4 -> G8; exit when false
                      "\x01\x80\x01\x8c\x7e\x1f\x15"          // G0 -= G12; back to the top
                      "\x89",
                      18));
    // The operands are G16 and G32 with the result in G48 each time. The length counts the
    // selector byte, three groups of 6 and the final stop: 20.
    Write("script", "arith",
          std::string("\x01"
                      "\x01\x90\x01\xa0\x55\xb0"  // ext divide
                      "\x01\x90\x01\xa0\x58\xb0"  // cur multiply
                      "\x01\x90\x01\xa0\x4b\xb0"  // int divide (by zero)
                      "\x89",
                      20));
    // Library modules named after external function modules, so that their fix-ups reach the engine's functions:
    // routines with arguments (a string result without a slot included) and a method with a nil Self.
    const auto library = [](const char* name, const std::string& body, const std::vector<const char*>& externals) {
        // The opening shared by both libraries: enter, then G0 := '$1F'. It is 9 bytes long, which
        // the fix-up positions build on.
        std::string code = std::string("\x0a\x00", 2) + "\x06" + Compact(4) + "\x80" + std::string("$1F\0", 4);
        std::vector<int32_t> cells;
        for (size_t i = 0; i < externals.size(); ++i) {
            code += body;
            // Noted before the call is appended: the operand starts one byte behind the opcode.
            // With a 6-byte body the first call stands at 15 and its operand at 16; the next
            // operand follows 11 bytes later, at 27.
            cells.push_back(static_cast<int32_t>(code.size()) + 1);
            code += std::string("\x17\x00\x00\x00\x00", 5);
        }
        code += std::string("\x0f\x80\x13\x00", 4);
        TRCPUModule module;
        module.SetName(name);
        module.SetDataSize(64);
        module.SetCode(std::vector<uint8_t>(code.begin(), code.end()));
        // Names and positions are matched by index, so both lists must have the same order and
        // length.
        for (size_t i = 0; i < externals.size(); ++i) module.AddFixup(externals[i], cells[i]);
        TMemoryStream stream;
        stream.WriteBuffer("\0", 1);
        module.SaveToStream(stream);
        return Bytes(stream);
    };
    // Each routine gets the same three gathered globals G0, G4 and G8, G0 being the text '$1F'.
    Write("script", "sysfunc",
          library("SYSFUNC", std::string("\x11\x80\x11\x84\x11\x88", 6), {"STRTOINT", "COPY", "ROUND", "LN"}));
    Write("script", "vrclass",
          library("VRCLASS", std::string("\x11\x84\x11\x88\x11\x8c", 6),
                  {"TVEROCOMPONENT.XU2I", "TVEROCONTROL.GETBOUNDSRECT"}));
    Write("script", "call-suspend",
          std::string("\x01"
                      "\x15\x04\x89"                           // call 4; stop
                      "\x0a\x04\x8c\x10\xc1\x00\x8d\x14\x00",  // enter; suspend; ...
                      13));
    // Raw code that doubles G0 to 16 MiB, then copies it for ever: G4 := G0 + G8 (a regression input).
    TRCPUCodeBuilder copies;
    // Sets G0 to a single character, the start value for the doubling below.
    copies.Op(6).Compact(2).Data(0).Text("x").Op(9).Compact(4);
    // Each pass sets G0 := G0 + G0. Starting from one character, 24 passes give 2 to the power 24,
    // that is 16,777,216 characters.
    for (int i = 0; i < 24; ++i) copies.Op(1).Data(0).Op(1).Data(0).Op(138).Data(0).Op(9).Compact(4);
    copies.Op(6).Compact(2).Data(8).Text("y").Op(9).Compact(4);
    const int top = copies.NewLabel();
    // The label is marked before the copy and the jump leads back to it without a condition, so
    // the copy repeats until something outside the code stops it.
    copies.Mark(top).Op(1).Data(0).Op(1).Data(8).Op(138).Data(4).Op(9).Compact(4).Jump(31, top);
    const std::vector<uint8_t> copyCode = copies.Finish();
    WriteRegression("script", "string-copy-loop", "\x01" + std::string(copyCode.begin(), copyCode.end()));
}

// ---- the UI library's compressed stream, object records and encoded settings ----

void MakeElmSeeds() {
    // Material with much to shorten: the same words again and again, a digit that runs from 0 to
    // 6, and 20 spaces after every fifth entry. It comes to 6,320 bytes.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Sand play " + std::to_string(i % 7) + (i % 5 == 0 ? std::string(20, ' ') : ";");
    // Packed data can turn out longer than its input, so the buffer gets the library's slack on
    // top. blockSize then says how much of it was used.
    std::vector<uint8_t> block(text.size() + ELMCompressSlack);
    const uint32_t blockSize =
        ELMLZRWCompress(reinterpret_cast<const uint8_t*>(text.data()), block.data(), uint32_t(text.size()));
    Write("elmstream", "block", std::string(reinterpret_cast<const char*>(block.data()), blockSize));

    TMemoryStream plain, packed;
    plain.WriteBuffer(text.data(), int64_t(text.size()));
    plain.SetPosition(0);
    ELMCompressStream(plain, packed, plain.GetSize());
    Write("elmstream", "stream", Bytes(packed));

    // The same three scalars in the same order as the elmstream target reads them back from a
    // record: short text, boolean, integer.
    const auto scalars = [](TStream& s) {
        ELMWriteShortString(s, "Planner");
        ELMWriteBool(s, true);
        ELMWriteInteger(s, 800);
    };
    for (const bool compressed : {false, true}) {
        TMemoryStream record;
        ELMWriteObject(record, scalars, compressed);
        Write("elmstream", std::string("object-") + (compressed ? "compressed" : "plain"), Bytes(record));
    }
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(5, 3);
    TMemoryStream picture;
    ELMWriteBitmap(picture, bitmap, true, pf24bit);
    Write("elmstream", "bitmap-compressed", Bytes(picture));

    TELMFillObject fill;
    fill.SetStyle(sfGradient);
    // Two-colour mode is switched off and three colours are stored, so the settings carry a colour
    // list. Three lies within the 2 to 236 colours the elmstream target accepts.
    fill.GetGradient()->SetTwoColors(false);
    fill.GetGradient()->SetColorList({clRed, clLime, clBlue});
    fill.GetBrush()->SetStyle(bsCross);
    TMemoryStream fillSettings;
    {
        TWriter writer(fillSettings);
        writer.WriteProperties(&fill);
    }
    Write("elmstream", "fill-settings", Bytes(fillSettings));
    TELMBevel bevel;
    bevel.SetMode(bmEdge);
    bevel.SetBorderSides(TELMFrameSides{fsLeft, fsTop});
    bevel.SetBorderInnerWidth(3);
    TMemoryStream bevelSettings;
    {
        TWriter writer(bevelSettings);
        writer.WriteProperties(&bevel);
    }
    Write("elmstream", "bevel-settings", Bytes(bevelSettings));

    TELMIniCtrl ini(nullptr);
    // The mode is set before encoding. The text ends in two bytes that are not printable, so the
    // encoded form has to stand for them too.
    ini.SetCryptMode(icmTextKey);
    Write("elmstream", "printable", ini.EncodeString("fuzz-password \x01\xff"));

    TELMButtonFace face;
    // Each entry gets its own index and an alternating 0 or 1, so a swapped or shifted entry would
    // show.
    for (uint16_t k = 0; k < face.Entries.size(); ++k) face.Entries[k] = {k, uint16_t(k % 2)};
    TMemoryStream faceTable;
    ELMWriteButtonFaceIndices(faceTable, face, clFuchsia);
    Write("elmstream", "button-face-table", Bytes(faceTable));
}

// ---- the UI library's containers, buffer stream and wave image ----

void MakeElmContainerSeeds() {
    TELMStringList strings(nullptr);
    // Three variants in one list: a plain item, a compressed one, and one with a description.
    // Their identifiers run from 0 to 2.
    for (int i = 0; i < 3; ++i) {
        auto* item = static_cast<TELMStringListItem*>(strings.Add());
        item->GetItems()->Add("line " + std::to_string(i));
        item->SetCompressed(i == 1);
        item->SetDescription(i == 2 ? "third" : "");
        item->SetIdent(uint16_t(i));
    }
    // The same list in both layouts, as the container target reads its input once as plain and
    // once as indexed.
    for (const bool indexed : {false, true}) {
        TMemoryStream m;
        strings.SaveToStream(m, indexed);
        Write("elmcontainer", std::string("strings-") + (indexed ? "indexed" : "plain"), Bytes(m));
    }

    // A small PCM wave: one channel, 8,000 samples a second, 8 bits each, and four samples of 80
    // hex, the middle value that means silence. The first piece is given its length of 36 because
    // it contains zero bytes.
    const std::string wave =
        std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0", 36) + "data" +
        std::string("\x04\0\0\0", 4) + std::string(4, char(0x80));
    Write("elmcontainer", "wave", wave);
    TELMWaveList waves(nullptr);
    // The same wave twice, stored plain and compressed.
    for (const bool compressed : {false, true}) {
        auto* item = static_cast<TELMWaveListItem*>(waves.Add());
        TMemoryStream bytes;
        bytes.WriteBuffer(wave.data(), int64_t(wave.size()));
        bytes.SetPosition(0);
        item->GetWave()->LoadFromStream(bytes);
        item->SetCompressed(compressed);
    }
    TMemoryStream waveList;
    waves.SaveToStream(waveList, true);
    Write("elmcontainer", "waves", Bytes(waveList));

    TELMImageList images(nullptr);
    // Item 0 has no mask and is uncompressed, item 1 has a mask and is compressed. The strip is 8
    // pixels wide for images of 4, so it holds two images side by side.
    for (const bool masked : {false, true}) {
        TELMImageListItem* item = images.AddList(4, 3, masked);
        item->SetCompressed(masked);
        TBitmap strip(8, 3);
        strip.GetCanvas()->GetBrush()->SetColor(clRed);
        strip.GetCanvas()->FillRect(TRect{0, 0, 3, 2});
        item->Add(&strip);
    }
    TMemoryStream imageList;
    images.SaveToStream(imageList, true);
    Write("elmcontainer", "images", Bytes(imageList));
    TMemoryStream oneImageItem;
    // The masked and compressed item is the one chosen for the single record.
    images.GetItem(1)->SaveToStream(oneImageItem);
    Write("elmcontainer", "image-item", Bytes(oneImageItem));

    TELMBitmapList bitmaps(nullptr);
    auto* picture = static_cast<TELMBitmapListItem*>(bitmaps.Add());
    TBitmap small(3, 2);
    picture->SetBitmap(&small);
    picture->SetPixelFormat(spf4bit);
    // A second item without a picture, so the stream also holds an empty record.
    bitmaps.Add();
    TMemoryStream bitmapList;
    bitmaps.SaveToStream(bitmapList, false);
    Write("elmcontainer", "bitmaps", Bytes(bitmapList));

    const auto properties = [](TPersistent& object) {
        TMemoryStream m;
        TWriter writer(m);
        writer.WriteProperties(&object);
        return Bytes(m);
    };
    Write("elmcontainer", "wave-property", properties(*waves.GetItem(0)->GetWave()));
    Write("elmcontainer", "strip-properties", properties(*images.GetItem(0)));
    TELMFaceController faces(nullptr);
    auto* fill = static_cast<TELMFillObject*>(faces.GetSettingObjects()->AddNew("TELMFillObject"));
    fill->SetStyle(sfGradient);
    // The colour object must be in the list under the name "Hot" before the state below looks it
    // up, since the setting is linked to the object that Find answers.
    faces.GetSettingObjects()->AddNew("TELMColorObject", "Hot");
    auto* hot = static_cast<TELMCFCStateObject*>(faces.GetStates()->Add());
    hot->SetKind(ELMStateKindByName("Hot"));
    hot->AddSetting("Hot", faces.GetSettingObjects()->Find("Hot"));
    Write("elmcontainer", "face-controller", properties(faces));
    TELMMMButtonFaceController buttonFaces(nullptr);
    buttonFaces.GetButtonFace().Entries[3] = {7, 1};
    Write("elmcontainer", "button-face-controller", properties(buttonFaces));

    TELMDynLIFOBuffer buffer;
    // The buffer holds untyped blocks and asks this callback for their size when it writes them.
    // Both texts have 5 letters and a terminator, so 6 is right for either; a block of another
    // length would need another answer.
    buffer.SetOnGetDataSize([](TObject*, void*, int32_t& size) { size = 6; });
    for (const char* text : {"first", "other"}) {
        void* block = std::malloc(6);
        std::memcpy(block, text, 6);
        buffer.Push(block);
    }
    TMemoryStream buffered;
    buffer.WriteToStream(buffered);
    Write("elmcontainer", "buffer", Bytes(buffered));
}

// ---- sample data sources, the parts of a folder joined by "%%%%" lines ----

void MakeSampleSourceSeeds() {
    const std::string header =
        "# The topic the planner opens first and the plan dates.\n"
        "Topic: Weather\nStart: 07/09/2026\nEnd: 16/10/2026\n";
    const std::string weather =
        "# Weather: sun and rain.\nTopic: Weather\n\n"
        "Activity: Rain sounds\nArea: CD\nArea of Provision: Music area\n"
        "Aspect: Music and dance\n"
        "Learning Intention: To make sounds that grow louder and quieter.\n"
        "Resources:\n  - rainmakers, shakers, drums\n  - a large umbrella\n"
        "What To Do:\n  Sit in a circle and make a storm.\n\n  Repeat with instruments.\n"
        "EL1: Key questions and words\n  How can we make it sound like rain?\n";
    // The name holds a two-byte UTF-8 letter, so a reader that counts bytes as characters meets a
    // difference here.
    const std::string sea =
        "Topic: Under the Sea\n\nActivity: Cr\xc3\xaape paper fish\nArea: PD\n"
        "Area of Provision: Creative area\nAspect: Using equipment\n"
        "Learning Intention: To cut and stick.\nWhat To Do:\n  Cut fins and tails.\n";
    // The separator between the parts of one input. The line break in front of it makes sure that
    // it starts a line of its own even when a part does not end with one.
    const std::string cut = "\n%%%%\n";
    Write("samplesources", "header-and-topic", header + cut + weather);
    // The build supplies this path. ReadFile gives an empty text for a file it cannot open, so a
    // wrong path leads to empty parts and not to an error.
    const fs::path shipped = KELBOR_SAMPLE_SOURCES;
    Write("samplesources", "shipped",
          "Topic: All About Me\nStart: 07/09/2026\nEnd: 16/10/2026\n" + cut +
              ReadFile(shipped / "topics" / "all-about-me.txt") + cut +
              ReadFile(shipped / "loaded" / "under-the-sea.txt"));
    // Five parts: the header, a full topic, two topics that consist of their title line alone, and
    // one more full topic.
    Write("samplesources", "three-topics-and-import",
          header + cut + weather + cut + "Topic: Growing\n" + cut + "Topic: Journeys\n" + cut + sea);
}

// ---- data rows: a column count byte, one type byte per column, then the row ----

void MakeDataRowSeeds() {
    const auto row = [](const std::string& name, const std::vector<TVeroDataFieldInfo>& columns,
                        const std::vector<TVrTestCell>& cells) {
        // The first byte is the number of columns less one, so 0 means one column. The row
        // "numbers" starts with 3, then four type bytes, then the encoded cells.
        std::string bytes(1, char(columns.size() - 1));
        for (const TVeroDataFieldInfo& column : columns) bytes += char(column.DataType);
        const std::vector<uint8_t> encoded = VrTestRow(columns, cells);
        bytes.append(encoded.begin(), encoded.end());
        Write("datarow", name, bytes);
    };
    row("numbers", VrTestColumns({{"I", dtInteger}, {"F", dtFloat}, {"C", dtCurrency}, {"L", dtInt64}}),
        {TVrTestCell("42", "forty-two"), "2.5", "-3.75", "5000000000"});
    row("texts", VrTestColumns({{"S", dtString}, {"B", dtBoolean}, {"M", dtMemo}, {"G", dtGraphic}}),
        {TVrTestCell("Bug hunt", "Bug hunt!"), "1", "Lift the logs", TVrTestCell()});
    // Dates are day numbers with the time as a fraction: 45000 is 15 March 2023, 0.75 is 18:00,
    // and 45000.5 is noon of that day. The BCD column gets an empty cell.
    row("dates", VrTestColumns({{"D", dtDate}, {"T", dtTime}, {"DT", dtDateTime}, {"N", dtBCD}, {"X", dtBlob}}),
        {"45000", "0.75", "45000.5", TVrTestCell(), "\x01\x02"});
}

// Data-connection answers as this system's server writes them, behind the byte that picks the reader.
void MakeDataAnswerSeeds() {
    const auto answer = [](const std::string& name, char reader, const std::function<void(TVeroWire&)>& write) {
        std::vector<uint8_t> buffer(4096);
        // The wire writes into a fixed buffer, so an answer has to fit in 4,096 bytes. Finish
        // comes before Position is read, and only the bytes up to that position go into the seed.
        TVeroWire wire(buffer.data(), buffer.size());
        write(wire);
        wire.Finish(0);
        Write("dataanswer", name,
              std::string(1, reader) + std::string(buffer.begin(), buffer.begin() + wire.Position()));
    };
    answer("hello", 0, [](TVeroWire& w) {
        TVeroHello hello;
        hello.Name = "VrDataSetConnection1";
        WriteVeroHello(w, hello);
    });
    answer("columns", 1, [](TVeroWire& w) {
        // The number of columns, then for each column pairs of a tag and its value, closed by an
        // empty string. The second column leaves out the tag W and brings T and D instead, so the
        // two differ in what they state.
        w.WriteInt32(2);
        for (const char* s : {"N", "Title", "W", "40", "L", "Topic title", ""}) w.WriteString(s);
        for (const char* s : {"N", "Year", "T", "dtInteger", "D", "Year group", ""}) w.WriteString(s);
    });
    answer("row", 2, [](TVeroWire& w) {
        w.WriteByte(0);
        const std::vector<uint8_t> row = VrTestRow(VrTestColumns({{"S", dtString}, {"I", dtInteger}}),
                                                   {TVrTestCell("Den building"), TVrTestCell("3", "three")});
        w.WriteBytes(row.data(), row.size());
    });
    answer("filter", 3, [](TVeroWire& w) {
        // A condition is three strings followed by its data type as a 32-bit integer. Two
        // conditions of different types are written one after the other.
        for (const char* s : {"Area", "=", "PSED"}) w.WriteString(s);
        w.WriteInt32(dtString);
        for (const char* s : {"Year", "=", "2"}) w.WriteString(s);
        w.WriteInt32(dtInteger);
        w.WriteInt32(2);
        w.WriteString("");
    });
    answer("sorts", 4, [](TVeroWire& w) {
        w.WriteString("Title");
        w.WriteString("");
    });
}

// ---- data-text expressions, as the report designer stores them in data texts and memos ----

void MakeDataExprSeeds() {
    Write("dataexpr", "fields", "First & <Full Name> + ', ' + Kids.Age;");
    // Both kinds of quotes, each with its own sign doubled inside: 'Tom''s' stands for Tom's, and
    // the last literal for say "hi".
    Write("dataexpr", "literals", "'Dear ' + First + \"!\" & 'Tom''s' + \"say \"\"hi\"\"\"");
    Write("dataexpr", "report-values", "REPORT.CurrentPage & report.TotalPages + REPORT.DateShort & PIVAR.Total");
    Write("dataexpr", "params", "PARAM.Blank(PARAM.Title(First) & Areas.Name) + PARAM.Title");
}

// ---- the registry store, written by the registry itself ----

void MakeRegistrySeeds() {
    const fs::path home = fs::temp_directory_path() / "kelbor-seeds-registry";
    fs::remove_all(home);
    fs::create_directories(home);
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer getenv returns may stop being valid when the variable is
    // set below.
    const std::string savedValue = saved != nullptr ? saved : "";
    // Sends the settings folder to a temporary place, so the registry objects below do not write
    // into the user's own settings.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    {
        TRegistry registry;
        registry.OpenKey("\\Software\\Murvale\\Kelbor2\\Planner", true);
        registry.WriteString("Last Topic", "Sand play");
        registry.WriteExpandString("Folder", "$HOME/Kelbor");
        registry.WriteInteger("Width", -800);
        registry.WriteBool("Maximised", true);
        registry.WriteDateTime("Saved", EncodeDate(2026, 3, 10) + EncodeTime(9, 30, 0, 0));
        const uint8_t bytes[] = {1, 2, 0xFF, 0};
        registry.WriteBinaryData("Bytes", bytes, sizeof bytes);
        // From here on the keys belong to the other root, so the store holds values of both.
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.OpenKey("Software\\Murvale\\Shared", true);
        registry.WriteString("Odd = [name]", "text\twith\r\nbreaks");
        TRegIniFile ini("Software\\Murvale\\Kelbor2");
        ini.WriteString("Window", "Left", "12");
        ini.WriteInteger("Window", "Top", 40);
        ini.WriteBool("Window", "Visible", false);
    }
    // Must run before the variable is put back: GetSettingsFolder has to name the temporary
    // folder. The registry objects have left their scope by then.
    Write("registry", "store", ReadFile(GetSettingsFolder() + "/registry.ini"));
    // A variable that was not set is removed again rather than set to an empty text, which would
    // be a different state.
    if (saved != nullptr)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(home);
}

// ---- whole component streams of the report: a page record (mode byte 0) and imported records (mode byte 1) ----

void MakeComponentSeeds() {
    RegisterVeroStdClasses();
    RegisterVeroCsDataClasses();
    RegisterVeroCsDrawClasses();
    RegisterVeroCsBarsClasses();
    RegisterVeroCalcClasses();
    TVeroProjectManager project(nullptr);
    auto* page = new TVeroPage(&project);
    page->SetName("Page1");
    page->SetParent(&project);
    page->SetPageSize(8.5, 11);
    // Names a new control and hangs it under its parent. The answer has the base type, which is
    // why callers cast it back before setting a property of their own class.
    const auto add = [page](TVeroComponent* c, const char* name, TVeroComponent* parent) {
        c->SetName(name);
        c->SetParent(parent);
        return c;
    };
    // The tree: the region holds the data band, and the band holds the text, the data text and the
    // total. Memo, rectangle, line and bar code stand directly on the page.
    auto* region = static_cast<TVeroRegion*>(add(new TVeroRegion(page), "Region1", page));
    auto* band = add(new TVeroDataBand(page), "DataBand1", region);
    auto* text = static_cast<TVeroText*>(add(new TVeroText(page), "Text1", band));
    text->SetText("Children's names");
    auto* data = static_cast<TVeroDataText*>(add(new TVeroDataText(page), "DataText1", band));
    data->SetDataField("First & Kids.Last");
    data->SetLookupDisplay("Areas.Name");
    auto* memo = static_cast<TVeroMemo*>(add(new TVeroMemo(page), "Memo1", page));
    memo->SetText("Sand play\r\nStory time");
    add(new TVeroRectangle(page), "Rectangle1", page);
    add(new TVeroLine(page), "Line1", page);
    auto* bars = static_cast<TVeroEANBarCode*>(add(new TVeroEANBarCode(page), "EAN1", page));
    // Twelve digits, an EAN-13 number without its check digit.
    bars->SetText("501234567890");
    auto* total = static_cast<TVeroCalcTotal*>(add(new TVeroCalcTotal(page), "CalcTotal1", band));
    total->SetDataField("Age");
    TMemoryStream whole;
    {
        TStreamHelper h(whole);
        page->SaveToStream(h);
    }
    Write("component", "page", std::string(1, '\0') + Bytes(whole));
    TMemoryStream records;
    {
        TStreamHelper h(records);
        TVeroWriter writer(h);
        // Three records one after the other in the same stream, each written by the same writer,
        // so reading has to find where one ends and the next begins.
        writer.WriteComponent(text, false);
        writer.WriteComponent(region, true);
        writer.WriteComponent(bars, false);
    }
    Write("component", "records", std::string(1, '\1') + Bytes(records));
}

// ---- the print server's answers: one IPP message per kind of request (fuzz/FuzzSeeds.h) ----

ssize_t AppendIpp(void* context, ipp_uchar_t* buffer, size_t bytes) {
    // The write callback of ippWriteIO, with the target string as its context. It reports
    // everything as taken, since a smaller number would count as an incomplete write.
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(buffer), bytes);
    return static_cast<ssize_t>(bytes);
}

std::string IppAnswer(int requestId, const std::function<void(ipp_t*)>& attributes) {
    // Builds one complete message. Charset and language come first because IPP wants them as the
    // first two attributes of the operation group; the caller's function then adds its own.
    ipp_t* ipp = ippNew();
    ippSetVersion(ipp, 2, 0);
    ippSetStatusCode(ipp, IPP_STATUS_OK);
    ippSetRequestId(ipp, requestId);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
    attributes(ipp);
    std::string bytes;
    // The 1 asks for a blocking write, so the whole message is in `bytes` when the call returns
    // and the message can be deleted.
    ippWriteIO(&bytes, AppendIpp, 1, nullptr, ipp);
    ippDelete(ipp);
    return bytes;
}

void AddPrinter(ipp_t* ipp, const char* name) {
    // Starts a new group. Without it the attributes of two printers would run together into one.
    ippAddSeparator(ipp);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                 (std::string("ipp://localhost/printers/") + name).c_str());
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, "usb://Fuzz/Printer");
    ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_LOCAL | CUPS_PRINTER_DUPLEX);
    ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    ippAddBoolean(ipp, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, "Nursery printer");
}

// Widths, lengths and margins are in hundredths of a millimetre: 21000 by 29700 is A4, and a
// margin of 423 is 4.23 mm, a sixth of an inch. The caller owns the collection and has to delete
// it.
ipp_t* MediaCol(int width, int length, int margin, const char* source) {
    ipp_t* size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", width);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", length);
    ipp_t* col = ippNew();
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    // The outer collection keeps its own reference to the size, so this gives up ours and does not
    // destroy it.
    ippDelete(size);
    for (const char* side : {"media-bottom-margin", "media-left-margin", "media-right-margin", "media-top-margin"})
        ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, side, margin);
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-source", nullptr, source);
    return col;
}

std::string PrinterAttributes(ipp_res_t units, int dpi) {
    return IppAnswer(3, [&](ipp_t* ipp) {
        const char* media[] = {"iso_a4_210x297mm", "na_letter_8.5x11in", "custom_min_10x10mm"};
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, media[0]);
        ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", 3, nullptr, media);
        ipp_t* a4 = MediaCol(21000, 29700, 423, "tray-1");
        ipp_t* letter = MediaCol(21590, 27940, 635, "manual");
        ippAddCollection(ipp, IPP_TAG_PRINTER, "media-col-default", a4);
        ipp_attribute_t* database = ippAddCollection(ipp, IPP_TAG_PRINTER, "media-col-database", a4);
        // Adds the second entry behind the A4 one. The attribute may move in memory when it grows,
        // which is why its pointer is passed by address.
        ippSetCollection(ipp, &database, 1, letter);
        ippDelete(a4);
        ippDelete(letter);
        const char* sources[] = {"auto", "tray-1", "manual"};
        ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-source-supported", 3, nullptr, sources);
        ippAddResolution(ipp, IPP_TAG_PRINTER, "printer-resolution-default", units, dpi, dpi);
        ippAddResolution(ipp, IPP_TAG_PRINTER, "printer-resolution-supported", units, dpi, dpi);
        const char* sides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
        ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "sides-supported", 3, nullptr, sides);
        const char* handling[] = {"separate-documents-uncollated-copies", "separate-documents-collated-copies"};
        ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "multiple-document-handling-supported", 2, nullptr,
                      handling);
        ippAddRange(ipp, IPP_TAG_PRINTER, "copies-supported", 1, 99);
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", nullptr, "application/pdf");
    });
}

void MakePrintServerSeeds() {
    const std::string separator = kFuzzAnswerSeparator;
    // The request numbers 1 to 6 follow the order in which `answers` joins the messages.
    const std::string printers = IppAnswer(1, [](ipp_t* ipp) {
        AddPrinter(ipp, "fuzz");
        AddPrinter(ipp, "second");
    });
    const std::string defaultPrinter = IppAnswer(2, [](ipp_t* ipp) { AddPrinter(ipp, "fuzz"); });
    const std::string job = IppAnswer(4, [](ipp_t* ipp) {
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
        ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, "ipp://localhost/jobs/7");
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
    });
    const std::string document = IppAnswer(5, [](ipp_t* ipp) {
        // The same job number as in the message before, so both describe one job.
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PROCESSING);
    });
    const std::string other = IppAnswer(6, [](ipp_t*) {});
    // One mode byte, then six messages with the separator between them. Only the mode and the
    // printer's attributes vary between the two seeds.
    const auto answers = [&](char mode, const std::string& attributes) {
        return std::string(1, mode) + printers + separator + defaultPrinter + separator + attributes + separator + job +
               separator + document + separator + other;
    };
    Write("printserver", "printers", answers(0, PrinterAttributes(IPP_RES_PER_INCH, 600)));
    // 118 dots per centimetre are about 300 per inch, so this seed gives its resolution in the
    // other unit.
    Write("printserver", "submit", answers(1, PrinterAttributes(IPP_RES_PER_CM, 118)));
}

}  // namespace

// ---- rollback journals ----

// Journals of the journal target's database: one of its current commit, the same with the file grown by the
// commit and a page past the old end, one of another commit, one of another database's geometry, one of another
// database's identity, one of a copy that took a commit of its own (another commit stamp), and one torn. Each input starts with the control byte
// 0 (FuzzJournal.cpp).
void MakeJournalSeeds() {
    const fs::path folder = fs::temp_directory_path() / "kelbor-journal-seeds";
    fs::create_directories(folder);
    const std::string file = (folder / "seed.OAK").string();
    // The same function makes the journal target's database, with the same fixed identity and
    // stamp, so journals built from these bytes belong to it.
    MakeFuzzJournalDatabase(file);
    const std::string database = ReadFile(file);
    fs::remove_all(folder);
    TOAKJournal journal;
    journal.PageSize = kFuzzJournalPageSize;
    journal.FileSize = static_cast<int64_t>(database.size());
    // The commit counter is at byte 38 of the file header. The target compares it with the
    // journal's own, so it is taken from the file and not written as a number.
    std::memcpy(&journal.CommitCounter, database.data() + 38, 4);
    // The first image is the start of the file header, 76 bytes. The target compares ranges up to
    // byte 61 of it with the database, so it must not be shorter than that.
    journal.Images.push_back({OAKJournalHeaderImage, {database.begin(), database.begin() + 76}});
    for (int32_t pageNo : {2, 3}) {
        // Pages follow the 380-byte file header: page 2 starts at 380 + 2 * 1,024 = 2,428 and page
        // 3 at 3,452.
        const auto at = database.begin() + 380 + pageNo * kFuzzJournalPageSize;
        journal.Images.push_back({pageNo, {at, at + kFuzzJournalPageSize}});
    }
    // EncodeJournal works out the journal anew for each variant, so a seed with a changed field is
    // still well formed. The control byte 0 leaves it unadjusted. `cut` takes bytes off the end
    // after encoding.
    const auto write = [](const std::string& name, const TOAKJournal& j, size_t cut = 0) {
        const std::vector<uint8_t> bytes = EncodeJournal(j);
        Write("journal", name, std::string(1, '\0') + std::string(bytes.begin(), bytes.end() - cut));
    };
    write("current", journal);
    // Loses its last 700 bytes while its header still describes the whole journal.
    write("torn", journal, 700);
    TOAKJournal grown = journal;
    grown.FileSize += 2 * kFuzzJournalPageSize;
    // Page numbers start at 0, so the number of pages in the old file is also the number of the
    // first page past its end. That page is filled with 'G' to tell it from the 'A' of the
    // committed ones.
    const int32_t past = static_cast<int32_t>((database.size() - 380) / kFuzzJournalPageSize);
    grown.Images.push_back({past, std::vector<uint8_t>(kFuzzJournalPageSize, 'G')});
    write("grown", grown);
    TOAKJournal other = journal;
    // Only the journal's own counter moves; the one inside the header image stays.
    ++other.CommitCounter;
    write("other-commit", other);
    TOAKJournal foreign = journal;
    // Byte 28 is among the first 30 header bytes that the target compares with the database.
    foreign.Images.front().Bytes[28] = 16;
    write("other-database", foreign);
    TOAKJournal otherIdentity = journal;
    // Flips one bit in the first of the eight identity bytes, 45 to 52: 'F' becomes 'G'.
    otherIdentity.Images.front().Bytes[45] ^= 1;
    write("other-identity", otherIdentity);
    TOAKJournal otherStamp = journal;
    // The same single bit in the first byte of the commit stamp, bytes 53 to 60. Each variant
    // starts from the unchanged journal, so a seed has one reason to be refused.
    otherStamp.Images.front().Bytes[53] ^= 1;
    write("other-stamp", otherStamp);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    Root = argv[1];
    // The engine is started before the first database is made and shut down after the last maker,
    // so new makers belong between these two calls.
    OAKMainInitialization();
    // MakeDatabase runs first as the argument. It writes the plain seed, which also creates the
    // database folder that WriteRegression needs, and its bytes are what the regression inputs are
    // made from.
    MakeDatabaseRegressions(MakeDatabase("plain", ""));
    MakeDatabase("encrypted", kFuzzDatabasePassword);
    // This one passes through Write, so its file is called seed-regression-stored-date.
    MakeDatabase("regression-stored-date", "", true);
    MakeJournalSeeds();
    MakeProjects();
    MakeSnapshot();
    MakeBlocks();
    MakeImages();
    MakeIni();
    MakeTexts();
    MakeScriptSeeds();
    MakeElmSeeds();
    MakeElmContainerSeeds();
    MakeSampleSourceSeeds();
    MakeDataRowSeeds();
    MakeDataAnswerSeeds();
    MakeDataExprSeeds();
    MakeRegistrySeeds();
    MakeComponentSeeds();
    MakePrintServerSeeds();
    OAKMainFinalization();
    return 0;
}
