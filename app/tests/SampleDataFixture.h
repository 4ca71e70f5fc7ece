// Fixture of the planner tests: each test gets a fresh copy of the sample data folder in a temporary folder,
// named by KELBOR_DATA for the test's length. The copy comes from a folder built once per test process from the
// sources in data/.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

class SampleDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The data folder of this test, without a trailing '/'.
    std::string DataFolder;

private:
    std::string FRoot;
    std::optional<std::string> FPreviousData;
};
