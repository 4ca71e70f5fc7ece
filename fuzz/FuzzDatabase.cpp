// Database files: opened plain and with the seeds' password, every table read in its physical order, in every
// index order and through a filter on a text column, every field read through the table component, then closed;
// a file that needs repair is also rebuilt and read again. Damage is refused with the engine's errors only.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKEngineError.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKException.h"
#include "fuzz/FuzzContract.h"
#include "fuzz/FuzzSeeds.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"

namespace {

// Rows read per order: damaged counts cannot make a run long.
constexpr int kMaxRows = 2000;

const std::string& WorkFile() {
    static const std::string file = FuzzWorkFolder("database") + "/fuzz.OAK";
    return file;
}

void ReadRows(TOAKTable& table) {
    table.First();
    for (int row = 0; row < kMaxRows && !table.GetEof(); ++row) {
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            TField* field = table.GetFields().GetField(i);
            field->GetAsString();
            field->GetIsNull();
        }
        table.Next();
    }
}

// A filter on a text column in physical order judges the stored records in their pages before converting them.
void ReadFiltered(TOAKTable& table) {
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        TField* field = table.GetFields().GetField(i);
        const AnsiString& name = field->GetFieldName();
        if (field->GetDataType() != ftString || name.empty() ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                AnsiString::npos)
            continue;
        for (const char* condition : {" = 'a'", " <> 'a'"}) {
            table.SetFilter(name + condition);
            table.SetFiltered(true);
            ReadRows(table);
            table.GetRecordCount();
            table.SetFiltered(false);
        }
        return;
    }
}

void ReadTable(TComponent& owner, const AnsiString& name) {
    (void)owner;
    auto guard = std::make_unique<TOAKTable>(nullptr);
    TOAKTable* table = guard.get();
    table->SetDatabaseName(kFuzzDatabaseName);
    table->SetTableName(name);
    const auto step = [&](const char* what, const std::function<void()>& action) {
        return FuzzStepReadable<EOAKException, EOAKEngineError>(what, action);
    };
    if (step("database: open table", [&] { table->Open(); })) {
        step("database: read rows", [&] { ReadRows(*table); });
        std::vector<AnsiString> indexes;
        step("database: index names", [&] { table->GetIndexNames(indexes); });
        for (const AnsiString& index : indexes)
            step("database: read index order", [&] {
                table->SetIndexName(index);
                ReadRows(*table);
            });
        step("database: read filtered", [&] {
            table->SetIndexName("");
            ReadFiltered(*table);
        });
    }
    step("database: close table", [&] { table->Close(); });
    FuzzCheck(!table->GetActive(), "database: close table", "the table is still open after its close");
}

// Opens the file and reads every table. A file that needs repair is opened over its damage, or, with `repair`,
// rebuilt first: the rebuild reads every record of the damaged file, and the file it leaves opens without asking
// again. Answers whether the open asked for a repair.
bool OpenAndRead(const AnsiString& password, bool repair) {
    TComponent owner(nullptr);
    auto* database = new TOAKDatabase(&owner);
    database->SetDatabaseName(kFuzzDatabaseName);
    database->SetDatabaseFileName(WorkFile());
    database->SetPassword(password);
    database->SetSilentMode(true);
    int asked = 0;
    database->SetOnNeedRepair([&](TObject*, bool& answer) {
        ++asked;
        answer = repair;
    });
    const auto step = [&](const char* what, const std::function<void()>& action) {
        return FuzzStepReadable<EOAKException, EOAKEngineError>(what, action);
    };
    if (step(repair ? "database: open with a rebuild" : "database: open", [&] { database->Open(); })) {
        TStringList names;
        if (step("database: table names", [&] { database->GetTableNames(names); }))
            for (int i = 0; i < names.GetCount(); ++i) ReadTable(owner, names.Get(i));
        if (repair && asked > 0) {
            step("database: close", [&] { database->Close(); });
            step("database: open the rebuilt file", [&] { database->Open(); });
            FuzzCheck(asked == 1, "database: open the rebuilt file", "the rebuilt file needs repair again");
        }
    }
    step("database: close", [&] { database->Close(); });
    return asked > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        OAKMainInitialization();
        return true;
    }();
    (void)started;
    for (const char* password : {"", kFuzzDatabasePassword}) {
        FuzzWriteFile("database", WorkFile(), data, size);
        if (OpenAndRead(password, false)) {
            FuzzWriteFile("database", WorkFile(), data, size);
            OpenAndRead(password, true);
        }
    }
    unlink(WorkFile().c_str());
    return 0;
}
