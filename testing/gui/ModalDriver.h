// Drives the headless window system for tests that need no form classes of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts a headless application on a fake clock; ends it when destroyed.
class THeadlessSession {
public:
    THeadlessSession();
    ~THeadlessSession();
    THeadlessSession(const THeadlessSession&) = delete;
    THeadlessSession& operator=(const THeadlessSession&) = delete;
};

// From now on each idle turn of a modal form clicks the next named control of it; once the
// names are used up the form is given up with an abort, so a missed dialog cannot hang a test.
void ClickThroughModal(std::vector<const char*> names);

// While it lives, and only where no idle handler of the test is set, a modal form left unanswered for 50 idle turns
// is given up with an abort and its text (its message, else its caption) handed to `given`: a start that meets a
// question the test does not expect goes on and fails on that text instead of waiting for ever.
class TUnansweredQuestions {
public:
    explicit TUnansweredQuestions(std::function<void(const std::string&)> given);
    ~TUnansweredQuestions();
    TUnansweredQuestions(const TUnansweredQuestions&) = delete;
    TUnansweredQuestions& operator=(const TUnansweredQuestions&) = delete;

private:
    bool FInstalled = false;
};
