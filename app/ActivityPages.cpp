/*
 * Sets or clears the links between report pages for the current record, so one project serves
 * records of different length.
 */
#include "app/ActivityPages.h"

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"

namespace {
const int kActivityPages = 6;
}

int32_t LinkActivityPages(TVeroProjectManager& project, TDataSet& activity) {
    // Slot 0 stays unused so that an index is its page number.
    TVeroPage* pages[kActivityPages + 1] = {};
    for (int n = 1; n <= kActivityPages; ++n)
        pages[n] = dynamic_cast<TVeroPage*>(project.FindVeroComponent("Report1.Page" + IntToStr(n)));
    int32_t lastPage = 0;
    for (int n = 1; n < kActivityPages; ++n) {
        // A dataset without records has no activity, and so no further page.
        const bool continues = !activity.IsEmpty() && !activity.FieldByName("EL" + IntToStr(n))->GetAsString().empty();
        if (pages[n] == nullptr) continue;
        if (continues && pages[n + 1] != nullptr) {
            pages[n]->SetGotoPage(pages[n + 1]);
            lastPage = n + 1;
        } else {
            // Clearing removes a link that an earlier record may have set.
            pages[n]->SetGotoPage(nullptr);
        }
    }
    // With EL1 and EL2 filled, the rest empty and all pages present, this is 3.
    return lastPage;
}
