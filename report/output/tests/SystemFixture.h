// The report system's test fixture: the headless window system on a fake clock and the PDF
// printer writing into a folder of the test; a report system that draws three activity pages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/print/Printers.h"
#include "report/output/VpDevice.h"
#include "report/output/VpSystem.h"
#include "testing/gui/GuiFixture.h"
#include "testing/print/PrintTestSupport.h"
#include "testing/report/VpTestSupport.h"

namespace fs = std::filesystem;

inline const char* const kActivities[] = {"Sand and water play", "Counting with conkers", "Story time outdoors",
                                          "Leaf printing", "Building bird boxes"};

// Draws `pages` pages, each headed with its activity.
inline void DrawPages(TBaseReport& report, int pages) {
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) report.NewPage();
        report.SetFont("Arial", 20);
        report.PrintXY(1, 1.5, kActivities[(p - 1) % 5]);
    }
}

inline std::string Modes(TOverrideMode m) { return std::string(1, "cswf"[m]); }

// The report system on the headless window system and the PDF printer, which writes into a
// folder of the test; no print server.
class SystemTest : public GuiTest {
protected:
    void SetUp() override {
        setenv("KELBOR_PDF_DIR", Folder.File("pdf").c_str(), 1);
        setenv("CUPS_SERVER", Folder.File("no-server.sock").c_str(), 1);
        SetPrintersHidden(false);
        Printer()->Refresh();
        ASSERT_TRUE(GlobalPrinterDevice()->SelectPrinter("PDF", true));
        SetVrOutputMessageHook([this](const AnsiString& text) { Messages.push_back(text); });
        System.SetOnPrint([this](TObject* sender) {
            ++Prints;
            DrawPages(*static_cast<TBaseReport*>(sender), Pages);
        });
    }
    void TearDown() override {
        SetVrOutputMessageHook(nullptr);
        SetPrintersHidden(false);
        unsetenv("CUPS_SERVER");
        Printer()->Refresh();
    }
    // Replaces the three window steps by handlers that log "<step>:<mode>".
    void LogSteps() {
        auto logger = [this](const char* step) {
            return [this, step](TVrSystem*, TOverrideMode mode, TForm*&) { Log.push_back(step + (":" + Modes(mode))); };
        };
        System.SetOverrideSetup(logger("setup"));
        System.SetOverrideStatus(logger("status"));
        System.SetOverridePreview(logger("preview"));
    }
    std::vector<std::string> PdfFiles() const {
        std::vector<std::string> files;
        if (!fs::exists(Folder.File("pdf"))) return files;
        for (const auto& e : fs::directory_iterator(Folder.File("pdf"))) files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The pages recorded in a VPS file, as the reader sees them.
    static int RecordedPages(const std::string& file, std::string* text = nullptr) {
        TFileStream in(file, fmOpenRead);
        TLogRender log;
        log.Render(&in);
        if (text)
            for (const std::string& line : log.Log) *text += line + "\n";
        return log.Pages;
    }

    TTempFolder Folder;
    TVrSystem System{nullptr};
    int Pages = 3;
    int Prints = 0;
    std::vector<std::string> Log;
    std::vector<AnsiString> Messages;
};
