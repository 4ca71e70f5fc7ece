#include "app/tests/PlannerFixture.h"

#include "platform/gui/Backend.h"
#include "platform/gui/StdCtrls.h"
#include "report/script/RCPUModule.h"
#include "testing/ChildProcess.h"
#include "ui/foundation/ELMClass.h"

PlannerTest::PlannerTest() : FClockGuard(FClock) {}

void PlannerTest::SetUp() {
    SampleDataTest::SetUp();
    FConfig = std::make_unique<TEnvGuard>("XDG_CONFIG_HOME", FConfigDir.Path());
    SetBackend(CreateHeadlessBackend());
    InitApplication();
    Application->SetTitle("Kelbor");
    Application->SetOnException([this](TObject*, const Exception& e) { Exceptions.push_back(e.GetMessage()); });
    ELMClassInitialize(UniqueName("kelbor2"));
    InitVeroScript();
}

void PlannerTest::TearDown() {
    delete Form;
    Form = nullptr;
    ELMClassFinalize();
    DoneApplication();
    ResetWindowSystem();
    FConfig.reset();
    SampleDataTest::TearDown();
}

TForm1* PlannerTest::StartForm() {
    try {
        Form = new TForm1(Application);
    } catch (...) {
        Application->HandleException(nullptr);
        return nullptr;
    }
    Form1 = Form;
    Application->SetMainForm(Form);
    Form->Show();
    Pump();
    return Form;
}

void PlannerTest::CloseForm() {
    Form->Close();
    Pump();
    delete Form;
    Form = nullptr;
}

void PlannerTest::WithSteps(const std::function<void()>& action, std::vector<std::function<void()>> steps) {
    size_t turn = 0;
    Application->SetOnIdle([&](TObject*, bool&) {
        if (turn < steps.size()) {
            steps[turn]();
        } else if (turn > steps.size() + 50) {
            if (TCustomForm* f = Screen->GetActiveForm(); f && f->GetFormState().Contains(fsModal))
                f->SetModalResult(mrAbort);
        }
        ++turn;
    });
    action();
    Application->SetOnIdle(nullptr);
}

std::function<void()> PlannerTest::Answer(TModalResult result) {
    return [this, result] {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || !box->GetFormState().Contains(fsModal)) return;
        for (int i = 0; i < box->GetComponentCount(); ++i)
            if (auto* label = dynamic_cast<TLabel*>(box->GetComponent(i))) Questions.push_back(label->GetCaption());
        box->SetModalResult(result);
    };
}
