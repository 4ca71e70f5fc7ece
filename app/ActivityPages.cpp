#include "app/ActivityPages.h"

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"

int32_t LinkActivityPages(TVeroProjectManager& project, TDataSet& activity) {
    TVeroPage* pages[7] = {};
    for (int n = 1; n <= 6; ++n)
        pages[n] = dynamic_cast<TVeroPage*>(project.FindVeroComponent("Report1.Page" + IntToStr(n)));
    int32_t lastPage = 0;
    for (int n = 1; n <= 5; ++n) {
        const bool continues = !activity.FieldByName("EL" + IntToStr(n))->GetAsString().empty();
        if (continues) lastPage = n + 1;
        if (pages[n] != nullptr) pages[n]->SetGotoPage(continues ? pages[n + 1] : nullptr);
    }
    return lastPage;
}
