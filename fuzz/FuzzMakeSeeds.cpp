// Writes the seed inputs of the fuzz targets with the project's own writers:
//   fuzz_make_seeds <corpus folder>
// Each target's seeds go to <corpus folder>/<target>/seed-*; files already there are replaced.
#include <cstdio>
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
#include "fuzz/FuzzSeeds.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "report/model/VrDataComm.h"
#include "report/model/VrLzw.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "testing/report/VrTestDataView.h"
#include "ui/foundation/ELMIniCtrl.h"
#include "ui/foundation/ELMStream.h"
#include "ui/foundation/ELMSysInfo.h"

namespace {

namespace fs = std::filesystem;

fs::path Root;

void Write(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path folder = Root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Bytes(TMemoryStream& m)
{
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

// ---- database files ----

void AddField(TOAKFieldDefs& fields, const char* name, uint8_t type, int32_t size = 0)
{
    TOAKFieldDef* field = fields.Add();
    field->SetName(name);
    field->SetFieldType(type, size);
}

void AddIndex(TOAKIndexDefs& indexes, const char* name, const char* column, bool caseInsensitive, bool descending)
{
    TOAKIndexDef* index = indexes.Add();
    index->SetName(name);
    TStringList names, insensitive, down;
    names.Add(column);
    insensitive.Add(caseInsensitive ? column : "");
    down.Add(descending ? column : "");
    index->SetColumns(names, insensitive, down);
}

// damagedDate: one more row whose stored date lies before 1 Jan 0001 (a regression input).
void MakeDatabase(const std::string& name, const AnsiString& password, bool damagedDate = false)
{
    const fs::path work = fs::temp_directory_path() / ("kelbor-seeds-" + name);
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string file = (work / "seed.OAK").string();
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
        fields.GetItem(fields.Count() - 1)->SetBLOBCompressionAlgorithm(caZLIB);
        fields.GetItem(fields.Count() - 1)->SetBLOBCompressionMode(6);
        AddField(fields, "Picture", aftBlob);
        TOAKIndexDefs indexes;
        AddIndex(indexes, "ByActivity", "Activity", true, false);
        AddIndex(indexes, "ByArea", "Area", false, true);
        AddIndex(indexes, "ByPlanned", "Planned", false, false);
        TOAKConstraintDefs constraints;
        TOAKLocalCursor cursor;
        cursor.SetSession(session.get());
        cursor.SetTableName("Topic");
        cursor.CreateTable(&fields, &indexes, &constraints);
    }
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
            for (int k = 0; k <= i; ++k)
                notes += "Children choose, talk about and share what they find. ";
            table.FieldByName("Notes")->SetAsString(notes);
            if (i % 2 == 1)
                table.FieldByName("Picture")->SetAsString(std::string(300, char('A' + i)));
            table.Post();
        }
        table.Close();
        database->Close();
    }
    if (damagedDate) {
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
        cursor.SetCurrentRecord(record);
        cursor.InitRecord(record, true);
        const int32_t day = -3;
        SetFieldData(3, cursor.GetFieldDefs(), &day, record);
        cursor.PostRecord(true);
        cursor.SetCurrentRecord(nullptr);
        cursor.FreeRecordBuffer(record);
        cursor.CloseTable();
    }
    Write("database", name, ReadFile(file));
    fs::remove_all(work);
}

// ---- report projects and page snapshots ----

void MakeProjects()
{
    // The project lists only pages it loaded itself: the pages are written as global page items, read back, then
    // set up and saved by the project.
    TVeroProjectManager first(nullptr);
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
    for (uint8_t method : {uint8_t(0), uint8_t(2)}) {
        TVeroProjectManager project(nullptr);
        base.SetPosition(0);
        TStreamHelper in(base);
        project.LoadFromStream(in);
        auto* plain = static_cast<TVeroPage*>(project.FindVeroComponent("Page1"));
        auto* sized = static_cast<TVeroPage*>(project.FindVeroComponent("Page2"));
        if (plain == nullptr || sized == nullptr)
            continue;
        // Page1 keeps the default paper (its sizes are stored, its paper is not).
        sized->SetPageSize(5.0, 4.0);
        sized->SetGotoPage(plain);
        TMemoryStream m;
        TStreamHelper h(m);
        h.SetCompressionMethod(method);
        project.SaveToStream(h);
        Write("vro", "project-method" + std::to_string(method), Bytes(m));
    }
}

