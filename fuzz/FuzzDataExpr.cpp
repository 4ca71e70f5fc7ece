// The data-text expressions of report projects (report/model/VrDataExpr.h), as a data text, a memo's mail merge
// and a look-up evaluate them: over a view with fields, a second view of the project, parameters and a running
// output with print variables. Nothing raises, and the text comes back bounded by what the expression names.
#include <memory>

#include "fuzz/FuzzContract.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "testing/report/VrTestDataView.h"

namespace {

struct TScene {
    TVeroProjectManager Project{nullptr};
    TVrTestDataView* Kids = nullptr;
    TVrTestDataView* Areas = nullptr;
    TVPRenderDevice Device{300};
    TMemoryStream Output;
    TVrVPSWriter Writer{nullptr};

    TScene() {
        RegisterVrTestDataView();
        auto* page = new TVeroPage(&Project);
        page->SetName("Page1");
        page->SetParent(&Project);
        TVrTestTable& kids = VrTestTable("FuzzKids");
        kids.Columns = VrTestColumns({{"First", dtString},
                                      {"Age", dtInteger},
                                      {"Full Name", dtString},
                                      {"Area", dtString},
                                      {"Empty", dtString}});
        kids.Rows = {{"Ann", "4", "Ann Lee", "PSE", ""}, {"Tom", "3", "Tom Ray", "CLL", ""}};
        TVrTestTable& areas = VrTestTable("FuzzAreas");
        areas.Columns = VrTestColumns({{"Code", dtString}, {"Name", dtString}});
        areas.Rows = {{"CLL", "Communication and language"}, {"PSE", "Personal, social and emotional"}};
        Kids = View("Kids", "FuzzKids");
        Areas = View("Areas", "FuzzAreas");
        Project.SetParam("Title", "Dr");
        Project.SetParam("Blank", "");
        Writer.SetDevice(&Device);
        Writer.SetStreamMode(smUser);
        Writer.SetStream(&Output);
        Writer.Start();
        Writer.SetPIVar("Total", "12");
        Project.SetCurrentBaseReport(&Writer);
    }
    TVrTestDataView* View(const char* name, const char* table) {
        auto* view = new TVrTestDataView(&Project);
        view->SetName(name);
        view->SetParent(&Project);
        view->SetSource(table);
        view->CreateFields();
        view->First();
        return view;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TScene& scene = *new TScene;
    const AnsiString expression = FuzzBytes(data, size);
    // No item yields more than this: the longest field, parameter, report value or "(invalid)", and a blank.
    const size_t bound = (size + 1) * 64;
    FuzzStep<>("dataexpr: evaluate", [&] {
        const AnsiString text = VeroEvaluateExpression(expression, scene.Kids, nullptr);
        FuzzCheck(text.size() <= bound, "dataexpr: evaluate", "the text outgrew its expression");
        (void)VeroEvaluateExpression(expression, nullptr, nullptr);
    });
    FuzzStep<>("dataexpr: lookup", [&] {
        const AnsiString text =
            VeroLookup(scene.Areas, "PSE", scene.Kids->FieldByName("Area"), expression, "Code", "(none)", nullptr);
        FuzzCheck(text.size() <= bound, "dataexpr: lookup", "the text outgrew its expression");
    });
    return 0;
}
