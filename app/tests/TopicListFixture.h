// Fixture of the Topic List tests: the sample data folder with its two databases open as the planner opens
// them, a headless window system whose modal questions are answered in turn, the report projects'
// components, and the "PDF" printer writing into a folder of the test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/SampleDataFixture.h"
#include "platform/gui/Forms.h"
#include "testing/TempFolder.h"
#include "testing/gui/ModalDriver.h"

class TOAKTable;

class TopicListTest : public SampleDataTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The topic `name` of "data.OAK" opened on index "IndexName" as the topic table, filtered by `filter`.
    TOAKTable& OpenTopic(const AnsiString& name, const AnsiString& filter = AnsiString());
    // Moves the topic table to the activity of that name.
    void GoToActivity(const AnsiString& activity);
    // Adds a plan to the Topic List.
    void AddPlan(const AnsiString& activity, const AnsiString& area);
    // The Topic List's plans in index order, as "Activity|Area".
    std::vector<std::string> Plans();

    // From now on each idle turn of a modal form runs the next step on it, after noting in Asked its message text
    // (a message box) or its caption in angle brackets. Once the steps are used up the form is given up with
    // mrAbort, so a test that misses a dialog ends.
    using TModalStep = std::function<void(TCustomForm& form)>;
    void Drive(std::vector<TModalStep> steps);
    // Drive with steps that close each form with the next result.
    void Answer(const std::vector<TModalResult>& results);
    std::vector<std::string> Asked;

    // The text of every PDF written so far, by file name; empty when pdftotext is missing (see PdfReader).
    std::map<std::string, std::string> PdfTexts() const;
    static bool PdfReader();

    std::unique_ptr<THeadlessSession> Session;
    std::unique_ptr<TComponent> Owner;
    TOAKTable* Topic = nullptr;
    TOAKTable* TopicList = nullptr;
    std::unique_ptr<TTempFolder> Output;
    std::string PdfFolder;
};

// Skips a test that reads PDFs back when pdftotext is missing.
#define REQUIRE_PDF_READER()                                                                               \
    do {                                                                                                   \
        if (!PdfReader()) GTEST_SKIP() << "pdftotext is not installed (scripts/install-deps installs it)"; \
    } while (0)