void MakeSnapshot()
{
    TVPRenderDevice device(300);
    TMemoryStream m;
    TVrVPSWriter writer(nullptr);
    writer.SetDevice(&device);
    writer.SetStreamMode(smUser);
    writer.SetStream(&m);
    TBitmap picture(6, 4);
    picture.GetCanvas()->FillSolid(TRect{0, 0, 6, 4}, clBlue);
    picture.GetCanvas()->SetPixel(1, 1, clRed);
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
    writer.SetStream(&huge);
    writer.Start();
    writer.PrintBitmapRect(-2000, -2000, 2000, 2000, &picture);
    writer.Finish();
    Write("vps", "regression-huge-bitmap", Bytes(huge));
}

// ---- block decoders ----

const std::string kText = "Children count stones, sort leaves by size and tell stories about what they find. "
                          "Children count stones, sort leaves by size and tell stories about what they find.";

void MakeBlocks()
{
    for (uint8_t algorithm : {caZLIB, caBZIP, caPPM}) {
        std::vector<uint8_t> packed;
        if (!CompressBuffer(algorithm, 6, kText.data(), int64_t(kText.size()), packed))
            continue;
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
        descriptor.BlockSize = 64;
        descriptor.CompressionAlgorithm = algorithm;
        descriptor.CompressionLevel = 6;
        {
            TOAKCompressedBLOBStream blob(underlying, true, true, descriptor);
            blob.Write(kText.data(), int32_t(kText.size()));
            descriptor = blob.GetDescriptor();
        }
        std::string seed(1, char(1));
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
    Write("blob", "lzw-section", std::string(1, char(2)) + std::string(1, char(2)) + Bytes(packed));
}

// ---- images, settings, rich text, filters ----

void MakeImages()
{
    std::vector<uint32_t> pixels(5 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 0x10305);
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit})
        Write("bmp", "format" + std::to_string(int(format)), [&] {
            const std::vector<uint8_t> bytes = EncodeBmp(5, 3, pixels, format);
            return std::string(bytes.begin(), bytes.end());
        }());
}

void MakeIni()
{
    const fs::path file = fs::temp_directory_path() / "kelbor-seed.ini";
    fs::remove(file);
    {
        TIniFile ini(file.string());
        ini.WriteString("Planner", "Last Topic", "Sand play");
        ini.WriteInteger("Planner", "Width", 800);
        ini.WriteBool("Planner", "Maximised", true);
        ini.WriteDateTime("Planner", "Saved", EncodeDate(2026, 3, 10) + EncodeTime(9, 30, 0, 0));
        ini.WriteString("Odd \"names\"]", "=key", " spaced\ttext\r\n");
        TMemoryStream bytes;
        bytes.WriteBuffer("\x01\x02\xff", 3);
        bytes.SetPosition(0);
        ini.WriteBinaryStream("Binary", "Data", bytes);
    }
    Write("ini", "settings", ReadFile(file));
    fs::remove(file);
}

