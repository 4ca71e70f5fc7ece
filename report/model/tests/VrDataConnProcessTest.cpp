// The data-connection protocol between processes: a child process serves a table, this one reads it; and a peer
// that answers with damaged bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/os/NamedObjects.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrProj.h"
#include "testing/ChildProcess.h"
#include "testing/data/MemDataSet.h"

namespace {

// Too long for the ordinary shared buffer, so a row of this size has to travel through the
// alternate one.
constexpr size_t kBigRow = 100000;

// serve <prefix> <rows> <die>: serves a table as "XConn" until "<prefix>stop" is set; with die 1 the process ends
// inside the Open request.
const bool kVrDataConnProcessSteps = RegisterChildStep("serve", [](const std::vector<std::string>& args) {
    // Both processes build the names of their shared objects from this prefix; with different
    // prefixes they would not find each other.
    SetVeroObjectPrefix(args.at(0));
    TMemDataSet table{nullptr};
    table.DefineField("ID", ftInteger);
    table.DefineField("Text", ftMemo);
    table.Open();
    const int rows = std::stoi(args.at(1));
    // Only the second row is oversized, so a reader has to switch to the alternate buffer and back
    // again.
    for (int i = 1; i <= rows; ++i)
        table.AppendRecord({Variant(i), Variant(std::string(i == 2 ? kBigRow : 10, char('a' + i)))});
    table.First();
    TVrDataSetConnection server(nullptr);
    server.SetName("XConn");
    server.SetDataSet(&table);
    // _exit ends the process at once, without destructors, so the request under way is never
    // answered.
    if (args.at(2) == "1") server.SetOnOpen([](TObject*) { _exit(3); });
    // Set last, when the table and the handler are already in place for the first request.
    server.SetRuntimeVisibility(TRuntimeVisibility::rtEndUser);
    THandle stop = OpenNamedManualEvent(VeroObjectName("stop"));
    std::string answer = "timeout";
    // The loop is bounded, so a child whose parent never sets the event still ends, answering
    // "timeout". CheckSynchronize runs the work queued for this thread, and the wait of 0 merely
    // looks at the event.
    for (int i = 0; i < 1200; ++i) {
        CheckSynchronize(50);
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
            answer = "served";
            break;
        }
    }
    CloseNamedEvent(stop);
    return answer;
});

class VrDataConnProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh prefix for each test keeps its events and buffers apart from those of other
        // tests and of runs going on at the same time.
        Prefix = UniqueName("veroxp");
        SetVeroObjectPrefix(Prefix);
        Stop = OpenNamedManualEvent(VeroObjectName("stop"));
    }
    void TearDown() override {
        CloseNamedEvent(Stop);
        // The budget is shared by all data systems, and one test shortens it, so it is set back
        // here even when that test fails.
        TVeroDataSystem::WaitBudget(vmOpen) = 600;
        SetVeroObjectPrefix("");
    }
    // Waits (boundedly) until the child's server answers a connect cycle.
    bool WaitForServer(TVeroDataSystem& client) {
        // The child may still be starting, so the connect cycle is repeated until a connection
        // turns up or 100 rounds have passed.
        for (int i = 0; i < 100; ++i) {
            client.UpdateConnections();
            if (!client.RuntimeConnections().empty()) return true;
        }
        return false;
    }
    std::string Prefix;
    THandle Stop = 0;
};

