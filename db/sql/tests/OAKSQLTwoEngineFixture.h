// Fixture of the differential tests: a disk database for the query component and an SQLite database beside it,
// each answering a statement or a query in the same textual form, so that the two can be compared value by value.
//
// Values are written as the mode of their column asks: I an integer, R a real with three decimals, T the text with
// blanks as "_" and the empty text as "(empty)"; NULL is "NULL".
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/db/OAKSQLFixture.h"

using ResultRows = std::vector<std::vector<std::string>>;

// How an engine answered: its rows, or the error it raised (the native code for the engine's own errors, -1 for
// another exception or for SQLite, kColumnCount for a result whose column count is not the expected one) with its
// message.
constexpr int32_t kColumnCount = -2;
struct EngineAnswer {
    bool Refused = false;
    int32_t Code = 0;
    std::string Message;
    ResultRows Rows;
};

class TwoEngineTest : public SQLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement; answers the native error code, -1 for another exception, 0 when it ran.
    int32_t OursStatement(const std::string& sql, std::string& message);
    bool LiteStatement(const std::string& sql, std::string& message);
    // The rows of a query whose columns have the given modes; a column count other than the modes' is a failure.
    EngineAnswer OursQuery(const std::string& sql, const std::string& types);
    EngineAnswer LiteQuery(const std::string& sql, const std::string& types);

    sqlite3* Lite = nullptr;
};

std::string BlankedText(std::string text);
std::string RealText(double value);
