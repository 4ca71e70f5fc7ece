// Fixture of the main form's tests: a fresh sample data folder, the headless window system on a fake clock with
// the UI library's application object, and the report engine's start-up. Exceptions that reach the application
// are collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/tests/SampleDataFixture.h"
#include "platform/rtl/Clock.h"
#include "testing/TempFolder.h"
#include "testing/ui/ELMTestSupport.h"

class PlannerTest : public SampleDataTest {
protected:
    PlannerTest();
    void SetUp() override;
    void TearDown() override;

    // Builds the main form as start-up does and shows it; answers null when its creation raised (the message is
    // then in Exceptions).
    TForm1* StartForm();
    // Closes and frees the form as the end of a run does.
    void CloseForm();
    // Runs `action` while each idle turn of a modal form plays the next step (see GuiTest::WithSteps).
    void WithSteps(const std::function<void()>& action, std::vector<std::function<void()>> steps);
    // Answers the next message box with the button of that modal result; records its text in Questions.
    std::function<void()> Answer(TModalResult result);
    void Pump() { Application->ProcessMessages(); }

    TForm1* Form = nullptr;
    std::vector<std::string> Exceptions;
    std::vector<std::string> Questions;
    TFakeClock FClock;

private:
    TClockGuard FClockGuard;
    TTempFolder FConfigDir;
    std::unique_ptr<TEnvGuard> FConfig;
};