TEST_F(VrDataConnProcessTest, ReadsAnotherProcesssRowsOverflowIncluded) {
    TChildProcess child;
    child.Send("serve " + Prefix + " 3 0");
    TVeroDataSystem client;
    ASSERT_TRUE(WaitForServer(client));
    ASSERT_EQ(client.RuntimeConnections().size(), 1u);
    EXPECT_EQ(client.RuntimeConnections()[0]->Name, "XConn");
    EXPECT_EQ(client.RuntimeConnections()[0]->AppHandle, child.Pid());
    ASSERT_TRUE(client.GainControl());
    TVeroDataConnection connection;
    ASSERT_TRUE(client.OpenConnection("XConn", connection));
    // There is no server object in this process; the requests go to the child.
    EXPECT_EQ(connection.Server, nullptr);
    ASSERT_TRUE(client.SendMessage(vmOpen, connection));
    ASSERT_TRUE(client.SendMessage(vmGetCols, connection));
    const std::vector<TVeroDataFieldInfo> columns = ReadVeroColumns(client.Wire());
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].DataType, dtMemo);
    std::vector<std::pair<int32_t, size_t>> rows;
    // The first request asks for the first row and later ones for the next, until the answer says
    // that there is no row.
    for (int32_t code = vmFirst;; code = vmNext) {
        ASSERT_TRUE(client.SendMessage(code, connection));
        const uint8_t* row = nullptr;
        size_t size = 0;
        if (!ReadVeroRowAnswer(client.Wire(), row, size)) break;
        TVeroRowReader reader(row, size);
        int32_t id;
        // Copied byte by byte because a value inside a row need not be aligned for an int32_t.
        std::memcpy(&id, reader.Value(0, 4), 4);
        rows.emplace_back(id, reader.LengthPrefixed(1).size());
    }
    EXPECT_EQ(rows, (std::vector<std::pair<int32_t, size_t>>{{1, 10}, {2, kBigRow}, {3, 10}}));
    ASSERT_TRUE(client.SendMessage(vmRestore, connection));
    client.CloseConnection(connection);
    client.ReleaseControl();
    // The child must answer "served"; "timeout" would mean that it never saw the event.
    SetEvent(Stop);
    EXPECT_EQ(child.ReadLine(), "served");
}

// A data view reads another process's rows in batches: batches of growing size, one cut short by a row that
// needs the alternate buffer, the end inside a batch, and the current row asked for while the server is ahead.
TEST_F(VrDataConnProcessTest, AViewReadsAnotherProcesssRowsInBatches) {
    // Enough rows for the batches to grow over several requests, with the oversized row near the
    // start.
    constexpr int kRows = 400;
    TChildProcess child;
    child.Send("serve " + Prefix + " " + std::to_string(kRows) + " 0");
    // This is the shared data system that the view finds by itself, so it is created before the
    // view and freed after it.
    TVeroDataSystem* client = VeroCreateDataSystem();
    ASSERT_TRUE(WaitForServer(*client));
    EXPECT_EQ(client->RuntimeConnections()[0]->Features & kVeroFeatureRowBatches, kVeroFeatureRowBatches);
    ASSERT_TRUE(client->GainControl());
    {
        // The block destroys the project and its view before control is released and the data
        // system is freed.
        TVeroProjectManager project{nullptr};
        auto* view = new TVeroDataView(&project);
        view->SetName("DataView1");
        view->SetParent(&project);
        view->SetConnectionName("XConn");
        auto* id = new TVeroIntegerField(view);
        id->SetFieldName("ID");
        id->SetParent(view);
        auto* text = new TVeroMemoField(view);
        text->SetFieldName("Text");
        text->SetParent(view);
        std::vector<std::pair<int32_t, size_t>> rows, expected;
        for (int i = 1; i <= kRows; ++i) expected.emplace_back(i, i == 2 ? kBigRow : 10);
        for (view->First(); !view->Eof(); view->Next()) {
            rows.emplace_back(id->AsInteger(), text->AsString().size());
            // By row 5 the server may have sent a batch reaching further. Asking for the current
            // row must give row 5 again, and the comparison after the loop shows that no row was
            // skipped or repeated.
            if (id->AsInteger() == 5) {
                view->GetCurrentRow();
                EXPECT_EQ(id->AsInteger(), 5);
            }
        }
        EXPECT_EQ(rows, expected);
        // Going back to the first row after the end must drop what is left of the last batch.
        view->First();
        EXPECT_EQ(id->AsInteger(), 1);
        view->AfterReport();
    }
    client->ReleaseControl();
    VeroFreeDataSystem();
    SetEvent(Stop);
    EXPECT_EQ(child.ReadLine(), "served");
}

TEST_F(VrDataConnProcessTest, AServerKilledMidRequestFailsTheClientWithinItsBudget) {
    TChildProcess child;
    // The last argument makes the child exit inside its Open handler, so the client is left
    // waiting for an answer.
    child.Send("serve " + Prefix + " 1 1");
    TVeroDataSystem client;
    ASSERT_TRUE(WaitForServer(client));
    TVeroDataConnection connection;
    ASSERT_TRUE(client.OpenConnection("XConn", connection));
    // Shortened so that the wait for the dead server ends soon; TearDown restores the value.
    TVeroDataSystem::WaitBudget(vmOpen) = 20;
    EXPECT_FALSE(client.SendMessage(vmOpen, connection));
    client.CloseConnection(connection);
    // The child's output ended without an answer, which shows that it exited inside the request
    // and did not reach its normal end.
    EXPECT_EQ(child.ReadLine(), "<eof>");
}

