/*
 * Runs the GUI without a screen and answers modal forms from the application's idle handler, which
 * goes on being called while a modal loop waits. The session must exist before either driver is
 * used, and the two drivers share the single idle handler, so TUnansweredQuestions stands back
 * where one is set.
 */
#include "testing/gui/ModalDriver.h"

#include <memory>

#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Clock.h"

namespace {
std::unique_ptr<TFakeClock> fakeClock;
std::unique_ptr<TClockGuard> guard;
}  // namespace

THeadlessSession::THeadlessSession() {
    fakeClock = std::make_unique<TFakeClock>();
    guard = std::make_unique<TClockGuard>(*fakeClock);
    SetBackend(CreateHeadlessBackend());
    InitApplication();
}

THeadlessSession::~THeadlessSession() {
    DoneApplication();
    ResetWindowSystem();
    // The guard was built on the clock, so it goes first.
    guard.reset();
    fakeClock.reset();
}

void ClickThroughModal(std::vector<const char*> names) {
    // Shared because the handler outlives this call.
    auto turn = std::make_shared<size_t>(0);
    Application->SetOnIdle([names, turn](TObject*, bool&) {
        TCustomForm* f = Screen->GetActiveForm();
        if (!f || !f->GetFormState().Contains(fsModal)) return;
        if (*turn < names.size()) {
            // A name that is not found still uses up its turn.
            if (auto* c = dynamic_cast<TControl*>(f->FindComponent(names[*turn])))
                InjectClick(c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}));
        } else if (*turn > names.size() + 50) {
            f->SetModalResult(mrAbort);
        }
        ++*turn;
    });
}

TUnansweredQuestions::TUnansweredQuestions(std::function<void(const std::string&)> given) {
    if (!Application || Application->GetOnIdle()) return;
    FInstalled = true;
    auto turns = std::make_shared<int>(0);
    Application->SetOnIdle([given = std::move(given), turns](TObject*, bool&) {
        TCustomForm* f = Screen->GetActiveForm();
        if (!f || !f->GetFormState().Contains(fsModal)) {
            *turns = 0;
            return;
        }
        // Counts consecutive modal turns; a turn without a modal form starts again from 0.
        if (++*turns < 50) return;
        *turns = 0;
        const auto* message = dynamic_cast<TControl*>(f->FindComponent("MessageLabel"));
        given(std::string(message ? message->GetCaption() : f->GetCaption()));
        f->SetModalResult(mrAbort);
    });
}

TUnansweredQuestions::~TUnansweredQuestions() {
    if (FInstalled && Application) Application->SetOnIdle(nullptr);
}
