/*
 * Supports output tests by recording into memory, replaying into a text log and sending components
 * through a write and read cycle. A recorder's stream is filled through its Writer, then read as
 * raw bytes or rendered to log lines. Reading rewinds the stream first, so it can be repeated.
 */
#include "testing/report/VpTestSupport.h"

#include <cstdio>

#include "report/model/VrDataComm.h"
#include "report/model/VrFiler.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "testing/ChildProcess.h"

// Report runs hold the data-connection system's control mutex, named per user: test processes run side by side
// name their shared objects apart, so one never waits for another's run.
static const bool kPrivateSharedObjects = [] {
    SetVeroObjectPrefix(UniqueName("vero"));
    return true;
}();

std::string TLogRender::N(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::vector<std::string> TLogRender::Drawing() const {
    std::vector<std::string> lines;
    for (const std::string& l : Log) {
        if (l != "PageBegin" && l != "PageEnd") lines.push_back(l);
    }
    return lines;
}

TRecorder::TRecorder() : Writer(std::make_unique<TVrVPSWriter>(nullptr)) {
    // The writer is given the addresses of Device and Stream; both are declared before it in the
    // struct and so outlive it.
    Writer->SetDevice(&Device);
    Writer->SetStreamMode(smUser);
    Writer->SetStream(&Stream);
}

std::vector<uint8_t> StreamBytes(TStream& stream) {
    std::vector<uint8_t> bytes(size_t(stream.GetSize()));
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

std::vector<uint8_t> TRecorder::Bytes() { return StreamBytes(Stream); }

std::vector<std::string> TRecorder::Replay(TLogRender& render) {
    render.Render(&Stream);
    return render.Drawing();
}

TVeroComponent* ReloadComponent(TVeroComponent* component, TVeroProjectManager& into) {
    TMemoryStream m;
    {
        // The inner scope ends the writer and its helper before the stream is rewound for reading.
        TStreamHelper h(m);
        TVeroWriter w(h);
        w.WriteComponent(component, false);
    }
    auto* target = new TVeroPage(&into);
    // The name is fixed, so a second reload into the same project manager asks for another
    // "Page1".
    target->SetName("Page1");
    target->SetParent(&into);
    m.SetPosition(0);
    TStreamHelper h(m);
    TVeroReader reader(h);
    reader.SetRootOwner(target);
    TVeroComponent* read = reader.ReadComponent(target, target);
    // AfterLoad is called by hand once the whole component has been read.
    if (read != nullptr) read->AfterLoad();
    return read;
}