// A peer that answers every request with the bytes it is given.
class TDamagedPeer {
public:
    explicit TDamagedPeer(std::vector<uint8_t> answer) : FAnswer(std::move(answer)) {
        FData = OpenNamedEvent(VeroObjectName("VERORTDATA_Bad"));
        FAck = OpenNamedEvent(VeroObjectName("VERORTACK_Bad"));
        FCompleted = OpenNamedEvent(VeroObjectName("VEROCOMPLETED"));
        FMapping = OpenSharedBuffer(VeroObjectName("VEROBUFFER"), kVeroBufferSize);
        FView = static_cast<uint8_t*>(MapSharedBuffer(FMapping));
        // Started last, because Run uses the events and the mapped view from its first round.
        FThread = std::thread([this] { Run(); });
    }
    ~TDamagedPeer() {
        FDone = true;
        // The thread must have ended before the view is unmapped and the events are closed, since
        // it uses both.
        FThread.join();
        CloseSharedBuffer(FMapping, FView);
        for (THandle h : {FData, FAck, FCompleted}) CloseNamedEvent(h);
    }

private:
    void Run() {
        while (!FDone) {
            // The short wait lets the loop look at FDone regularly, so the destructor is not held
            // up when no request comes.
            if (WaitForSingleObject(FData, 20) != WAIT_OBJECT_0) continue;
            int32_t code;
            // The request code stands behind the first two 32-bit values of the buffer.
            std::memcpy(&code, FView + 8, 4);
            // The greeting is answered properly and through its own event; otherwise
            // OpenConnection would fail before a damaged answer could be read.
            if (code == vmHello) {
                TVeroWire wire(FView, kVeroBufferSize);
                TVeroHello hello;
                hello.Name = "Bad";
                WriteVeroHello(wire, hello);
                wire.Finish(0);
                SetEvent(FAck);
            } else {
                // The given bytes overwrite the start of the buffer, header included, so a case
                // can also damage the length and the alternate buffer number.
                std::memcpy(FView, FAnswer.data(), FAnswer.size());
                SetEvent(FCompleted);
            }
        }
    }
    std::vector<uint8_t> FAnswer;
    THandle FData, FAck, FCompleted, FMapping;
    uint8_t* FView;
    // Written by the destructor and read by the thread, hence atomic.
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// Lays out each value in four bytes, lowest first: 70000 becomes 0x70, 0x11, 0x01, 0x00. The cast
// to unsigned keeps the shift well defined for negative values.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return out;
}

TEST_F(VrDataConnProcessTest, DamagedAnswersFailCleanly) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Answer;
        int32_t Code;
    };
    // The first number is the answer's length including the header, the second the alternate
    // buffer. In the last case 28 is right for seven numbers, and only the inner string length of
    // 90000 is wrong, so the error must be found while reading the columns.
    const TCase cases[] = {
        {"length past the buffer", Ints({70000, 0}), vmGetCols},
        {"unknown alternate buffer", Ints({0, 3}), vmGetCols},
        {"missing alternate buffer", Ints({0, 2}), vmGetCols},
        {"column count past the answer", Ints({16, 0, 1000000, 0}), vmGetCols},
        {"row longer than the answer", Ints({20, 0, 0x00000000, 5000}), vmFirst},
        {"string longer than the answer", Ints({28, 0, 1, 1, 1, 90000, 0}), vmGetCols},
    };
    for (const TCase& c : cases) {
        // A new peer for each case; it is destroyed at the end of the round, after the client, so
        // the next one can open the same names.
        TDamagedPeer peer(c.Answer);
        TVeroDataSystem client;
        TVeroDataConnection connection;
        ASSERT_TRUE(client.OpenConnection("Bad", connection)) << c.Name;
        // The error may come from SendMessage or from reading the answer, so both stand inside the
        // block. A plain false from SendMessage would throw nothing and fail the test.
        EXPECT_THROW(
            {
                if (client.SendMessage(c.Code, connection)) {
                    if (c.Code == vmGetCols) {
                        (void)ReadVeroColumns(client.Wire());
                    } else {
                        const uint8_t* row;
                        size_t size;
                        (void)ReadVeroRowAnswer(client.Wire(), row, size);
                    }
                }
            },
            EVeroPrinter)
            << c.Name;
        client.CloseConnection(connection);
    }
}

}  // namespace
