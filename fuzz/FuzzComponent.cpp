// Whole component streams of the report (report/model/VrFiler.h), uncompressed, as a project section or a paste
// hands them over: the first byte picks a page record read into a page, or component records imported under a page;
// the rest is the stream. What reads is written back, read into a fresh project and written again: the two writes
// are the same bytes. Damage is refused with the reader's errors, in messages that stay readable.
#include <string>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/rtl/Streams.h"
#include "report/model/VrCsBars.h"
#include "report/model/VrCsCalc.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrData.h"
#include "report/model/VrDefine.h"
#include "report/model/VrFiler.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"

namespace {

TVeroPage* AddPage(TVeroProjectManager& project) {
    auto* page = new TVeroPage(&project);
    page->SetName("Page1");
    page->SetParent(&project);
    return page;
}

// Reads the stream as the mode says; answers the page.
TVeroPage* Read(TVeroProjectManager& project, bool records, const uint8_t* data, size_t size) {
    TVeroPage* page = AddPage(project);
    TMemoryStream m;
    if (size > 0) m.WriteBuffer(data, static_cast<int32_t>(size));
    m.SetPosition(0);
    TStreamHelper h(m);
    if (!records) {
        page->LoadFromStream(h);
    } else {
        TVeroReader reader(h);
        reader.SetImport(true);
        reader.SetRootOwner(page);
        while (!h.AtEnd()) reader.ReadComponent(page, page);
    }
    project.ResolveForwardRefs();
    return page;
}

std::string Write(TVeroPage& page) {
    TMemoryStream m;
    {
        TStreamHelper h(m);
        page.SaveToStream(h);
    }
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        SetVrShowMessageHook([](const AnsiString& message) {
            if (!FuzzReadable(message))
                FuzzFinding("component: message", "a message shows raw bytes", StoredBytesText(message, 200).c_str());
        });
        RegisterVeroStdClasses();
        RegisterVeroCsDataClasses();
        RegisterVeroCsDrawClasses();
        RegisterVeroCsImageClasses();
        RegisterVeroCsBarsClasses();
        RegisterVeroCalcClasses();
        RegisterVeroDataClasses();
        return true;
    }();
    (void)started;
    if (size < 1) return 0;
    const bool records = (data[0] & 1) != 0;
    TVeroProjectManager project(nullptr);
    TVeroPage* page = nullptr;
    if (!FuzzStepReadable<EVeroException, EComponentError, EStreamError>(
            "component: read", [&] { page = Read(project, records, data + 1, size - 1); }))
        return 0;
    std::string first, second;
    FuzzStep<>("component: write", [&] { first = Write(*page); });
    TVeroProjectManager again(nullptr);
    FuzzStep<>("component: read again", [&] {
        const std::vector<uint8_t> bytes(first.begin(), first.end());
        second = Write(*Read(again, false, bytes.data(), bytes.size()));
    });
    FuzzCheck(first == second, "component: write again", "the second write differs from the first");
    return 0;
}
