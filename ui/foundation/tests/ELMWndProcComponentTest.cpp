// The window-procedure hook on a form of the headless window system.
#include <string>
#include <vector>

#include "ui/foundation/ELMWndProcComponent.h"
#include "testing/ui/ELMTestSupport.h"

namespace {

constexpr UINT kProbe = WM_USER + 77;

class TLoggingHook : public TELMWndProcComponent {
public:
    using TELMWndProcComponent::TELMWndProcComponent;
    std::vector<std::string>* log = nullptr;
    void WndProc(TMessage& m) override {
        if (m.Msg == kProbe) log->push_back("hook");
        TELMWndProcComponent::WndProc(m);
    }
};

class TLoggingForm : public TForm {
public:
    explicit TLoggingForm(TComponent* owner) : TForm(owner) {}
    std::vector<std::string> log;
    void WndProc(TMessage& m) override {
        if (m.Msg == kProbe) {
            log.push_back("form");
            m.Result = 42;
            return;
        }
        TForm::WndProc(m);
    }
};

}  // namespace

using ELMWndProcComponentTest = ELMTest;

TEST_F(ELMWndProcComponentTest, HookSeesTheFormsMessagesFirstAndSurvivesRecreation) {
    auto* form = new TLoggingForm(Application);
    auto* hook = new TLoggingHook(form);
    hook->log = &form->log;
    hook->SetLoading(true);
    form->LoadedInOrder();
    ASSERT_TRUE(hook->IsHooked());
    EXPECT_TRUE(hook->IsReady());
    EXPECT_EQ(SendMessage(form->GetHandle(), kProbe), 42);
    EXPECT_EQ(form->log, (std::vector<std::string>{"hook", "form"}));

    form->log.clear();
    form->RecreateWnd();
    EXPECT_TRUE(hook->IsHooked());
    SendMessage(form->GetHandle(), kProbe);
    EXPECT_EQ(form->log, (std::vector<std::string>{"hook", "form"}));

    // Disabled, the form's own procedure answers alone; enabled again, the hook is back.
    form->log.clear();
    hook->SetEnabled(false);
    EXPECT_FALSE(hook->IsHooked());
    SendMessage(form->GetHandle(), kProbe);
    hook->SetEnabled(true);
    SendMessage(form->GetHandle(), kProbe);
    EXPECT_EQ(form->log, (std::vector<std::string>{"form", "hook", "form"}));

    // Freeing the hook gives the form its procedure back; the form then goes on alone.
    delete hook;
    form->log.clear();
    EXPECT_EQ(SendMessage(form->GetHandle(), kProbe), 42);
    EXPECT_EQ(form->log, (std::vector<std::string>{"form"}));
    delete form;
}

TEST_F(ELMWndProcComponentTest, ANonControlOwnerNeverHooksAndAFormGoesWithItsHook) {
    TComponent owner(nullptr);
    auto* hook = new TLoggingHook(&owner);
    hook->Loaded();
    EXPECT_FALSE(hook->IsHooked());
    EXPECT_EQ(hook->GetHookHandle(), 0u);
    hook->SetEnabled(false);
    hook->SetEnabled(true);
    EXPECT_FALSE(hook->IsHooked());

    auto* form = new TLoggingForm(Application);
    auto* formHook = new TLoggingHook(form);
    formHook->log = &form->log;
    form->LoadedInOrder();
    ASSERT_TRUE(formHook->IsHooked());
    form->Show();
    Application->ProcessMessages();
    delete form;  // the hook is freed with its form, which it no longer touches
}
