// The chaining of an activity's pages by its "EL" fields.
#include <gtest/gtest.h>

#include <memory>

#include "app/ActivityPages.h"
#include "platform/data/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "testing/data/MemDataSet.h"
#include "tools/ReportProjects.h"

namespace {

// Where each page goes next: the number of its GotoPage, 0 for none, -1 for a page the project lacks.
std::vector<int> Links(TVeroProjectManager& project) {
    std::vector<int> links;
    for (int n = 1; n <= 6; ++n) {
        auto* page = dynamic_cast<TVeroPage*>(project.FindVeroComponent("Report1.Page" + IntToStr(n)));
        int next = -1;
        if (page != nullptr) {
            next = 0;
            for (int m = 1; m <= 6; ++m)
                if (page->GetGotoPage() != nullptr &&
                    page->GetGotoPage() == project.FindVeroComponent("Report1.Page" + IntToStr(m)))
                    next = m;
        }
        links.push_back(next);
    }
    return links;
}

TEST(ActivityPages, FieldsLinkPagesAndAMissingPageEndsTheReportBeforeIt) {
    struct TCase {
        std::vector<const char*> Fields;  // "EL1" to "EL5"
        int MissingPage;                  // 0: none
        std::vector<int> Links;
        int LastPage;
    };
    const TCase cases[] = {
        {{"", "", "", "", ""}, 0, {0, 0, 0, 0, 0, 0}, 0},
        {{"x", "x", "", "", ""}, 0, {2, 3, 0, 0, 0, 0}, 3},
        {{"x", "x", "x", "x", "x"}, 0, {2, 3, 4, 5, 6, 0}, 6},
        {{"x", "", "x", "", ""}, 0, {2, 0, 4, 0, 0, 0}, 4},
        {{"x", "x", "x", "", ""}, 3, {2, 0, -1, 0, 0, 0}, 2},
        {{"", "", "", "", "x"}, 6, {0, 0, 0, 0, 0, -1}, 0},
    };
    RegisterVeroStdClasses();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Links));
        TVeroProjectManager project(nullptr);
        BuildActivityProject(project, "Activity");
        if (c.MissingPage != 0)
            delete project.FindVeroComponent("Report1.Page" + IntToStr(c.MissingPage));
        TMemDataSet activity(nullptr);
        for (int n = 1; n <= 5; ++n) activity.DefineField("EL" + IntToStr(n), ftString, 20);
        activity.Open();
        activity.Append();
        for (int n = 1; n <= 5; ++n) activity.FieldByName("EL" + IntToStr(n))->SetAsString(c.Fields[n - 1]);
        activity.Post();

        EXPECT_EQ(LinkActivityPages(project, activity), c.LastPage);
        EXPECT_EQ(Links(project), c.Links);
    }
}

}  // namespace