void MakeTexts()
{
    Write("rtf", "formatted", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                              "{\\colortbl;\\red255\\green0\\blue0;}"
                              "\\f0\\fs20 Plain \\b bold\\b0  \\i italic\\i0 \\cf1 red\\cf0\\par"
                              "\\f1\\fs28 Second line\\tab tabbed \\'e9\\par}");
    Write("filter", "comparison", "(Area = 'CD' OR Area = 'MD') AND Places >= 6");
    Write("filter", "literals", "Planned > DATE '2026-03-10' AND Starts < TIME '10:30:00' AND "
                                "Stamp <> TIMESTAMP '2026-01-01 12:00:00'");
    Write("filter", "regression-impossible-time", "Starts = TIME '10:60:00'");
    Write("filter", "functions", "UPPER(Activity) LIKE 'S%' AND Notes IS NOT NULL AND Cost * 2 BETWEEN 1 AND 5");

    // SQL scripts over the sql target's table T (A INTEGER, B VARCHAR(20), C DATE, D FLOAT).
    Write("sql", "create-table", "CREATE TABLE U (K INTEGER, Name VARCHAR(30), Cost MONEY, PRIMARY KEY (K));\n"
                                 "CREATE INDEX UName ON U (Name DESC);\nDROP INDEX U.UName;\nDROP TABLE U");
    Write("sql", "insert-values", "CREATE TABLE U (K INTEGER, Name VARCHAR(30));\n"
                                  "INSERT INTO U (K, Name) VALUES (1, 'sand'), (2, NULL);\n"
                                  "INSERT INTO U SELECT A + 10, B FROM T WHERE A > 1;\nSELECT * FROM U ORDER BY K");
    Write("sql", "join", "SELECT T.A, T.B, X.D FROM T INNER JOIN T X ON X.A <= T.A WHERE T.C IS NULL\n"
                         "UNION SELECT T.A, NULL, 0 FROM T CROSS JOIN T Y LEFT OUTER JOIN T Z ON Z.A = Y.A + 1");
    Write("sql", "group", "SELECT B, COUNT(*) AS N, SUM(D), MAX(C) FROM T WHERE C IS NULL OR C > DATE '2001-01-01'\n"
                          "GROUP BY B HAVING COUNT(*) > 0 ORDER BY 2 DESC");
    Write("sql", "set-operations", "SELECT A, B FROM T UNION ALL SELECT A * 2, UPPER(B) FROM T\n"
                                   "EXCEPT SELECT 2, 'two' FROM T INTERSECT SELECT A, B FROM T");
    Write("sql", "transaction", "START TRANSACTION;\nINSERT INTO T VALUES (4, 'four', NULL, 4.25);\nCOMMIT;\n"
                                "START TRANSACTION;\nINSERT INTO T (A) VALUES (5);\nROLLBACK");
}

// ---- the UI library's compressed stream, object records and encoded settings ----

void MakeElmSeeds()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Sand play " + std::to_string(i % 7) + (i % 5 == 0 ? std::string(20, ' ') : ";");
    std::vector<uint8_t> block(text.size() + ELMCompressSlack);
    const uint32_t blockSize =
        ELMLZRWCompress(reinterpret_cast<const uint8_t*>(text.data()), block.data(), uint32_t(text.size()));
    Write("elmstream", "block", std::string(reinterpret_cast<const char*>(block.data()), blockSize));

    TMemoryStream plain, packed;
    plain.WriteBuffer(text.data(), int64_t(text.size()));
    plain.SetPosition(0);
    ELMCompressStream(plain, packed, plain.GetSize());
    Write("elmstream", "stream", Bytes(packed));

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

    TELMIniCtrl ini(nullptr);
    ini.SetCryptMode(icmTextKey);
    Write("elmstream", "printable", ini.EncodeString("fuzz-password \x01\xff"));
}

// ---- sample data sources, the parts of a folder joined by "%%%%" lines ----

void MakeSampleSourceSeeds()
{
    const std::string header = "# The topic the planner opens first and the plan dates.\n"
                               "Topic: Weather\nStart: 07/09/2026\nEnd: 16/10/2026\n";
    const std::string weather = "# Weather: sun and rain.\nTopic: Weather\n\n"
                                "Activity: Rain sounds\nArea: CD\nArea of Provision: Music area\n"
                                "Aspect: Music and dance\n"
                                "Learning Intention: To make sounds that grow louder and quieter.\n"
                                "Resources:\n  - rainmakers, shakers, drums\n  - a large umbrella\n"
                                "What To Do:\n  Sit in a circle and make a storm.\n\n  Repeat with instruments.\n"
                                "EL1: Key questions and words\n  How can we make it sound like rain?\n";
    const std::string sea = "Topic: Under the Sea\n\nActivity: Cr\xc3\xaape paper fish\nArea: PD\n"
                            "Area of Provision: Creative area\nAspect: Using equipment\n"
                            "Learning Intention: To cut and stick.\nWhat To Do:\n  Cut fins and tails.\n";
    const std::string cut = "\n%%%%\n";
    Write("samplesources", "header-and-topic", header + cut + weather);
    const fs::path shipped = KELBOR_SAMPLE_SOURCES;
    Write("samplesources", "shipped",
          "Topic: All About Me\nStart: 07/09/2026\nEnd: 16/10/2026\n" + cut +
              ReadFile(shipped / "topics" / "all-about-me.txt") + cut + ReadFile(shipped / "loaded" / "under-the-sea.txt"));
    Write("samplesources", "three-topics-and-import",
          header + cut + weather + cut + "Topic: Growing\n" + cut + "Topic: Journeys\n" + cut + sea);
}

