/*
 * Runs a whole report job, from generating pages to their output, and checks what each stage
 * leaves behind. The tests share one pattern: they set the destination, setups and options on the
 * fixture's System, call Execute, then compare the logged window steps, generation count, messages
 * and files with what they expect. Page content comes from a print handler, and window stages are
 * observed through override callbacks that receive a mode. Settings stay on System between runs,
 * so a test that executes several times builds on its earlier setters, and the order of those
 * calls matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gui/MessageDialogs.h"
#include "platform/os/FileUtils.h"
#include "platform/print/Printers.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFormPreview.h"
#include "report/output/VpFormSetup.h"
#include "report/output/VpFormStatus.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/VpSystem.h"
#include "report/output/tests/SystemFixture.h"

namespace {

// Compares the exact order of the window steps, first for a full run to the preview, then for one
// cancelled in its setup.
TEST_F(SystemTest, WindowStepsRunInTheirModesWithoutSetupUnlessAllowed) {
    LogSteps();
    TSystemSetups setups = System.GetSystemSetups();
    setups.Exclude(ssAllowSetup);
    System.SetSystemSetups(setups);
    System.Execute();
    // The letters are the override modes. The status window has no "w" entry because generation
    // goes on while it is shown, whereas the preview is waited on before it is freed.
    EXPECT_EQ(Log, (std::vector<std::string>{"status:c", "status:s", "status:f", "preview:c", "preview:s", "preview:w",
                                             "preview:f"}));
    EXPECT_EQ(System.GetReportDest(), rdPreview);
    EXPECT_EQ(Prints, 1);
    EXPECT_EQ(System.GetSystemFiler()->GetStream(), nullptr);  // the memory stream went with the run

    // With the setup allowed, a setup step that cancels ends the run before anything is generated.
    Log.clear();
    // Replaces the whole set, so the setup is the one stage allowed here.
    System.SetSystemSetups(TSystemSetups{ssAllowSetup});
    // Aborting in omShow does not cut the step short: the wait and free modes still arrive, which
    // is why the expected log runs through "setup:w" and "setup:f".
    System.SetOverrideSetup([this](TVrSystem* s, TOverrideMode mode, TForm*&) {
        Log.push_back("setup:" + Modes(mode));
        if (mode == omShow) s->SetAborted(true);
    });
    System.Execute();
    EXPECT_EQ(Log, (std::vector<std::string>{"setup:c", "setup:s", "setup:w", "setup:f"}));
    EXPECT_TRUE(System.GetAborted());
    // Still 1 from the first run, which shows that the cancelled run generated nothing.
    EXPECT_EQ(Prints, 1);
}

TEST_F(SystemTest, StatusWindowShowsOnlyWithShowStatusAndFollowsThePages) {
    System.SetSystemSetups(TSystemSetups{});
    System.SetDefaultDest(rdFile);
    System.SetNativeOutput(false);
    System.SetOutputFileName(Folder.File("plan.vps"));
    std::vector<std::string> seen;
    // Looks for the window from inside the page callback because it exists only while the run is
    // going on; after Execute there would be nothing to find. Every page adds one entry,
    // "label|caption", or "none" when no status form is on the screen.
    System.SetOnNewPage([&](TObject*) {
        TVpStatusForm* status = nullptr;
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TVpStatusForm*>(Screen->GetForm(i))) status = f;
        seen.push_back(status ? status->StatusLabel->GetCaption() + "|" + status->GetCaption() : "none");
    });
    System.SetTitleStatus("Report Status");
    System.Execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"Generating page 1|Report Status", "Generating page 2|Report Status",
                                              "Generating page 3|Report Status"}));

    seen.clear();
    // Takes the current options and drops one flag, so the remaining options are the same as in
    // the first run.
    TSystemOptions options = System.GetSystemOptions();
    options.Exclude(soShowStatus);
    System.SetSystemOptions(options);
    System.Execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "none", "none"}));
    // Hiding the window must not change the output: all three pages are still recorded.
    EXPECT_EQ(RecordedPages(Folder.File("plan.vps")), 3);
}

// Cancels part way through a five-page report by clicking the status window's own button.
TEST_F(SystemTest, StatusCancelAbortsGenerationAndLeavesNoPartialFile) {
    System.SetSystemSetups(TSystemSetups{});
    System.SetDefaultDest(rdFile);
    System.SetNativeOutput(false);
    const std::string out = Folder.File("cancelled.vps");
    System.SetOutputFileName(out);
    Pages = 5;
    System.SetOnNewPage([&](TObject* sender) {
        // Acting on page 2 means that output has already begun, so the missing file below proves
        // removal and not merely that nothing was written.
        if (static_cast<TBaseReport*>(sender)->GetCurrentPage() != 2) return;
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TVpStatusForm*>(Screen->GetForm(i))) InjectClick(Center(f->CancelButton));
    });
    System.Execute();
    EXPECT_TRUE(System.GetAborted());
    EXPECT_FALSE(fs::exists(out));
    // The cancelled run must also have freed its status window.
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        EXPECT_EQ(dynamic_cast<TVpStatusForm*>(Screen->GetForm(i)), nullptr);
}

TEST_F(SystemTest, NoGenerateOutputsTheFilersPagesAndRefusesAMissingStream) {
    LogSteps();
    System.SetSystemSetups(TSystemSetups{});
    TSystemOptions options = System.GetSystemOptions();
    options.Include(soNoGenerate);
    System.SetSystemOptions(options);
    try {
        System.Execute();
        ADD_FAILURE() << "ran without pages";
    } catch (const EVeroPrinter& e) {
        EXPECT_EQ(e.GetMessage(), "There are no generated pages to output.");
    }
    EXPECT_EQ(Prints, 0);
    // The refusal comes before any window step, so no window is left to clean up.
    EXPECT_TRUE(Log.empty());

    // Pages recorded before, named by the filer, print without generating again.
    TRecorder recorder;
    recorder.Writer->Start();
    DrawPages(*recorder.Writer, 2);
    recorder.Writer->Finish();
    const std::string recorded = Folder.File("earlier.vps");
    {
        // The inner block closes the file before the filer opens it by name. The source is rewound
        // and a count of 0 asks for the entire stream.
        TFileStream file(recorded, fmCreate);
        recorder.Stream.SetPosition(0);
        file.CopyFrom(recorder.Stream, 0);
    }
    System.GetSystemFiler()->SetStreamMode(smFile);
    System.GetSystemFiler()->SetFileName(recorded);
    System.SetDefaultDest(rdPrinter);
    System.Execute();
    // The print handler was not called, so the text found in the PDF can only come from the
    // recorded file.
    EXPECT_EQ(Prints, 0);
    ASSERT_EQ(PdfFiles().size(), 1u);
    const std::string text = PdfText(PdfFiles()[0]);
    EXPECT_NE(text.find("Counting with conkers"), std::string::npos) << text;
    // A file named by the caller is input, so the run must leave it in place.
    EXPECT_TRUE(fs::exists(recorded));
}

TEST_F(SystemTest, FileAndPrinterOutputs) {
    System.SetSystemSetups(TSystemSetups{});
    System.SetDefaultDest(rdFile);
    // The VPS stream is the output file.
    System.SetNativeOutput(false);
    System.SetOutputFileName(Folder.File("plan.vps"));
    System.Execute();
    std::string drawn;
    EXPECT_EQ(RecordedPages(Folder.File("plan.vps"), &drawn), 3);
    EXPECT_NE(drawn.find("Story time outdoors"), std::string::npos);
    EXPECT_TRUE(PdfFiles().empty());

    // Native output: the printer's format into the output file.
    System.SetNativeOutput(true);
    System.SetOutputFileName(Folder.File("plan.pdf"));
    System.Execute();
    std::string text = PdfText(Folder.File("plan.pdf"));
    EXPECT_NE(text.find("Sand and water play"), std::string::npos) << text;
    EXPECT_NE(text.find("Story time outdoors"), std::string::npos) << text;

    // The printer; the PDF printer cannot make copies itself, so two copies are two jobs.
    System.SetOutputFileName("");
    System.SetDefaultDest(rdPrinter);
    System.GetSystemPrinter()->SetTitle("Topic plan");
    System.Execute();
    EXPECT_FALSE(System.GetEmulateCopies());
    ASSERT_EQ(PdfFiles().size(), 1u);
    text = PdfText(PdfFiles()[0]);
    EXPECT_NE(text.find("Counting with conkers"), std::string::npos) << text;
    // Removed so that the count after the next run covers that run's two jobs alone.
    fs::remove(PdfFiles()[0]);

    System.GetSystemPrinter()->SetCopies(2);
    System.Execute();
    EXPECT_TRUE(System.GetEmulateCopies());
    const std::vector<std::string> copies = PdfFiles();
    ASSERT_EQ(copies.size(), 2u);
    for (const std::string& copy : copies) EXPECT_NE(PdfText(copy).find("Story time outdoors"), std::string::npos);
}

TEST_F(SystemTest, TemporaryPageFileIsDeletedAsTheRulesSay) {
    struct Case {
        TReportDest Dest;
        bool UseFiler;
        int32_t Copies;
        bool Deleted;
    };
    // For example, a printer run with one copy and no filer leaves the temporary file in place,
    // while the same run with two copies deletes it, as does one copy with soUseFiler. A preview
    // deletes it too, and native file output keeps it.
    const Case cases[] = {
        {rdPreview, false, 1, true}, {rdPrinter, false, 1, false}, {rdPrinter, true, 1, true},
        {rdPrinter, false, 2, true}, {rdFile, false, 1, false},
    };
    LogSteps();
    System.SetSystemSetups(TSystemSetups{});
    System.GetSystemFiler()->SetStreamMode(smTempFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        System.SetDefaultDest(c.Dest);
        System.SetNativeOutput(true);
        System.SetOutputFileName(c.Dest == rdFile ? Folder.File("native.pdf") : "");
        TSystemOptions options = System.GetSystemOptions();
        // Options carry over from the previous case, so the flag is set or cleared explicitly each
        // time.
        if (c.UseFiler)
            options.Include(soUseFiler);
        else
            options.Exclude(soUseFiler);
        System.SetSystemOptions(options);
        System.GetSystemPrinter()->SetCopies(c.Copies);
        System.Execute();
        const AnsiString temp = System.GetSystemFiler()->GetFileName();
        ASSERT_FALSE(temp.empty());
        EXPECT_NE(temp.find("/VR"), AnsiString::npos) << temp;
        EXPECT_EQ(!FileExists(temp), c.Deleted);
        // Clears away the file in the cases where the run keeps it.
        DeleteFile(temp);
    }
}

// Makes a run fail at three points, during generation, before printing and in the preview window,
// and checks that the exception reaches the caller and what remains afterwards.
TEST_F(SystemTest, AFailureInGenerationOrOutputCleansUpAndPasses) {
    LogSteps();
    System.SetSystemSetups(TSystemSetups{});
    System.SetOnPrint([](TObject* sender) {
        auto& report = *static_cast<TBaseReport*>(sender);
        // Two full pages and a started third are written before the throw, so there is partial
        // output to clean up.
        DrawPages(report, 2);
        report.PrintXY(1, 3, "half a page");
        throw EVeroPrinter("The data went away.");
    });
    // To the preview through a temporary file: the file is gone, the status window freed.
    System.GetSystemFiler()->SetStreamMode(smTempFile);
    EXPECT_THROW(System.Execute(), EVeroPrinter);
    // The status window is still freed, and no preview step follows the failure.
    EXPECT_EQ(Log, (std::vector<std::string>{"status:c", "status:s", "status:f"}));
    const AnsiString temp = System.GetSystemFiler()->GetFileName();
    EXPECT_FALSE(temp.empty());
    EXPECT_FALSE(FileExists(temp));

    // To a VPS file: the partly written file is removed; a file of that name that the run never
    // reached stays.
    System.GetSystemFiler()->SetStreamMode(smMemory);
    System.SetDefaultDest(rdFile);
    System.SetNativeOutput(false);
    System.SetOutputFileName(Folder.File("partial.vps"));
    EXPECT_THROW(System.Execute(), EVeroPrinter);
    EXPECT_FALSE(fs::exists(Folder.File("partial.vps")));
    EXPECT_EQ(System.GetSystemFiler()->GetStream(), nullptr);
    std::ofstream(Folder.File("kept.vps")) << "earlier";
    System.SetOutputFileName(Folder.File("kept.vps"));
    // This handler throws before the output file is opened, so the earlier file must survive.
    // Cleanup may remove only what the run itself created.
    System.SetOnBeforePrint([](TObject*) { throw EVeroPrinter("No data."); });
    EXPECT_THROW(System.Execute(), EVeroPrinter);
    EXPECT_TRUE(fs::exists(Folder.File("kept.vps")));

    // An output failure: the memory stream is released.
    System.SetOnBeforePrint(nullptr);
    System.SetOnPrint([](TObject* sender) { DrawPages(*static_cast<TBaseReport*>(sender), 1); });
    // Generation succeeds this time and the failure comes from showing the window, when the pages
    // are already in the memory stream.
    System.SetOverridePreview([](TVrSystem*, TOverrideMode mode, TForm*&) {
        if (mode == omShow) throw EVeroPrinter("No window.");
    });
    System.SetDefaultDest(rdPreview);
    EXPECT_THROW(System.Execute(), EVeroPrinter);
    EXPECT_EQ(System.GetSystemFiler()->GetStream(), nullptr);
}

TEST_F(SystemTest, SetterRules) {
    TSystemPrinter& printer = *System.GetSystemPrinter();
    struct FactorCase {
        double Factor;
        TPrintUnits Units;
        double Stored;
    };
    // The cases run in order on one printer object. 25.4 selects unMM and 72 selects unPoint,
    // while 10 matches no known unit and becomes unUser. 0 and -3 are then ignored, so the 10
    // stored before them is still there.
    for (const FactorCase& c : {FactorCase{25.4, unMM, 25.4}, FactorCase{10, unUser, 10}, FactorCase{0, unUser, 10},
                                FactorCase{-3, unUser, 10}, FactorCase{72, unPoint, 72}}) {
        printer.SetUnitsFactor(c.Factor);
        EXPECT_EQ(printer.GetUnits(), c.Units) << c.Factor;
        EXPECT_EQ(printer.GetUnitsFactor(), c.Stored) << c.Factor;
    }
    // The link works the other way as well: choosing a unit sets its factor.
    printer.SetUnits(unCM);
    EXPECT_EQ(printer.GetUnitsFactor(), 2.54);
    // Shades are clamped to 0..100: -5 becomes 0 and 250 becomes 100.
    for (auto [set, stored] : {std::pair{-5, 0}, std::pair{40, 40}, std::pair{250, 100}}) {
        printer.SetTabShade(set);
        EXPECT_EQ(printer.GetTabShade(), stored);
    }
    TSystemPreview& preview = *System.GetSystemPreview();
    // Zoom is clamped to 10..200, so 5 is stored as 10 and 500 as 200.
    for (auto [set, stored] : {std::pair{5.0, 10.0}, std::pair{500.0, 200.0}, std::pair{50.0, 50.0}}) {
        preview.SetZoomFactor(set);
        EXPECT_EQ(preview.GetZoomFactor(), stored);
    }
    // Shadows and monochrome exclude each other, and the setting made first wins. With depth 3
    // monochrome is refused; once the depth is 0 monochrome is accepted, and then depth 2 is
    // refused.
    preview.SetShadowDepth(3);
    preview.SetMonochrome(true);
    EXPECT_FALSE(preview.GetMonochrome());
    preview.SetShadowDepth(0);
    preview.SetMonochrome(true);
    preview.SetShadowDepth(2);
    EXPECT_EQ(preview.GetShadowDepth(), 0);
    // One message for each refused call, in call order; the accepted calls add none.
    EXPECT_EQ(Messages, (std::vector<AnsiString>{
                            "Monochrome not allowed while shadows are in effect.\rChange ShadowDepth to 0 first",
                            "Shadows not allowed while monochrome in effect.\rChange Monochrome to false first"}));
}

}  // namespace
