// Drives the headless window system for tests that need no form classes of their own.
#pragma once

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