// ---- data rows: a column count byte, one type byte per column, then the row ----

void MakeDataRowSeeds()
{
    const auto row = [](const std::string& name, const std::vector<TVeroDataFieldInfo>& columns,
                        const std::vector<TVrTestCell>& cells) {
        std::string bytes(1, char(columns.size() - 1));
        for (const TVeroDataFieldInfo& column : columns)
            bytes += char(column.DataType);
        const std::vector<uint8_t> encoded = VrTestRow(columns, cells);
        bytes.append(encoded.begin(), encoded.end());
        Write("datarow", name, bytes);
    };
    row("numbers", VrTestColumns({{"I", dtInteger}, {"F", dtFloat}, {"C", dtCurrency}, {"L", dtInt64}}),
        {TVrTestCell("42", "forty-two"), "2.5", "-3.75", "5000000000"});
    row("texts", VrTestColumns({{"S", dtString}, {"B", dtBoolean}, {"M", dtMemo}, {"G", dtGraphic}}),
        {TVrTestCell("Bug hunt", "Bug hunt!"), "1", "Lift the logs", TVrTestCell()});
    row("dates", VrTestColumns({{"D", dtDate}, {"T", dtTime}, {"DT", dtDateTime}, {"N", dtBCD}, {"X", dtBlob}}),
        {"45000", "0.75", "45000.5", TVrTestCell(), "\x01\x02"});
}

// Data-connection answers as this system's server writes them, behind the byte that picks the reader.
void MakeDataAnswerSeeds()
{
    const auto answer = [](const std::string& name, char reader, const std::function<void(TVeroWire&)>& write) {
        std::vector<uint8_t> buffer(4096);
        TVeroWire wire(buffer.data(), buffer.size());
        write(wire);
        wire.Finish(0);
        Write("dataanswer", name, std::string(1, reader) + std::string(buffer.begin(), buffer.begin() + wire.Position()));
    };
    answer("hello", 0, [](TVeroWire& w) {
        TVeroHello hello;
        hello.Name = "VrDataSetConnection1";
        WriteVeroHello(w, hello);
    });
    answer("columns", 1, [](TVeroWire& w) {
        w.WriteInt32(2);
        for (const char* s : {"N", "Title", "W", "40", "L", "Topic title", ""})
            w.WriteString(s);
        for (const char* s : {"N", "Year", "T", "dtInteger", "D", "Year group", ""})
            w.WriteString(s);
    });
    answer("row", 2, [](TVeroWire& w) {
        w.WriteByte(0);
        const std::vector<uint8_t> row = VrTestRow(VrTestColumns({{"S", dtString}, {"I", dtInteger}}),
                                                   {TVrTestCell("Den building"), TVrTestCell("3", "three")});
        w.WriteBytes(row.data(), row.size());
    });
    answer("filter", 3, [](TVeroWire& w) {
        for (const char* s : {"Area", "=", "PSED"})
            w.WriteString(s);
        w.WriteInt32(dtString);
        for (const char* s : {"Year", "=", "2"})
            w.WriteString(s);
        w.WriteInt32(dtInteger);
        w.WriteInt32(2);
        w.WriteString("");
    });
    answer("sorts", 4, [](TVeroWire& w) {
        w.WriteString("Title");
        w.WriteString("");
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    Root = argv[1];
    OAKMainInitialization();
    MakeDatabase("plain", "");
    MakeDatabase("encrypted", kFuzzDatabasePassword);
    MakeDatabase("regression-stored-date", "", true);
    MakeProjects();
    MakeSnapshot();
    MakeBlocks();
    MakeImages();
    MakeIni();
    MakeTexts();
    MakeElmSeeds();
    MakeSampleSourceSeeds();
    MakeDataRowSeeds();
    MakeDataAnswerSeeds();
    OAKMainFinalization();
    return 0;
}
