/*
 * Exercises the report data connection from the bytes on the wire up to whole report runs. The
 * fixtures build on one another: the base one serves a five-row in-memory table through a server
 * component and a client, and the derived ones swap in row handlers, route requests through the
 * serving thread, or put a data view on top. A typical exchange opens the connection, asks for the
 * columns, fetches rows with first and next, and ends with a restore that hands the dataset back.
 * Request and answer share one wire buffer, so an answer has to be read before the next request is
 * sent. Object names, wait hooks, wait budgets and the error box are process-wide, so tests that
 * change them put them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <thread>

#include "platform/data/DataSource.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"
#include "testing/data/MemDataSet.h"
#include "testing/report/VpTestSupport.h"

namespace {

// Cuts off the header and stops at the write position, so the comparisons cover just the payload
// and ignore whatever an earlier message left further on in the buffer.
std::vector<uint8_t> Bytes(const TVeroWire& wire) {
    return std::vector<uint8_t>(wire.Base() + kVeroHeaderSize, wire.Base() + wire.Position());
}

// Little-endian, as the wire has it: 15000 is 0x3A98 and becomes 98 3A 00 00.
std::vector<uint8_t> I32(int32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A string on the wire is a run of chunks, each with a kind and a length, closed by kind 0. This
// builds the one-chunk form: "=" gives 1, 1, '=', 0. The empty string still gets a chunk, of
// length 0.
std::vector<uint8_t> Str(const std::string& s) {
    return Cat({I32(1), I32(static_cast<int32_t>(s.size())), std::vector<uint8_t>(s.begin(), s.end()), I32(0)});
}

TEST(VrDataCommTest, ItemsAreByteExact) {
    std::vector<uint8_t> buffer(4096);
    TVeroWire wire(buffer.data(), buffer.size());
    wire.WriteString("");
    EXPECT_EQ(Bytes(wire), Cat({I32(1), I32(0), I32(0)}));

    wire.Reset(buffer.data(), buffer.size());
    wire.WriteExtended(1.0L);
    // The 80-bit extended format in ten bytes: the 64-bit mantissa with its explicit top bit comes
    // first, then the exponent 16383 (0x3FFF), both little-endian.
    EXPECT_EQ(Bytes(wire), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));

    // A filter item: name, operator, value text, type, typed value (currency as scaled int64).
    wire.Reset(buffer.data(), buffer.size());
    wire.WriteString("Price");
    wire.WriteString("=");
    wire.WriteString("1.5");
    wire.WriteInt32(dtCurrency);
    TVeroTypedValue value;
    value.Type = dtCurrency;
    value.Int64 = 15000;
    WriteVeroTypedValue(wire, value);
    // Currency counts ten-thousandths, so 1.5 travels as 15000. The 64-bit value shows up here as
    // its low half followed by its high half.
    EXPECT_EQ(Bytes(wire), Cat({Str("Price"), Str("="), Str("1.5"), I32(4), I32(15000), I32(0)}));

    // Hello records: a 30002 peer sends no visibility and counts as visible to end users; a 30003 peer that
    // sends no feature bits offers none.
    wire.Reset(buffer.data(), buffer.size());
    TVeroHello hello;
    hello.Name = "Conn";
    hello.AppHandle = 7;
    hello.Identifier = 9;
    hello.Visibility = TRuntimeVisibility::rtDeveloper;
    hello.Features = kVeroFeatureRowBatches;
    WriteVeroHello(wire, hello);
    EXPECT_EQ(Bytes(wire), Cat({Str("Conn"), {1}, I32(7), I32(9), I32(30003), I32(1), I32(1)}));
    // Closes the record, then reads it again with its last cut bytes hidden. Because the limit
    // comes from the length in the header, a cut of 4 hides exactly the trailing feature bits and
    // imitates a peer that stops after the visibility.
    const auto readBack = [&](size_t cut) {
        wire.Finish(0);
        TVeroWire reader(buffer.data(), buffer.size());
        reader.SetLimit(static_cast<size_t>(ReadVeroHeader(buffer.data(), buffer.size()).Length) - cut);
        return ReadVeroHello(reader);
    };
    EXPECT_EQ(readBack(0).Features, kVeroFeatureRowBatches);
    const TVeroHello older = readBack(4);
    EXPECT_EQ(older.Visibility, TRuntimeVisibility::rtDeveloper);
    EXPECT_EQ(older.Features, 0);
    wire.Reset(buffer.data(), buffer.size());
    // The writer leaves out visibility and features for this version, so the developer visibility
    // and the batch feature still set in hello are lost on the way, and the reader's defaults come
    // back instead.
    hello.Version = 30002;
    WriteVeroHello(wire, hello);
    const TVeroHello back = readBack(0);
    EXPECT_EQ(back.Version, 30002);
    EXPECT_EQ(back.Visibility, TRuntimeVisibility::rtEndUser);
    EXPECT_EQ(back.Features, 0);
}

TEST(VrDataCommTest, ReadersKeepKindOneChunksAndStopAtTheLimit) {
    // After the eight header bytes comes a kind 2 chunk "xy", which the reader must step over by
    // its length, then the kind 1 chunk "ok" and the closing 0. The second string is a single
    // empty chunk; reading it correctly shows that the first read stopped right behind its own
    // terminator.
    const std::vector<uint8_t> data =
        Cat({I32(0), I32(0), I32(2), I32(2), {'x', 'y'}, I32(1), I32(2), {'o', 'k'}, I32(0), I32(1), I32(0), I32(0)});
    std::vector<uint8_t> buffer = data;
    TVeroWire wire(buffer.data(), buffer.size());
    EXPECT_EQ(wire.ReadString(), "ok");
    EXPECT_EQ(wire.ReadString(), "");
    // Lengths past the answer are refused rather than read.
    std::vector<uint8_t> bad = Cat({I32(0), I32(0), I32(1), I32(1000), I32(0)});
    TVeroWire badWire(bad.data(), bad.size());
    EXPECT_THROW(badWire.ReadString(), EVeroPrinter);
    // The length is signed on the wire. A negative one has to be caught before it is used as an
    // unsigned size, where -5 would turn into an enormous count.
    std::vector<uint8_t> negative = Cat({I32(0), I32(0), I32(-5)});
    TVeroWire negWire(negative.data(), negative.size());
    EXPECT_THROW(negWire.ReadBytes(), EVeroPrinter);
    // Only alternate buffers 1 and 2 exist; lengths past the buffer are damage.
    std::vector<uint8_t> header = Cat({I32(8), I32(3)});
    EXPECT_THROW(ReadVeroHeader(header.data(), header.size()), EVeroPrinter);
    // A length of 9 cannot lie within the 8 bytes given, even though the buffer number 0 is valid.
    header = Cat({I32(9), I32(0)});
    EXPECT_THROW(ReadVeroHeader(header.data(), header.size()), EVeroPrinter);
    // An unknown column type is named, its damaged bytes escaped.
    std::vector<uint8_t> columns = Cat({I32(0), I32(0), I32(1), Str("T"), Str("\x01\xFFnum"), Str("")});
    TVeroWire columnWire(columns.data(), columns.size());
    try {
        (void)ReadVeroColumns(columnWire);
        FAIL() << "read";
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "Damaged data-connection answer: data type \\x01\\xFFnum.");
    }
}

// Each test gets its own object names, so test runs never meet.
class VrDataConnTest : public ::testing::Test {
protected:
    // The prefix has to be in place before the server and the client are created, because the
    // names of the shared objects are built from it. The rows have IDs 1 to 5, Area "A" for odd
    // and "B" for even IDs, and Amount 1.5 times the ID; many expected values below rest on this.
    void SetUp() override {
        SetVeroObjectPrefix(UniqueName("vero"));
        VeroFreeDataSystem();
        Table.DefineField("ID", ftInteger);
        Table.DefineField("Name", ftString, 20);
        Table.DefineField("Area", ftString, 5);
        Table.DefineField("Amount", ftFloat);
        Table.Open();
        for (int i = 1; i <= 5; ++i)
            Table.AppendRecord(
                {Variant(i), Variant("Row " + std::to_string(i)), Variant(i % 2 ? "A" : "B"), Variant(i * 1.5)});
        // Appending moves the cursor, so it is put back on ID 1. Tests that later call MoveBy(2)
        // count on landing on ID 3.
        Table.First();
        Server = std::make_unique<TVrDataSetConnection>(nullptr);
        Server->SetName("TopicConn");
        Server->SetDataSet(&Table);
        Client = VeroCreateDataSystem();
        ASSERT_TRUE(Client->OpenConnection("TopicConn", Connection));
        // A server pointer in the connection means it was found in this process, so requests run
        // directly on the component and not through events and the serving thread.
        ASSERT_EQ(Connection.Server, Server.get());
    }
    // The server goes before the data system and the prefix, while the names it was created under
    // still hold. The hooks are static and may capture a fixture or a local of the test, so
    // leaving one set would let a later test call into a dead object.
    void TearDown() override {
        Server.reset();
        VeroFreeDataSystem();
        TVeroDataSystem::SetStepWait(nullptr);
        TVeroDataSystem::SetProcessMessages(nullptr);
        SetVeroObjectPrefix("");
    }
    // Sends a request and answers the row's IDs read back from the row answer.
    int FetchId(int32_t code) {
        // A row answer starts with a byte that is nonzero at the end of the data; otherwise a
        // length and the row bytes follow. The first column must be a 4-byte integer and its IDs
        // must not be negative, since -1 stands for the end. The value is copied out with memcpy
        // because nothing promises its alignment within the row.
        EXPECT_TRUE(Client->SendMessage(code, Connection));
        TVeroWire& wire = Client->Wire();
        if (wire.ReadByte() != 0) return -1;
        const int32_t length = wire.ReadInt32();
        const uint8_t* row = wire.ReadRaw(static_cast<size_t>(length));
        TVeroRowReader reader(row, static_cast<size_t>(length));
        int32_t id;
        std::memcpy(&id, reader.Value(0, 4), 4);
        return id;
    }
    // Walks from the first row until the end marker, which leaves the dataset behind its last row.
    // Tests of the restore rely on that displacement.
    std::vector<int> AllIds() {
        std::vector<int> ids;
        for (int id = FetchId(vmFirst); id >= 0; id = FetchId(vmNext)) ids.push_back(id);
        return ids;
    }
    // A column is a list of tag and value pairs closed by an empty tag. The value is read before
    // the tag is looked at, so an unknown tag is passed over without losing the place in the
    // stream. The tests make this request before they fetch rows, since row values are written
    // against the columns declared here.
    std::vector<TVeroDataFieldInfo> Columns() {
        EXPECT_TRUE(Client->SendMessage(vmGetCols, Connection));
        std::vector<TVeroDataFieldInfo> columns;
        TVeroWire& wire = Client->Wire();
        const int32_t count = wire.ReadInt32();
        for (int32_t i = 0; i < count; ++i) {
            TVeroDataFieldInfo info;
            for (AnsiString tag = wire.ReadString(); !tag.empty(); tag = wire.ReadString()) {
                const AnsiString value = wire.ReadString();
                if (tag == "N") info.FieldName = value;
                if (tag == "T") VeroDataTypeOfName(value, info.DataType);
                if (tag == "W") info.Width = StrToInt(value);
                if (tag == "L") info.FullName = value;
            }
            columns.push_back(info);
        }
        return columns;
    }
    // Writes one filter item of name, operator, text and type, then the empty name that ends the
    // list. A string has no typed value after its type, as the text already carries it. Code 0 in
    // SendMessage means that the request, code included, is already in the buffer.
    void SendFilter(const AnsiString& name, const AnsiString& value) {
        Client->BeginMessage();
        TVeroWire& wire = Client->Wire();
        wire.WriteInt32(vmSetFilter);
        wire.WriteString(name);
        wire.WriteString("=");
        wire.WriteString(value);
        wire.WriteInt32(dtString);
        wire.WriteString("");
        ASSERT_TRUE(Client->SendMessage(0, Connection));
    }

    // Declared before the server that points to it, so it is destroyed after that server.
    TMemDataSet Table{nullptr};
    std::unique_ptr<TVrDataSetConnection> Server;
    TVeroDataSystem* Client = nullptr;
    TVeroDataConnection Connection;
};

TEST_F(VrDataConnTest, ServesColumnsRowsAndEndInProcess) {
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    const std::vector<TVeroDataFieldInfo> columns = Columns();
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].FieldName, "ID");
    EXPECT_EQ(columns[0].DataType, dtInteger);
    EXPECT_EQ(columns[1].DataType, dtString);
    EXPECT_EQ(columns[1].Width, 20);
    EXPECT_EQ(columns[3].DataType, dtFloat);
    // Reading through to the end here is also what makes the following vmEOF request answer 1.
    EXPECT_EQ(AllIds(), (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(Client->SendMessage(vmEOF, Connection));
    EXPECT_EQ(Client->Wire().ReadByte(), 1);
    ASSERT_TRUE(Client->SendMessage(vmGetSorts, Connection));
    EXPECT_EQ(Client->Wire().ReadString(), "");
    ASSERT_TRUE(Client->SendMessage(vmRestore, Connection));
    // Codes above 10 are never run directly in process.
    EXPECT_FALSE(Client->SendMessage(vmHello, Connection));
}

TEST_F(VrDataConnTest, AliasesRenameOrDropColumns) {
    // The blanks around the name and the alias are trimmed, and "area" matches the field "Area"
    // despite its case. An empty alias drops the column, so three of the four remain.
    Server->GetFieldAliasList()->Add("  Name =  Title ");
    Server->GetFieldAliasList()->Add("area=");
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    const std::vector<TVeroDataFieldInfo> columns = Columns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].FieldName, "Title");
    EXPECT_EQ(columns[2].FieldName, "Amount");
    // The dropped column's values are skipped: the third slot holds the amount.
    ASSERT_TRUE(Client->SendMessage(vmFirst, Connection));
    TVeroWire& wire = Client->Wire();
    ASSERT_EQ(wire.ReadByte(), 0);
    const int32_t length = wire.ReadInt32();
    TVeroDataRow row;
    row.Load(wire.ReadRaw(static_cast<size_t>(length)), static_cast<size_t>(length));
    TVeroRowReader reader(row);
    EXPECT_EQ(reader.ChunkString(1), "Row 1");
    // Amount moved from index 3 to index 2. Floats travel in the ten-byte extended format, hence
    // the width of 10 and the conversion before comparing.
    EXPECT_NEAR(ExtendedToDouble(reader.Value(2, 10)), 1.5, 1e-9);
}

TEST_F(VrDataConnTest, LocalFilterSkipsLeadingRows) {
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    Columns();
    // Rows 2 and 4 have Area "B". The first request must therefore skip row 1, and the next ones
    // rows 3 and 5. When no row matches, the first request has to run to the end of the data and
    // report that at once.
    SendFilter("Area", "B");
    EXPECT_EQ(AllIds(), (std::vector<int>{2, 4}));
    SendFilter("Area", "none");
    EXPECT_EQ(FetchId(vmFirst), -1);
}

TEST_F(VrDataConnTest, DataSetFilterTextWithoutLocalFilter) {
    // With the local filter off, the server turns the items into filter text for the dataset
    // instead of testing rows itself.
    Server->SetLocalFilter(false);
    Table.Close();
    Client->BeginMessage();
    TVeroWire& wire = Client->Wire();
    wire.WriteInt32(vmSetFilter);
    for (const char* s : {"Name", "=", "O'Neil"}) wire.WriteString(s);
    wire.WriteInt32(dtString);
    for (const char* s : {"ID", ">", "2"}) wire.WriteString(s);
    wire.WriteInt32(dtInteger);
    // The integer item carries its typed value after the type, unlike the string item before it.
    // The empty string that follows ends the list.
    wire.WriteInt32(2);
    wire.WriteString("");
    ASSERT_TRUE(Client->SendMessage(0, Connection));
    // Items are joined with "and", field names are bracketed, and a quote inside a value is
    // doubled. The integer is quoted too, since the text is built from the value's string form.
    EXPECT_EQ(Table.GetFilter(), "[Name] = 'O''Neil' and [ID] > '2'");
    EXPECT_TRUE(Table.GetFiltered());
    EXPECT_TRUE(Table.GetFilterOptions().Contains(foNoPartialCompare));
}

TEST_F(VrDataConnTest, RestorePutsTheDataSetBack) {
    // Moves from ID 1 to ID 3 and sets a filter text without switching it on, so the restore has
    // three separate things to bring back: the position, the text and the inactive state.
    Table.MoveBy(2);
    Table.SetFilterText("Area='A'");
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    EXPECT_TRUE(Table.ControlsDisabled());
    Columns();
    AllIds();
    ASSERT_TRUE(Client->SendMessage(vmRestore, Connection));
    EXPECT_FALSE(Table.ControlsDisabled());
    EXPECT_EQ(Table.FieldByName("ID")->GetAsInteger(), 3);
    EXPECT_EQ(Table.GetFilter(), "Area='A'");
    EXPECT_FALSE(Table.GetFiltered());

    // A closed dataset is opened for the report and closed again.
    Table.Close();
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    EXPECT_TRUE(Table.GetActive());
    ASSERT_TRUE(Client->SendMessage(vmRestore, Connection));
    EXPECT_FALSE(Table.GetActive());
}

// What the controls over a dataset show: the ID of the row at each change they are told of.
class TShownRows : public TDataLink {
public:
    // Collects one entry per notification. 0 stands for a closed or empty dataset, which cannot be
    // confused with a row because the IDs start at 1.
    std::vector<int> Shown;

protected:
    void DataSetChanged() override { Note(); }
    void DataSetScrolled(int) override { Note(); }
    void RecordChanged(TField*) override { Note(); }

private:
    void Note() {
        TDataSet* ds = GetDataSet();
        Shown.push_back(ds && ds->GetActive() && !ds->IsEmpty() ? ds->FieldByName("ID")->GetAsInteger() : 0);
    }
};

TEST_F(VrDataConnTest, RestoreShowsTheControlsNothingButTheUsersRow) {
    Table.SetFilterText("Area='A'");
    Table.SetFiltered(true);
    // The active filter leaves rows 1, 3 and 5, so one step from ID 1 lands on ID 3.
    Table.MoveBy(1);
    ASSERT_EQ(Table.FieldByName("ID")->GetAsInteger(), 3);
    TDataSource source(nullptr);
    source.SetDataSet(&Table);
    TShownRows grid;
    grid.SetDataSource(&source);
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    Columns();
    EXPECT_EQ(AllIds(), (std::vector<int>{1, 3, 5}));
    // Drops what was recorded up to here, so that the checks below see just the notifications
    // caused by the restore.
    grid.Shown.clear();
    ASSERT_TRUE(Client->SendMessage(vmRestore, Connection));
    EXPECT_FALSE(Table.ControlsDisabled());
    EXPECT_EQ(Table.FieldByName("ID")->GetAsInteger(), 3);
    EXPECT_EQ(Table.GetFilter(), "Area='A'");
    EXPECT_TRUE(Table.GetFiltered());
    // The comparison below builds its expected list from the recorded size, so with no
    // notifications it would hold without showing anything. At least one is therefore required
    // first.
    ASSERT_FALSE(grid.Shown.empty());
    EXPECT_EQ(grid.Shown, std::vector<int>(grid.Shown.size(), 3));
    grid.SetDataSource(nullptr);
}

TEST_F(VrDataConnTest, EmptyDataSetIsAtEndAfterOpen) {
    TMemDataSet empty{nullptr};
    empty.DefineField("ID", ftInteger);
    // The dataset is still closed here, so it is also the open request that opens it. The end must
    // be reported right after that, before a row has been asked for.
    Server->SetDataSet(&empty);
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    Columns();
    ASSERT_TRUE(Client->SendMessage(vmEOF, Connection));
    EXPECT_EQ(Client->Wire().ReadByte(), 1);
    EXPECT_EQ(FetchId(vmFirst), -1);
    ASSERT_TRUE(Client->SendMessage(vmRestore, Connection));
    // The dataset is a local and the server outlives it, so the server is pointed back to the
    // fixture's table before this scope ends.
    Server->SetDataSet(&Table);
}

TEST(VrDataSetConnectionTest, FieldTypeMap) {
    // The last entries show the fallback: types without a counterpart of their own arrive as
    // dtBlob, and that includes wide memos and fixed wide strings, which do not count as text
    // here.
    const std::pair<TFieldType, TVPDataType> cases[] = {
        {ftString, dtString},      {ftGuid, dtString},      {ftAutoInc, dtInteger},    {ftWord, dtInteger},
        {ftBoolean, dtBoolean},    {ftFloat, dtFloat},      {ftCurrency, dtCurrency},  {ftFMTBcd, dtBCD},
        {ftDate, dtDate},          {ftTime, dtTime},        {ftTimeStamp, dtDateTime}, {ftMemo, dtMemo},
        {ftGraphic, dtGraphic},    {ftLargeint, dtInt64},   {ftWideMemo, dtBlob},      {ftBytes, dtBlob},
        {ftFixedWideChar, dtBlob}, {ftOraInterval, dtBlob},
    };
    for (const auto& [field, column] : cases) EXPECT_EQ(VeroColumnTypeOf(field), column) << int(field);
}

// A connection whose rows come from handlers, for the writers' own rules.
class VrWriterTest : public VrDataConnTest {
protected:
    // Replaces the dataset's part in the exchange: opening does nothing and the end is not
    // reached, so each row request runs the row handler. The two functions are copied into the
    // server's handlers, but what they capture by reference must live as long as requests are
    // sent.
    void UseHandlers(std::function<void(TVrCustomConnection&)> cols, std::function<void(TVrCustomConnection&)> row) {
        Server->SetOnGetCols([cols](TObject* s) { cols(*static_cast<TVrCustomConnection*>(s)); });
        Server->SetOnGetRow([row](TObject* s) { row(*static_cast<TVrCustomConnection*>(s)); });
        Server->SetOnOpen([](TObject*) {});
        Server->SetOnEOF([](TObject*, bool& eof) { eof = false; });
    }
};

TEST_F(VrWriterTest, TypedWritersCheckTheColumns) {
    UseHandlers([](TVrCustomConnection& c) { c.WriteField("A", dtInteger, "", "", 0); },
                [](TVrCustomConnection& c) { c.WriteStrData("", "x"); });
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    Columns();
    // In process the writer's exception passes straight through SendMessage to the caller. Through
    // the serving thread the same kind of failure comes back as a false result. "Column 1/1" is
    // the first column of one.
    try {
        Client->SendMessage(vmGetRow, Connection);
        FAIL();
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "Attempt to write different data type than defined (Column 1/1).");
    }
    UseHandlers([](TVrCustomConnection& c) { c.WriteField("A", dtInteger, "", "", 0); },
                [](TVrCustomConnection& c) {
                    c.WriteIntData("", 1);
                    c.WriteIntData("", 2);
                });
    // The columns are asked for again because the handlers were replaced, so the new row is
    // counted against a fresh declaration of one column; the second value is then one too many.
    Columns();
    try {
        Client->SendMessage(vmGetRow, Connection);
        FAIL();
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "Attempt to write more fields than defined.");
    }
}

TEST_F(VrWriterTest, DisplayTextsOnlyWhereTheyDiffer) {
    UseHandlers(
        [](TVrCustomConnection& c) {
            c.WriteField("S", dtString, "", "", 0);
            c.WriteField("I", dtInteger, "", "", 0);
            c.WriteField("J", dtInteger, "", "", 0);
            c.WriteField("N", dtInteger, "", "", 0);
        },
        [](TVrCustomConnection& c) {
            c.WriteStrData("same", "same");
            c.WriteIntData("12", 12);
            c.WriteIntData("twelve", 12);
            c.WriteNullData();
        });
    Columns();
    ASSERT_TRUE(Client->SendMessage(vmGetRow, Connection));
    TVeroWire& wire = Client->Wire();
    ASSERT_EQ(wire.ReadByte(), 0);
    const int32_t length = wire.ReadInt32();
    // Four columns with two 4-byte offsets each make 32 bytes of slots. Column i has its data
    // offset at 8*i and its display offset at 8*i + 4.
    const uint8_t* row = wire.ReadRaw(static_cast<size_t>(length));
    // Slots: data offset and display offset per column, from the first slot.
    const std::vector<uint8_t> slots(row, row + 32);
    // A display offset of 0 means there is no separate text: "same" equals its string and "12" is
    // how 12 prints anyway. "twelve" differs from 12, so its offset at byte 20 is set. The null
    // column has data offset -1 at byte 24.
    EXPECT_EQ(std::vector<uint8_t>(slots.begin() + 4, slots.begin() + 8), I32(0));
    EXPECT_EQ(std::vector<uint8_t>(slots.begin() + 12, slots.begin() + 16), I32(0));
    EXPECT_NE(std::vector<uint8_t>(slots.begin() + 20, slots.begin() + 24), I32(0));
    EXPECT_EQ(std::vector<uint8_t>(slots.begin() + 24, slots.begin() + 28), I32(-1));
    TVeroRowReader reader(row, static_cast<size_t>(length));
    EXPECT_EQ(reader.Text(2), "twelve");
    EXPECT_EQ(reader.ValueOffset(3), -1);
}

TEST_F(VrWriterTest, OverflowingAnswersAlternateBetweenBuffersOneAndTwo) {
    // Captured by reference in the row handler, so changing it in the loop changes the size of the
    // next answer.
    size_t size = 70000;
    UseHandlers([](TVrCustomConnection& c) { c.WriteField("Big", dtString, "", "", 0); },
                [&size](TVrCustomConnection& c) { c.WriteStrData("", AnsiString(size, 'z')); });
    Columns();
    // Opens the shared main buffer a second time by name, to read the header that the client
    // itself consumes. The second 4 bytes of the header tell which buffer holds the answer, with 0
    // for the main one.
    const THandle mapping = OpenFileMappingA(VeroObjectName("VEROBUFFER"));
    const auto* mainBuffer = static_cast<const uint8_t*>(MapViewOfFile(mapping));
    std::vector<int32_t> numbers;
    std::vector<int32_t> used;
    for (int i = 0; i < 4; ++i) {
        if (i == 3) size = 10;
        ASSERT_TRUE(Client->SendMessage(vmGetRow, Connection));
        int32_t number;
        std::memcpy(&number, mainBuffer + 4, 4);
        numbers.push_back(number);
        TVeroWire& wire = Client->Wire();
        // The wire has the main buffer's size when the answer fitted there. After an overflow it
        // covers an alternate buffer, whose size is recorded.
        used.push_back(wire.Size() == kVeroBufferSize ? 0 : static_cast<int32_t>(wire.Size()));
        ASSERT_EQ(wire.ReadByte(), 0);
        const int32_t length = wire.ReadInt32();
        TVeroRowReader reader(wire.ReadRaw(static_cast<size_t>(length)), static_cast<size_t>(length));
        EXPECT_EQ(reader.ChunkString(0).size(), size);
    }
    EXPECT_GT(used[0], 70000);
    EXPECT_EQ(used[3], 0);
    // Three oversized answers take buffers 1, 2 and 1 again. The last one, with 10 characters,
    // fits the main buffer and is marked 0.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 1, 0}));
    UnmapViewOfFile(mainBuffer);
    CloseHandle(mapping);
}

TEST_F(VrWriterTest, ColumnsThatDoNotFitTheMainBufferAreRefused) {
    UseHandlers(
        [](TVrCustomConnection& c) {
            // The names and descriptions alone come to more than 54,000 characters (at least 7 +
            // 20 for each of 2000 columns), and the chunk framing of each string comes on top.
            // Unlike rows, column descriptions have no alternate buffer to move to, so they must
            // be refused.
            for (int i = 0; i < 2000; ++i) c.WriteField("Column" + IntToStr(i), dtString, AnsiString(20, 'd'), "", 0);
        },
        [](TVrCustomConnection&) {});
    try {
        Client->SendMessage(vmGetCols, Connection);
        FAIL();
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "The column descriptions do not fit into the data-connection buffer.");
    }
}

TEST_F(VrWriterTest, GraphicHeaderIsStripped) {
    TMemDataSet pics{nullptr};
    pics.DefineField("Pic", ftGraphic);
    pics.Open();
    const std::string payload = "PNGDATA";
    std::string stored;
    // The stored picture has an 8-byte header, 1 0 0 1 and the payload length 7, ahead of the
    // data. It is appended byte by byte because it contains zeros, at which a C string would end.
    // Of the 15 stored bytes, the 7 of the payload must arrive.
    for (uint8_t b : Cat({{1, 0, 0, 1}, I32(static_cast<int32_t>(payload.size()))})) stored.push_back(char(b));
    stored += payload;
    pics.AppendRecord({Variant(stored)});
    pics.First();
    Server->SetDataSet(&pics);
    ASSERT_TRUE(Client->SendMessage(vmOpen, Connection));
    Columns();
    ASSERT_TRUE(Client->SendMessage(vmFirst, Connection));
    TVeroWire& wire = Client->Wire();
    ASSERT_EQ(wire.ReadByte(), 0);
    const int32_t length = wire.ReadInt32();
    TVeroRowReader reader(wire.ReadRaw(static_cast<size_t>(length)), static_cast<size_t>(length));
    EXPECT_EQ(reader.LengthPrefixed(0), payload);
    ASSERT_TRUE(Client->SendMessage(vmRestore, Connection));
    Server->SetDataSet(&Table);
}

TEST(VrDataSystemTest, NestedControlAndUnderflow) {
    SetVeroObjectPrefix(UniqueName("vero"));
    TVeroDataSystem client;
    // Control is counted: after two gains, the first release must leave the mutex held and the
    // second must free it.
    ASSERT_TRUE(client.GainControl());
    ASSERT_TRUE(client.GainControl());
    client.ReleaseControl();
    // Still held: another thread cannot take the mutex.
    const THandle mutex = OpenNamedMutex(VeroObjectName("VEROCONTROLER"));
    uint32_t other = 0;
    // A mutex belongs to the thread that took it and lets that thread in again, so the probe has
    // to run on another thread. The zero timeout makes it answer at once.
    std::thread([&] { other = WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    client.ReleaseControl();
    std::thread([&] {
        other = WaitForSingleObject(mutex, 0);
        // The probing thread gives the mutex back itself, since a mutex can be released only by
        // its owner.
        if (other == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    try {
        client.ReleaseControl();
        FAIL();
    } catch (const EVeroPrinter& e) {
        EXPECT_STREQ(e.what(), "Control count underflow on ReleaseControl");
    }
    // The failed release must not push the count below zero, or the next gain would be counted
    // wrongly.
    EXPECT_EQ(client.GetControlCount(), 0);
    CloseNamedMutex(mutex);
    SetVeroObjectPrefix("");
}

// The shared objects belong to one running copy: a client that holds the system for a report blocks clients on the
// same display and data folder, never those on another display or data folder.
TEST(VrDataSystemTest, TheControlIsSharedOnlyOnOneDisplayAndDataFolder) {
    SetVeroObjectPrefix(UniqueName("vero"));
    TTempFolder folders;
    std::filesystem::create_directories(folders.File("a"));
    std::filesystem::create_directories(folders.File("b"));
    const char* const names[2] = {"DISPLAY", "KELBOR_DATA"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* old = std::getenv(names[i]);
        // Remembers whether the variable existed at all, because an unset variable and an empty
        // one are different states and the end of the test restores the right one.
        had[i] = old != nullptr;
        if (old) saved[i] = old;
    }
    // The object names depend on the two variables at the moment VeroObjectName is called, so
    // changing them lets one process act as copies running elsewhere. The prefix stays the same,
    // which leaves these two as the sole difference between the cases.
    const auto place = [&](const std::string& display, const std::string& data) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("KELBOR_DATA", data.c_str(), 1);
    };
    place(":71", folders.File("a"));
    TVeroDataSystem client;
    ASSERT_TRUE(client.GainControl());
    const struct {
        const char* name;
        std::string display, data;
        uint32_t expected;
    } cases[] = {
        {"the same display and data folder", ":71.0", folders.File("a") + "/.", WAIT_TIMEOUT},
        {"another display", ":72", folders.File("a"), WAIT_OBJECT_0},
        {"another data folder", ":71", folders.File("b"), WAIT_OBJECT_0},
    };
    for (const auto& c : cases) {
        place(c.display, c.data);
        const THandle mutex = OpenNamedMutex(VeroObjectName("VEROCONTROLER"));
        // Starts with a value that no case expects, so a probe that fails to set it cannot pass
        // unnoticed.
        uint32_t result = WAIT_FAILED;
        std::thread([&] {
            result = WaitForSingleObject(mutex, 0);
            if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
        }).join();
        EXPECT_EQ(result, c.expected) << c.name;
        CloseNamedMutex(mutex);
    }
    client.ReleaseControl();
    for (int i = 0; i < 2; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
    SetVeroObjectPrefix("");
}

TEST(VrDataSystemTest, WaitingHandlersAndBudget) {
    SetVeroObjectPrefix(UniqueName("vero"));
    int steps = 0;
    // Counts the steps and reports a timeout immediately, so the budget is used up without real
    // time passing.
    TVeroDataSystem::SetStepWait([&steps](uint32_t, const THandle*, uint32_t) {
        ++steps;
        return uint32_t(WAIT_TIMEOUT);
    });
    // Both calls return references to process-wide settings. The old values are kept here and
    // written back at the end for later tests.
    const int32_t budget = TVeroDataSystem::WaitBudget(vmFirst);
    const int32_t late = TVeroDataSystem::LateThreshold(vmFirst);
    TVeroDataSystem::WaitBudget(vmFirst) = 8;
    TVeroDataSystem::LateThreshold(vmFirst) = 3;
    TVeroDataSystem client;
    TVeroDataConnection connection;
    connection.Name = "Nobody";
    // An event on which nobody waits. With no server in the connection, the request takes the
    // event path and can never be completed.
    connection.DataEvent = CreateEventA("", false, false);
    std::vector<std::string> log;
    client.SetOnWaiting([&](const AnsiString&, int32_t code, int32_t b, bool first, int8_t& result) {
        log.push_back("w" + std::to_string(code) + "/" + std::to_string(b) + (first ? "f" : "") + "/" +
                      std::to_string(result));
    });
    client.SetOnLateWaiting([&](const AnsiString&, int32_t, int32_t b, bool first, int8_t& result) {
        log.push_back(std::string("l") + (first ? "f" : "") + "/" + std::to_string(b));
        // The first three waits log one entry each and the later ones two, so the log grows 3, 5,
        // 7, 9, 11. The late handler first sees more than nine entries in the seventh wait and
        // gives up there, one step short of the budget of 8. The closing call passes a budget of 0
        // and is left alone.
        if (b != 0 && log.size() > 9) result = 1;
    });
    // Without a completion the wait runs its budget, unless a handler gives up.
    EXPECT_FALSE(client.SendMessage(vmFirst, connection));
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(log.front(), "w1/8f/0");
    // The late handler has a first flag of its own: four entries of the ordinary handler come
    // before its first call.
    EXPECT_EQ(log[4], "lf/8");
    EXPECT_EQ(log[log.size() - 2], "w1/0/-1");
    client.SetOnLateWaiting(nullptr);
    steps = 0;
    EXPECT_FALSE(client.SendMessage(vmFirst, connection));
    // With no late handler to give up early, the wait runs through all eight steps.
    EXPECT_EQ(steps, 8);
    CloseHandle(connection.DataEvent);
    connection.DataEvent = 0;
    TVeroDataSystem::WaitBudget(vmFirst) = budget;
    TVeroDataSystem::LateThreshold(vmFirst) = late;
    TVeroDataSystem::SetStepWait(nullptr);
    SetVeroObjectPrefix("");
}

// Requests through the serving thread, as from another process.
class VrServingThreadTest : public VrDataConnTest {
protected:
    void SetUp() override {
        VrDataConnTest::SetUp();
        // Makes the component visible to other clients before its request event is looked up by
        // name. Remote gets no server pointer, so requests sent with it have to go through that
        // event.
        Server->SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
        Remote.Name = "TopicConn";
        Remote.DataEvent = OpenNamedEvent(VeroObjectName("VERORTDATA_TopicConn"));
        // Does the real wait for whichever handle comes first, and counts the steps so that a test
        // can tell a quick failure from a wait that ran out.
        TVeroDataSystem::SetStepWait([this](uint32_t count, const THandle* handles, uint32_t ms) {
            ++Steps;
            return WaitForMultipleObjects(count, handles, false, ms);
        });
    }
    void TearDown() override {
        CloseNamedEvent(Remote.DataEvent);
        VrDataConnTest::TearDown();
    }
    TVeroDataConnection Remote;
    int Steps = 0;
};

TEST_F(VrServingThreadTest, HelloAndRowsThroughTheThread) {
    TVeroDataConnection opened;
    // Taking the server out of the in-process list forces the client to find it by its
    // announcement. It goes back in as soon as the connection is open; the empty server pointer
    // confirms which way was taken.
    DataConnectManager().Remove(Server.get());
    ASSERT_TRUE(Client->OpenConnection("TopicConn", opened));
    DataConnectManager().Add(Server.get());
    EXPECT_EQ(opened.Server, nullptr);
    EXPECT_EQ(opened.Name, "TopicConn");
    EXPECT_NE(opened.DataEvent, 0);
    ASSERT_TRUE(Client->SendMessage(vmOpen, opened));
    ASSERT_TRUE(Client->SendMessage(vmGetCols, opened));
    EXPECT_EQ(Client->Wire().ReadInt32(), 4);
    ASSERT_TRUE(Client->SendMessage(vmFirst, opened));
    EXPECT_EQ(Client->Wire().ReadByte(), 0);
    ASSERT_TRUE(Client->SendMessage(vmRestore, opened));
    Client->CloseConnection(opened);
}

TEST_F(VrServingThreadTest, AFailingHandlerFailsTheRequestAtOnce) {
    Server->SetOnOpen([](TObject*) { RaiseReportError("no data today"); });
    // If the failure were not signalled, the client would wait through all 50 steps. Fewer than 10
    // shows that it was told.
    TVeroDataSystem::WaitBudget(vmOpen) = 50;
    EXPECT_FALSE(Client->SendMessage(vmOpen, Remote));
    EXPECT_LT(Steps, 10);
    TVeroDataSystem::WaitBudget(vmOpen) = 600;
    // The server goes on serving.
    Server->SetOnOpen(nullptr);
    EXPECT_TRUE(Client->SendMessage(vmOpen, Remote));
}

TEST_F(VrServingThreadTest, GoingWithARequestPendingEndsTheThreadFirst) {
    // Another client holds the system all the while.
    THandle release = CreateEventA("", true, false);
    std::atomic<bool> held{false};
    std::thread holder([&] {
        // Gain, hold and release all happen on this thread because the mutex belongs to the thread
        // that took it.
        THandle mutex = OpenNamedMutex(VeroObjectName("VEROCONTROLER"));
        WaitForSingleObject(mutex, INFINITE);
        held = true;
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
        CloseNamedMutex(mutex);
    });
    while (!held) WaitForSingleObject(release, 1);
    bool opened = false;
    Server->SetOnOpen([&opened](TObject*) { opened = true; });
    std::atomic<bool> queued{false};
    // Called when the serving thread has queued work for the main thread. The main thread does not
    // process its queue here, so the request stays pending exactly where the test needs it.
    SetWakeMainThread([&queued] { queued = true; });
    // The request is written and signalled by hand. SendMessage would first need control of the
    // system, which the other thread is holding.
    Client->BeginMessage();
    Client->Wire().WriteInt32(vmOpen);
    Client->Wire().Finish(0);
    SetEvent(Remote.DataEvent);
    for (int i = 0; i < 5000 && !queued; ++i) WaitForSingleObject(release, 1);
    ASSERT_TRUE(queued);
    // The destructor has to end a thread whose call is still queued for this very thread. The
    // queue is then processed once, to show that the call no longer reaches the handler of the
    // destroyed component.
    Server.reset();
    CheckSynchronize(0);
    SetWakeMainThread(nullptr);
    EXPECT_FALSE(opened);
    const THandle error = OpenNamedEvent(VeroObjectName("VEROERROR"));
    // The error event is set although the request was never run, so a client waiting for the
    // answer would fail at once instead of using up its budget.
    EXPECT_EQ(WaitForSingleObject(error, 0), WAIT_OBJECT_0);
    CloseNamedEvent(error);
    SetEvent(release);
    holder.join();
    CloseHandle(release);
}

TEST_F(VrServingThreadTest, ConnectCycleListsEveryServerOnce) {
    TVrCustomConnection twin(nullptr);
    twin.SetName("TopicConn");
    twin.SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
    TVrCustomConnection developer(nullptr);
    developer.SetName("DevOnly");
    developer.SetRuntimeVisibility(TRuntimeVisibility::rtDeveloper);
    // An older peer announces itself without a visibility.
    std::thread older([] {
        THandle connect = OpenNamedEvent(VeroObjectName("VEROCONNECT"));
        THandle completed = OpenNamedEvent(VeroObjectName("VEROCOMPLETED"));
        THandle mapping = OpenSharedBuffer(VeroObjectName("VEROBUFFER"), kVeroBufferSize);
        auto* view = static_cast<uint8_t*>(MapSharedBuffer(mapping));
        // The wait is bounded so that the thread ends, and can be joined, even if no announcement
        // is asked for. The record must be complete in the shared buffer before the completion
        // event is set, since that event tells the client to read it.
        if (WaitForSingleObject(connect, 5000) == WAIT_OBJECT_0) {
            TVeroWire wire(view, kVeroBufferSize);
            TVeroHello hello;
            hello.Name = "Older";
            hello.Version = 30002;
            WriteVeroHello(wire, hello);
            wire.Finish(0);
            SetEvent(completed);
        }
        CloseSharedBuffer(mapping, view);
        CloseNamedEvent(connect);
        CloseNamedEvent(completed);
    });
    // Let the older peer take the first announcement request before the servers are listening.
    Client->UpdateConnections();
    older.join();
    std::vector<std::string> names;
    for (const auto& c : Client->RuntimeConnections()) names.push_back(c->Name);
    // Two servers with the same name are two entries, which is how duplicates come to light. The
    // older peer is listed because a missing visibility counts as end user; "DevOnly" is not.
    EXPECT_EQ(names, (std::vector<std::string>{"Older", "TopicConn", "TopicConn"}));
    // The name is compared without regard to case. A name that is not listed at all counts as
    // unique, so a true result does not mean that the connection exists.
    EXPECT_FALSE(Client->IsUniqueConnection("topicconn"));
    EXPECT_TRUE(Client->IsUniqueConnection("Older"));
    EXPECT_TRUE(Client->IsUniqueConnection("Unknown"));
}

// The main thread changes a serving component's visibility while another client lists the servers; the serving
// thread reads it as it announces the component.
TEST_F(VrServingThreadTest, VisibilityChangesWhileAnotherClientListsTheServers) {
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread lister([&] {
        // The lister has a client of its own, so the two threads share the named objects and the
        // server but no client state.
        TVeroDataSystem other;
        while (!stop.load(std::memory_order_relaxed)) {
            other.UpdateConnections();
            cycles.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Keeps switching until the lister has finished two rounds, so the changes overlap with
    // announcements whatever the timing. Relaxed order is enough, as the atomics pass no other
    // data and the join orders the rest.
    for (int i = 0; cycles.load(std::memory_order_relaxed) < 2; ++i)
        Server->SetRuntimeVisibility(i % 2 != 0 ? TRuntimeVisibility::rtEndUser : TRuntimeVisibility::rtDeveloper);
    stop = true;
    lister.join();
    // After the join the last value set is definite, so one more listing must show exactly this
    // server with end-user visibility.
    Server->SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
    Client->UpdateConnections();
    ASSERT_EQ(Client->RuntimeConnections().size(), 1u);
    EXPECT_EQ(Client->RuntimeConnections()[0]->Visibility, TRuntimeVisibility::rtEndUser);
}

// Direct data views over the dataset connection, in process.
class VrDirectViewTest : public VrDataConnTest {
protected:
    void SetUp() override {
        VrDataConnTest::SetUp();
        View = new TVeroDataView(&Project);
        View->SetName("DataView1");
        View->SetParent(&Project);
        View->SetConnectionName("TopicConn");
        AddField<TVeroIntegerField>("ID");
        AddField<TVeroStringField>("Name");
        // Collects the messages for the user instead of showing them. The hook is static and
        // captures the fixture, so TearDown has to clear it.
        TVeroDataView::SetErrorBox([this](const AnsiString& text) { Errors.push_back(text); });
    }
    void TearDown() override {
        TVeroDataView::SetErrorBox(nullptr);
        VrDataConnTest::TearDown();
    }
    template <class F>
    F* AddField(const char* name) {
        // The field is created for the view and parented to it. Its class fixes the data type that
        // activation compares with the server's column.
        auto* f = new F(View);
        f->SetFieldName(name);
        f->SetParent(View);
        return f;
    }
    int Id() { return View->FieldByName("ID")->AsInteger(); }

    TVeroProjectManager Project{nullptr};
    TVeroDataView* View = nullptr;
    std::vector<AnsiString> Errors;
};

TEST_F(VrDirectViewTest, ReadsRowsWithPeeking) {
    View->Activate();
    EXPECT_TRUE(View->Connected());
    View->First();
    EXPECT_EQ(Id(), 1);
    // Reads two rows ahead and returns; the current row must still be ID 1.
    View->Peek(2);
    View->Unpeek();
    EXPECT_EQ(Id(), 1);
    // Four rows follow the first of five, so asking for four holds and asking for five does not.
    EXPECT_TRUE(View->CheckRowsLeft(4));
    EXPECT_FALSE(View->CheckRowsLeft(5));
    View->Next();
    EXPECT_EQ(Id(), 2);
    // Fetches the current row again without moving on.
    View->GetCurrentRow();
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(View->FieldByName("Name")->AsString(), "Row 2");
    View->AfterReport();
    EXPECT_FALSE(View->Connected());
    EXPECT_FALSE(Table.ControlsDisabled());
}

TEST_F(VrDirectViewTest, DatatypeMismatchAndOpenFailure) {
    AddField<TVeroStringField>("Amount");
    try {
        View->Activate();
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_STREQ(e.what(), "Field DataView1:Amount.  Datatype expected: dtString  Datatype found: dtFloat");
    }
    // Activation failed after the server had been opened, so the view is still closed down before
    // the next case starts.
    View->AfterReport();
    auto* other = new TVeroDataView(&Project);
    other->SetParent(&Project);
    other->SetConnectionName("Missing");
    // Each wait step times out at once, so the search for a server that does not exist ends
    // without delay. The user sees the message through the error box, while the caller gets
    // EAbort.
    TVeroDataSystem::SetStepWait([](uint32_t, const THandle*, uint32_t) { return uint32_t(WAIT_TIMEOUT); });
    EXPECT_THROW(other->Activate(), EAbort);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Error!  Could not open data connection \"Missing\".  Aborting report.");
}

// A control that reads the view's rows and fails at the second, as a read the disk refuses would.
class TFailingReader : public TVeroControl {
public:
    using TVeroControl::TVeroControl;
    // Not owned; the view belongs to the project and must outlive the run.
    TVeroDataView* Rows = nullptr;
    void Print(TBaseReport*) override {
        Rows->First();
        Rows->Next();
        throw EVeroException("The row could not be read");
    }
};

TEST_F(VrDirectViewTest, AReportRunThatFailsGivesTheDataSetBack) {
    // Leaves the user on ID 3. The run moves to the second row before it fails, so finding ID 3
    // afterwards shows that the position was restored even though the exception left the run
    // early.
    Table.MoveBy(2);
    TVeroProjectManager project(nullptr);
    project.New();
    auto* report = static_cast<TVeroReport*>(project.GetCurrentReport());
    auto* rows = new TVeroDataView(&project);
    rows->SetName("Rows");
    rows->SetParent(&project);
    rows->SetConnectionName("TopicConn");
    auto* id = new TVeroIntegerField(rows);
    id->SetFieldName("ID");
    id->SetParent(rows);
    auto* reader = new TFailingReader(report->GetFirstPage());
    reader->SetName("Reader");
    reader->SetParent(report->GetFirstPage());
    reader->Rows = rows;
    TRecorder recorder;
    EXPECT_THROW(report->Run(recorder.Writer.get()), EVeroException);
    EXPECT_FALSE(rows->Connected());
    EXPECT_FALSE(Table.ControlsDisabled());
    EXPECT_EQ(Table.FieldByName("ID")->GetAsInteger(), 3);
}

TEST_F(VrDirectViewTest, DuplicateNamesStopBeforeAnyRequest) {
    Server->SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
    TVrCustomConnection twin(nullptr);
    twin.SetName("TopicConn");
    twin.SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
    bool asked = false;
    Server->SetOnOpen([&asked](TObject*) { asked = true; });
    // Both announce themselves from outside the view's reach in process.
    DataConnectManager().Remove(Server.get());
    DataConnectManager().Remove(&twin);
    // Makes the client list the servers afresh, so that it sees both of the same name. The
    // duplicate has to be found from that list alone, before an open request is sent.
    Client->SetListStale(true);
    EXPECT_THROW(View->Activate(), EAbort);
    DataConnectManager().Add(Server.get());
    DataConnectManager().Add(&twin);
    EXPECT_FALSE(asked);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Error!  Duplicate data connections found with name \"TopicConn\".  Aborting report.");
}

TEST_F(VrDirectViewTest, SetFilterSendsTriplesWithTypedValues) {
    std::vector<uint8_t> request;
    Server->SetLocalFilter(false);
    Server->SetOnSetFilter([&request](TObject* s) {
        TVeroWire& wire = static_cast<TVrCustomConnection*>(s)->Wire();
        // The request code has already been read when the handler runs, so this position is the
        // start of the first item. The copy is capped at 200 bytes and may run past the end of the
        // list, which is why just its beginning is compared below.
        const size_t from = wire.Position();
        while (!wire.AtLimit() && wire.Position() < from + 200) wire.ReadByte();
        request.assign(wire.Base() + from, wire.Base() + wire.Position());
    });
    TVeroProjectManager masterProject{nullptr};
    auto* master = new TVeroDataView(&masterProject);
    master->SetParent(&masterProject);
    master->SetConnectionName("TopicConn");
    auto* masterId = new TVeroIntegerField(master);
    masterId->SetFieldName("ID");
    masterId->SetParent(master);
    // Puts the master on its first row, so that its ID field has the value 1 to send.
    master->First();
    TStringList list;
    list.Add("ID");
    list.Add("=");
    // A field attached to the value supplies the type and the typed value: integer and 1. The name
    // item has no field and goes out as a plain string with no typed value. The empty entry ends
    // the list.
    list.AddObject("1", masterId);
    list.Add("Name");
    list.Add("=");
    list.Add("Row 1");
    list.Add("");
    View->SetFilter(list);
    master->AfterReport();
    const std::vector<uint8_t> expected = Cat({Str("ID"), Str("="), Str("1"), I32(dtInteger), I32(1), Str("Name"),
                                               Str("="), Str("Row 1"), I32(dtString), Str("")});
    // Checked first because the comparison below takes that many bytes from the request.
    ASSERT_GE(request.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + expected.size()), expected);
}

}  // namespace
