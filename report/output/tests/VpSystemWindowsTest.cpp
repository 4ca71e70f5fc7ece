/*
 * These tests drive the real Output Options, preview and status windows through the fixture's
 * System object with injected clicks, keys and characters. A window that waits for an answer is
 * opened inside WithSteps, whose step list answers it while it is up; the results are then read
 * back from System, its printer settings or the files written. The Output Options tests share one
 * path through SetupStep (create, show, free). The preview tests start from a three-page recording
 * that is finished before the window reads it. Options are changed by copying a set out of System,
 * editing the copy and writing it back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gui/Windows.h"
#include "platform/os/FileUtils.h"
#include "report/output/VpFormPreview.h"
#include "report/output/VpFormSetup.h"
#include "report/output/VpFormStatus.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/tests/SystemFixture.h"

namespace {

// Shared base of the Output Options tests. The form exists only inside ShowSetup, so a step lambda
// checks the controls, while whatever the choice leaves behind is checked on System after the
// call.
class OutputOptionsTest : public SystemTest {
protected:
    // Shows the Output Options window of a run; `step` plays with it once it is up.
    void ShowSetup(const std::function<void(TVPSetupForm&)>& step) {
        // The same pointer passes through all three SetupStep calls: omCreate fills it, omShow
        // runs the window and omFree disposes of it. The order is fixed, because the cast below
        // needs the created form.
        TForm* form = nullptr;
        System.SetupStep(&System, omCreate, form);
        // The cast is unchecked and relies on omCreate having made a TVPSetupForm.
        auto* setup = static_cast<TVPSetupForm*>(form);
        WithSteps(
            [&] {
                // The call comes back once the window is answered, so every step has to finish by
                // clicking OK or Cancel.
                System.SetupStep(&System, omShow, form);
                return 0;
            },
            {[&] { step(*setup); }});
        // After this the form must not be touched; callers carry values out of the step in their
        // own locals, as emptyRefused does further down.
        System.SetupStep(&System, omFree, form);
    }
};

// Checks which controls are enabled, first with a printer present and two setups taken away, then
// with no printers at all.
TEST_F(OutputOptionsTest, ChoicesFollowTheSetupsAndThePrinter) {
    // This is a local copy of the set; the two exclusions count only once SetSystemSetups hands it
    // back.
    TSystemSetups setups = System.GetSystemSetups();
    setups.Exclude(ssAllowDestFile);
    setups.Exclude(ssAllowCollate);
    System.SetSystemSetups(setups);
    System.SetDefaultDest(rdPrinter);
    // The copy count set here has to turn up as the text "2" in the window.
    System.GetSystemPrinter()->SetCopies(2);
    ShowSetup([&](TVPSetupForm& f) {
        EXPECT_EQ(f.GetCaption(), "");  // a run-time system has no title of its own
        // Only the "PDF" part of the label is required, and the full caption is printed on
        // failure.
        EXPECT_NE(f.PrinterLabel->GetCaption().find("PDF"), AnsiString::npos) << f.PrinterLabel->GetCaption();
        EXPECT_TRUE(f.PrinterRB->GetEnabled() && f.PrinterRB->GetChecked());
        EXPECT_TRUE(f.PreviewRB->GetEnabled());
        // File and collate are off because their setups were excluded above, while preview, which
        // was left alone, stays on.
        EXPECT_FALSE(f.FileRB->GetEnabled());
        EXPECT_FALSE(f.CollateCk->GetEnabled());
        EXPECT_TRUE(f.CopiesEdit->GetEnabled());
        EXPECT_EQ(f.CopiesEdit->GetText(), "2");
        // A window opened for a run starts on the destination page; opened from the preview's
        // Print it starts on the range page, which PrintWithARangeFromTheOutputOptions checks.
        EXPECT_EQ(f.PageControl1->GetActivePage(), f.DestPage);
        InjectClick(Center(f.CancelBut));
    });
    EXPECT_TRUE(System.GetAborted());

    // No printer: only the preview can be chosen, and only while it is allowed.
    SetPrintersHidden(true);
    // The refresh comes after the hiding and before the next window is built, so that window sees
    // the changed printer list.
    Printer()->Refresh();
    for (bool previewAllowed : {true, false}) {
        // Each pass starts from the set now in force, so the exclusions made at the top of the
        // test still hold here.
        TSystemSetups s = System.GetSystemSetups();
        if (previewAllowed)
            s.Include(ssAllowDestPreview);
        else
            s.Exclude(ssAllowDestPreview);
        System.SetSystemSetups(s);
        ShowSetup([&](TVPSetupForm& f) {
            EXPECT_EQ(f.PrinterLabel->GetCaption(), "No printers installed!");
            EXPECT_FALSE(f.PrinterRB->GetEnabled());
            // This stays false in both passes for a reason of its own: ssAllowDestFile is still
            // excluded, printer or not.
            EXPECT_FALSE(f.FileRB->GetEnabled());
            EXPECT_EQ(f.PreviewRB->GetEnabled(), previewAllowed);
            EXPECT_FALSE(f.CopiesEdit->GetEnabled());
            // The edit is disabled but still shows the count from the printer settings, 2, rather
            // than going blank.
            EXPECT_EQ(f.CopiesEdit->GetText(), "2");
            EXPECT_FALSE(f.SetupBut->GetEnabled());
            InjectClick(Center(f.CancelBut));
        });
    }
}

// Follows a typed name to the final output file name for each of the three formats, and checks
// that blanks alone cannot be confirmed.
TEST_F(OutputOptionsTest, FileNamesTakeTheExtensionOfTheirFormat) {
    // The test never hands this renderer to System, yet it must show up as the third format; being
    // alive is enough, so it has to outlive the loop.
    TLogRender listing;
    // The extension is given as a pattern: "*.txt" turns the typed "plan" into "plan.txt".
    listing.SetFileExtension("*.txt");
    listing.SetDisplayName("Text listing");
    // Format is the index in the format combo: 0 gives .vps, 1 gives .prn with native output, and
    // 2 is the listing renderer.
    struct Case {
        const char* Typed;
        int Format;
        const char* Output;
        bool Native;
        bool Renderer;
    };
    // The second row shows two rules at once: the blanks around "  plan.out " are trimmed, and a
    // name that has an extension keeps it instead of gaining .vps. The last row follows the native
    // one, so the native flag must also go back to false.
    const Case cases[] = {
        {"plan", 0, "plan.vps", false, false},
        {"  plan.out ", 0, "plan.out", false, false},
        {"plan", 1, "plan.prn", true, false},
        {"plan", 2, "plan.txt", false, true},
    };
    for (const Case& c : cases) {
        // The trace joins name and index, so a failure in the last row is reported as "plan2".
        SCOPED_TRACE(c.Typed + std::to_string(c.Format));
        // It starts as false so that a step that never ran also fails the check after the window
        // closes.
        bool emptyRefused = false;
        ShowSetup([&](TVPSetupForm& f) {
            ASSERT_EQ(f.FormatCombo->GetItems()->GetCount(), 3);
            f.FileRB->SetChecked(true);
            // Two blanks count as an empty name: OK and Setup go off, but the format can still be
            // chosen.
            f.FileNameEdit->SetText("  ");
            emptyRefused = !f.OKBut->GetEnabled() && !f.SetupBut->GetEnabled() && f.FormatCombo->GetEnabled();
            f.FileNameEdit->SetText(c.Typed);
            f.FormatCombo->SetItemIndex(c.Format);
            InjectClick(Center(f.OKBut));
        });
        EXPECT_TRUE(emptyRefused);
        EXPECT_FALSE(System.GetAborted());
        EXPECT_EQ(System.GetReportDest(), rdFile);
        EXPECT_EQ(System.GetOutputFileName(), c.Output);
        EXPECT_EQ(System.GetNativeOutput(), c.Native);
        // Compares addresses, so the chosen renderer must be this very object, and for the other
        // formats it must not be.
        EXPECT_EQ(System.GetFileRenderer() == &listing, c.Renderer);
    }
}

// Confirms that OK writes copies, collate and duplex into the printer settings, and what an empty
// copies field and the duplex box do to values already there.
TEST_F(OutputOptionsTest, CopiesCollateAndDuplexGoToThePrinterSettings) {
    TSystemPrinter& printer = *System.GetSystemPrinter();
    printer.SetCopies(4);
    printer.SetDuplex(dupHorizontal);
    struct Case {
        const char* Copies;
        bool Duplex;
        int32_t WantCopies;
        TDuplex WantDuplex;
    };
    // The rounds build on each other. An empty count keeps 4, and a ticked duplex box keeps the
    // horizontal mode already set. Round two stores 3 and, unticked, simplex. Round three ticks
    // the box again from simplex and gets vertical, so changing the order changes the expected
    // values.
    for (const Case& c :
         {Case{"", true, 4, dupHorizontal}, Case{"3", false, 3, dupSimplex}, Case{"2", true, 2, dupVertical}}) {
        ShowSetup([&](TVPSetupForm& f) {
            f.PrinterRB->SetChecked(true);
            f.CopiesEdit->SetText(c.Copies);
            f.DuplexCk->SetChecked(c.Duplex);
            f.CollateCk->SetChecked(true);
            InjectClick(Center(f.OKBut));
        });
        EXPECT_EQ(System.GetReportDest(), rdPrinter);
        EXPECT_EQ(printer.GetCopies(), c.WantCopies);
        EXPECT_EQ(printer.GetDuplex(), c.WantDuplex);
        EXPECT_TRUE(printer.GetCollate());
    }
}

// Goes through Execute instead of SetupStep, to show that Cancel in the window stops the whole
// run: it is marked aborted and the print counter stays at 0.
TEST_F(OutputOptionsTest, CancelEndsTheRunWithoutGenerating) {
    WithSteps(
        [&] {
            System.Execute();
            return 0;
        },
        {[&] { ClickActive("CancelBut"); }});
    EXPECT_TRUE(System.GetAborted());
    EXPECT_EQ(Prints, 0);
}

// The hook works while a form is being constructed, so it must be set before the three forms are
// made. Captions, hints and a dialog title are all sampled.
TEST_F(OutputOptionsTest, VisibleTextsPassTheMessageTextHook) {
    // The angle brackets make it visible that a text went through the hook, and that it went
    // through once.
    SetMessageTextHook([](const AnsiString& text) { return "<" + text + ">"; });
    std::unique_ptr<TVPSetupForm> setup(new TVPSetupForm(nullptr));
    std::unique_ptr<TVpStatusForm> status(new TVpStatusForm(nullptr));
    std::unique_ptr<TVeroPreviewForm> preview(new TVeroPreviewForm(nullptr));
    // The hook is global and is taken away before the checks, so the forms must have kept the
    // converted texts and later tests see none of it.
    SetMessageTextHook(nullptr);
    // The padding blanks reach the hook unchanged, as does the "&" of "&Print" below.
    EXPECT_EQ(setup->OKBut->GetCaption(), "<   OK   >");
    EXPECT_EQ(setup->DestGB->GetCaption(), "<Report Destination>");
    EXPECT_EQ(status->CancelButton->GetCaption(), "<Cancel>");
    EXPECT_EQ(preview->actnFile_Print->GetCaption(), "<&Print>");
    EXPECT_EQ(preview->actnZoom_In->GetHint(), "<Zoom In (+)>");
    EXPECT_EQ(preview->OpenDialog1->GetTitle(), "<Open File>");
}

// With soPreviewModal off, Execute must still not return until the preview is closed, and it waits
// by sleeping 250 ms at a time.
TEST_F(SystemTest, AModelessPreviewIsWaitedForInQuarterSecondRounds) {
    // With no setups the run goes on to the preview by itself; no step here would answer an Output
    // Options window.
    System.SetSystemSetups(TSystemSetups{});
    TSystemOptions options = System.GetSystemOptions();
    options.Exclude(soPreviewModal);
    System.SetSystemOptions(options);
    TVeroPreviewForm* shown = nullptr;
    TTimer closer(nullptr);
    // One second is four rounds of 250 ms, which is where the lower bound of 4 sleeps below comes
    // from.
    closer.SetInterval(1000);
    // Execute creates the preview itself, so the handler has to find it among the screen's forms.
    // The handler runs while Execute is still waiting.
    closer.SetOnTimer([&](TObject*) {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TVeroPreviewForm*>(Screen->GetForm(i))) shown = f;
        // A modal preview is left open on purpose: only a modeless one may satisfy this test.
        if (shown && !shown->GetFormState().Contains(fsModal)) shown->Close();
        // Turning the timer off makes it fire once.
        closer.SetEnabled(false);
    });
    const uint64_t sleeps = FClock.SleepCount();
    System.Execute();
    // From here the pointer only proves that a preview was met; the form is gone by now, as the
    // last loop checks, so it must not be dereferenced.
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(FClock.SleepCount() - sleeps, 4u);
    // Taken over everything the clock has slept, not just this run, so any sleep that broke the
    // 250 ms pattern would show.
    EXPECT_EQ(FClock.SleptMilliseconds() % 250, 0u);
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        EXPECT_EQ(dynamic_cast<TVeroPreviewForm*>(Screen->GetForm(i)), nullptr);
}

// The preview window over three recorded pages, shown modelessly.
class PreviewWindowTest : public SystemTest {
protected:
    // The order matters: the recording is finished before the form gets the stream, and the stream
    // is set before InitFromStream reads it. Pump then lets the waiting messages through, so a
    // test starts with a settled window on page 1.
    void SetUp() override {
        SystemTest::SetUp();
        recorder.Writer->Start();
        DrawPages(*recorder.Writer, 3);
        recorder.Writer->Finish();
        Form = new TVeroPreviewForm(&System);
        Form->ReportSystem = &System;
        Form->AfterPreviewPrintEvent = [this](TObject*) { ++AfterPrints; };
        // The form works on the recorder's own stream, which is why a test can compare PageStream
        // with this address.
        Form->InputStream = &recorder.Stream;
        Form->Show();
        Form->InitFromStream();
        Pump();
    }
    // Ctrl is pressed before the key and released after it, and messages are pumped only once the
    // whole chord is in the queue.
    void Key(uint16_t vk, bool ctrl = false) {
        if (ctrl) InjectKey(VK_CONTROL, true);
        InjectKey(vk, true);
        InjectKey(vk, false);
        if (ctrl) InjectKey(VK_CONTROL, false);
        Pump();
    }
    void Char(char ch) {
        // The cast keeps a char above 127 from being sign-extended to a negative value.
        InjectChar(uint8_t(ch));
        Pump();
    }
    int32_t Page() const { return Form->GetRenderPreview()->GetCurrentPage(); }
    TRecorder recorder;
    TVeroPreviewForm* Form = nullptr;
    // Raised by the AfterPreviewPrintEvent handler set in SetUp, so it counts the prints made from
    // the preview.
    int AfterPrints = 0;
};

// Checks that labels, edits and paging actions agree with the current page, then that turning off
// printing from the preview blocks both the action and its shortcut.
TEST_F(PreviewWindowTest, DisplaysAndActionStatesFollowThePage) {
    EXPECT_EQ(Form->PageLabel->GetCaption(), "of 3");
    EXPECT_EQ(Form->StatusBar1->GetSimpleText(), "Page 1 of 3");
    EXPECT_EQ(Form->PageEdit->GetText(), "1");
    EXPECT_EQ(Form->ZoomEdit->GetText(), "100.0");
    // Reads the actions afresh on each call, in the order first, previous, next, last. Page 1
    // gives off, off, on, on; page 3 the reverse; page 2 all on.
    auto states = [&] {
        return std::vector<bool>{Form->actnPage_First->GetEnabled(), Form->actnPage_Previous->GetEnabled(),
                                 Form->actnPage_Next->GetEnabled(), Form->actnPage_Last->GetEnabled()};
    };
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true}));
    Form->actnPage_Last->Execute();
    EXPECT_EQ(Form->StatusBar1->GetSimpleText(), "Page 3 of 3");
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false, false}));
    Form->actnPage_Previous->Execute();
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true}));

    // Go to Page asks for the page.
    WithSteps(
        [&] {
            Form->actnPage_GotoPage->Execute();
            return 0;
        },
        {[&] {
            Active<TEdit>("Edit")->SetText("3");
            ClickActive("OK");
        }});
    EXPECT_EQ(Page(), 3);

    // Without printing from the preview, Print is off and Ctrl+P does nothing.
    TSystemOptions options = System.GetSystemOptions();
    options.Exclude(soAllowPrintFromPreview);
    System.SetSystemOptions(options);
    // The option was changed behind the form's back, so the actions are brought up to date by hand
    // before the check.
    Form->UpdateActions();
    EXPECT_FALSE(Form->actnFile_Print->GetEnabled());
    Form->PageEdit->SetFocus();
    Key('P', true);
    // No PDF and no event: the shortcut must not get round the disabled action.
    EXPECT_TRUE(PdfFiles().empty());
    EXPECT_EQ(AfterPrints, 0);
}

// Keys are sent with the focus in the page edit, so this also checks that command letters act on
// the preview instead of landing in the edit.
TEST_F(PreviewWindowTest, KeysPageZoomAndScrollAcrossPages) {
    Form->PageEdit->SetFocus();
    Form->PageEdit->SelectAll();
    // The letter is swallowed and the selection survives it, so the "7" replaces the "1" instead
    // of giving "17".
    Char('q');
    EXPECT_EQ(Form->PageEdit->GetText(), "1");
    Char('7');
    EXPECT_EQ(Form->PageEdit->GetText(), "7");
    struct Step {
        char Ch;
        int32_t Page;
        double Zoom;
    };
    // Each step starts where the last one ended. The "7" typed above has not moved the page, so
    // 'n' goes from 1 to 2, capital 'E' goes to the last page, and 'n' there stays on 3. 'b' goes
    // back to 1, where 'p' stays. Plus and minus move the zoom by 10.
    for (const Step& s : {Step{'n', 2, 100}, Step{'E', 3, 100}, Step{'n', 3, 100}, Step{'b', 1, 100}, Step{'p', 1, 100},
                          Step{'+', 1, 110}, Step{'-', 1, 100}}) {
        Char(s.Ch);
        EXPECT_EQ(Page(), s.Page) << s.Ch;
        EXPECT_EQ(Form->GetRenderPreview()->GetZoomFactor(), s.Zoom) << s.Ch;
    }
    EXPECT_EQ(Form->ZoomEdit->GetText(), "100.0");
    EXPECT_EQ(Form->PageEdit->GetSelLength(), 1);  // selected whole after a key
    Char('w');
    EXPECT_DOUBLE_EQ(Form->GetRenderPreview()->GetZoomFactor(), Form->GetRenderPreview()->ZoomPageWidthFactor());
    Char('f');
    EXPECT_DOUBLE_EQ(Form->GetRenderPreview()->GetZoomFactor(), Form->GetRenderPreview()->ZoomPageFactor());

    // At 100 % a page is taller than the box: PgDn scrolls, then crosses to the top of the next page.
    Form->GetRenderPreview()->SetZoomFactor(100);
    // The zoom keys end here: the focus goes back to the edit so that the paging keys are tested
    // from there as well.
    Form->PageEdit->SetFocus();
    TControlScrollBar* bar = Form->ScrollBox1->GetVertScrollBar();
    // Without room to scroll, the first PgDn would turn the page and the press count below would
    // mean nothing.
    ASSERT_GT(bar->MaxPosition(), 0);
    int presses = 0;
    // The limit of 20 ends the loop if the key stops working; the page check after it then fails.
    while (Page() == 1 && presses < 20) {
        Key(VK_NEXT);
        ++presses;
    }
    EXPECT_EQ(Page(), 2);
    // More than one press means that at least one of them scrolled within page 1.
    EXPECT_GT(presses, 1);
    EXPECT_EQ(bar->GetPosition(), 0);
    // Going back lands at the bottom of the previous page, so reading backwards continues where
    // that page ended.
    Key(VK_PRIOR);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(bar->GetPosition(), bar->MaxPosition());
}

// Three trips through the file dialogs: save a copy, try to open a cut-off file, then open the
// good copy.
TEST_F(PreviewWindowTest, SaveAsCopiesThePagesAndOpenRefusesADamagedFile) {
    const std::string saved = Folder.File("copy.vps");
    WithSteps(
        [&] {
            Form->actnFile_Save->Execute();
            return 0;
        },
        {[&] {
            Active<TEdit>("FileName")->SetText(saved);
            ClickActive("OK");
        }});
    TMemoryStream copy;
    copy.LoadFromFile(saved);
    // The saved file must match the recording byte for byte.
    EXPECT_EQ(StreamBytes(copy), StreamBytes(recorder.Stream));

    const std::string damaged = Folder.File("damaged.vps");
    {
        std::vector<uint8_t> bytes = StreamBytes(recorder.Stream);
        // Keeping just the first 30 bytes of a real recording gives a file that begins correctly
        // and then breaks off.
        bytes.resize(30);
        std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string error;
    WithSteps(
        [&] {
            // The exception is caught inside the body, so it is turned into text before it could
            // pass through WithSteps.
            try {
                Form->actnFile_Open->Execute();
            } catch (const EVeroPrinter& e) {
                error = e.GetMessage();
            }
            return 0;
        },
        {[&] {
            Active<TEdit>("FileName")->SetText(damaged);
            ClickActive("OK");
        }});
    // Leaving out the first letter accepts both "Damaged" and "damaged".
    EXPECT_NE(error.find("amaged"), std::string::npos) << error;
    // A failed open must leave the old document in place: same stream, still three pages.
    EXPECT_EQ(Form->PageStream(), &recorder.Stream);
    EXPECT_EQ(Form->GetRenderPreview()->GetPageCount(), 3);

    // A sound file opens and names the window.
    WithSteps(
        [&] {
            Form->actnFile_Open->Execute();
            return 0;
        },
        {[&] {
            Active<TEdit>("FileName")->SetText(saved);
            ClickActive("OK");
        }});
    // A successful open moves the form to another stream, and the caption shows the file name
    // without its folder.
    EXPECT_NE(Form->PageStream(), &recorder.Stream);
    EXPECT_EQ(Form->GetCaption(), Application->GetTitle() + " - [ copy.vps ]");
}

// Print from the preview opens the Output Options on the range page, filled in for all three
// pages; a typed selection of 2-3 must print just those two.
TEST_F(PreviewWindowTest, PrintWithARangeFromTheOutputOptions) {
    WithSteps(
        [&] {
            Form->actnFile_Print->Execute();
            return 0;
        },
        {[&] {
            // The window is made inside the action, so the step picks it up as the screen's active
            // form.
            auto* setup = dynamic_cast<TVPSetupForm*>(Screen->GetActiveForm());
            ASSERT_NE(setup, nullptr);
            EXPECT_EQ(setup->PageControl1->GetActivePage(), setup->RangePage);
            EXPECT_EQ(setup->ToEdit->GetText(), "3");
            EXPECT_EQ(setup->SelectionEdit->GetText(), "1-3");
            setup->SelectionRB->SetChecked(true);
            setup->SelectionEdit->SetText("2-3");
            InjectClick(Center(setup->OKBut));
        }});
    // This is a fatal check because the next line takes the first file.
    ASSERT_EQ(PdfFiles().size(), 1u);
    const std::string text = PdfText(PdfFiles()[0]);
    // The first page's text must be missing, while those of pages 2 and 3 are present.
    EXPECT_EQ(text.find("Sand and water play"), std::string::npos) << text;
    EXPECT_NE(text.find("Counting with conkers"), std::string::npos) << text;
    EXPECT_NE(text.find("Story time outdoors"), std::string::npos) << text;
    // The extracted text has one form feed per page, so two pages give 2.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);
    EXPECT_EQ(AfterPrints, 1);
}

// Pictures of the three windows for a look by eye; each must have drawn something.
TEST_F(PreviewWindowTest, Screenshots) {
    // A window must be shown and pumped before it is passed in, since the picture is taken from
    // its window handle. A failed capture ends this lambda alone, and the other pictures are still
    // taken.
    auto save = [](TForm* form, const char* name) {
        TBitmap shot;
        ASSERT_TRUE(CaptureWindowImage(form->GetHandle(), shot));
        const std::string file = ::testing::TempDir() + name;
        shot.SaveToPNGFile(file);
        std::printf("screenshot: %s\n", file.c_str());
    };
    Form->GetRenderPreview()->SetZoomFactor(50);
    Form->actnPage_Next->Execute();
    // Repainting is requested and then pumped, so that the picture shows page 2 at half size.
    Form->Invalidate();
    Pump();
    save(Form, "vero_preview_window.png");

    TForm* setupForm = nullptr;
    System.SetTitleSetup("Output Options");
    // Here the form is shown with Show instead of omShow, which would wait for an answer; creating
    // and freeing still go through SetupStep.
    System.SetupStep(&System, omCreate, setupForm);
    setupForm->Show();
    Pump();
    save(setupForm, "vero_output_options.png");
    System.SetupStep(&System, omFree, setupForm);

    auto* status = new TVpStatusForm(&System);
    status->StatusLabel->SetCaption("Generating page 2");
    status->Show();
    Pump();
    save(status, "vero_report_status.png");
    // This form was made with new and not through SetupStep, so it is deleted directly.
    delete status;
}

}  // namespace
