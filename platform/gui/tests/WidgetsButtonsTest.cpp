/*
 * Checks how check boxes and radio buttons toggle, exclude one another and draw their marks, then
 * runs the printer setup and about dialogs. A dialog call does not return until it is answered, so
 * it is handed to WithSteps together with the steps that read or press things while it is open.
 * Values needed after the dialog has closed are copied out by those steps. The printer tests share
 * one global printer object, so their fixture sets up its state and puts it back.
 */
#include <cstdlib>

#include "platform/gui/ButtonControls.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/gui/PrinterDialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"
#include "platform/print/Printers.h"

namespace {

class ButtonsTest : public WidgetsTest {};

TEST_F(ButtonsTest, CheckBoxesToggleAndRadioButtonsStayExclusiveWithinTheirParent) {
    auto* group = new TGroupBox(Form);
    group->SetParent(Form);
    group->SetBounds(10, 10, 200, 120);
    group->SetCaption("Print Range");
    TRadioButton* radios[3];
    const char* captions[] = {"&All", "&Selection", "Pa&ges"};
    for (int i = 0; i < 3; ++i) {
        radios[i] = new TRadioButton(Form);
        // The form owns the buttons but the group box is their parent, and the parent is what
        // makes them one exclusive group.
        radios[i]->SetParent(group);
        radios[i]->SetBounds(10, 20 + i * 22, 150, 17);
        radios[i]->SetCaption(captions[i]);
    }
    auto* outside = new TRadioButton(Form);
    outside->SetParent(Form);
    outside->SetBounds(220, 10, 100, 17);
    outside->SetChecked(true);
    auto* collate = new TCheckBox(Form);
    collate->SetParent(Form);
    collate->SetBounds(220, 40, 100, 17);
    collate->SetCaption("C&ollate");
    int clicks = 0;
    collate->SetOnClick([&](TObject*) { ++clicks; });
    ShowForm();
    // Radio buttons inside the group box sit below its caption.
    EXPECT_GT(radios[0]->GetTop(), 10);

    // Checked from code first, so that the click on the third button has something to clear.
    radios[0]->SetChecked(true);
    InjectClick(Center(radios[2]));
    Pump();
    EXPECT_FALSE(radios[0]->GetChecked());
    EXPECT_TRUE(radios[2]->GetChecked());
    EXPECT_TRUE(outside->GetChecked());  // another parent: another group

    InjectClick(Center(collate));
    Pump();
    EXPECT_TRUE(collate->GetChecked());
    // The click has left the focus on the check box, so Space reaches it.
    InjectKeyPress(VK_SPACE, ' ');
    Pump();
    EXPECT_FALSE(collate->GetChecked());
    // With the grayed state allowed, the round is unchecked, grayed, checked: this Space leads to
    // grayed and the accelerator below to checked.
    collate->SetAllowGrayed(true);
    InjectKeyPress(VK_SPACE, ' ');
    Pump();
    EXPECT_EQ(collate->GetState(), cbGrayed);
    // The accelerator toggles too.
    InjectKey(VK_MENU, true);
    InjectKeyPress('O', 'o');
    InjectKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(collate->GetState(), cbChecked);
    // One mouse click, two presses of Space and one accelerator each fire OnClick once.
    EXPECT_EQ(clicks, 4);
}

TEST_F(ButtonsTest, RadioButtonsDrawARoundMarkAndCheckBoxesASquareOne) {
    auto* radio = new TRadioButton(Form);
    radio->SetParent(Form);
    radio->SetBounds(10, 10, 100, 17);
    radio->SetCaption("All");
    auto* check = new TCheckBox(Form);
    check->SetParent(Form);
    check->SetBounds(10, 40, 100, 17);
    check->SetCaption("Collate");
    ShowForm();
    // The mark is 13 pixels square at the left, centred in the height.
    const int32_t top = (17 - 13) / 2;
    // The top left corner of the mark tells the shapes apart: a circle leaves it in the control's
    // own colour, a square paints it. Six rows further down is the middle of the 13, where both
    // marks touch the left edge.
    for (auto [control, corner] : {std::pair<TWinControl*, TColor>{radio, radio->GetColor()}, {check, clBtnShadow}}) {
        TBitmap image;
        ASSERT_TRUE(CaptureWindowImage(control->GetHandle(), image));
        EXPECT_EQ(ColorToRGB(image.GetCanvas()->GetPixel(0, top)), ColorToRGB(corner)) << control->GetText();
        EXPECT_EQ(ColorToRGB(image.GetCanvas()->GetPixel(0, top + 6)), ColorToRGB(clBtnShadow)) << control->GetText();
    }
}

class PrinterSetupTest : public WidgetsTest {
protected:
    PrinterSetupTest() {
        Folder = ::testing::TempDir();
        // The environment is set before Refresh, so that the printer list is read again under
        // these settings. The server is pointed at a socket in the temporary folder, to keep the
        // machine's own print server out of the result.
        setenv("KELBOR_PDF_DIR", Folder.c_str(), 1);
        setenv("CUPS_SERVER", (Folder + "/no-server.sock").c_str(), 1);
        SetPrintersHidden(false);
        Printer()->Refresh();
    }
    ~PrinterSetupTest() override {
        // A test may have hidden the printers, and that setting outlives the fixture, so it is
        // undone and the list read again for whatever runs next.
        SetPrintersHidden(false);
        Printer()->Refresh();
        unsetenv("CUPS_SERVER");
    }
    AnsiString Folder;
};

TEST_F(PrinterSetupTest, ChoosesPaperAndOrientationOfTheSelectedPrinter) {
    ASSERT_FALSE(Printer()->NoPrinters());
    // Starting from portrait, a landscape result can come from nothing but the dialog.
    Printer()->Settings().Orientation = DMORIENT_PORTRAIT;
    TPrinterSetupDialog dlg(nullptr);
    AnsiString paper;
    bool ok = WithSteps([&] { return dlg.Execute(); }, {[&] {
                                                            auto* papers = Active<TComboBox>("Paper");
                                                            // Without a chosen item the string stays empty and
                                                            // the check below fails, instead of the list being
                                                            // read at index -1.
                                                            if (papers && papers->GetItemIndex() >= 0)
                                                                paper = papers->GetItems()->Get(papers->GetItemIndex());
                                                        },
                                                        [] { ClickActive("Landscape"); }, [] { ClickActive("OK"); }});
    EXPECT_TRUE(ok);
    EXPECT_FALSE(paper.empty());
    EXPECT_EQ(Printer()->Settings().Orientation, DMORIENT_LANDSCAPE);
    // Cancel changes nothing.
    EXPECT_FALSE(WithSteps([&] { return dlg.Execute(); },
                           {[] {}, [] { ClickActive("Portrait"); }, [] { ClickActive("Cancel"); }}));
    EXPECT_EQ(Printer()->Settings().Orientation, DMORIENT_LANDSCAPE);
}

TEST_F(PrinterSetupTest, WithoutPrintersOffersOnlyCancel) {
    SetPrintersHidden(true);
    Printer()->Refresh();
    TPrinterSetupDialog dlg(nullptr);
    AnsiString where;
    // Starts as true, so the test also fails if the OK button is not found.
    bool okEnabled = true;
    bool ok = WithSteps([&] { return dlg.Execute(); }, {[&] {
                                                            if (auto* l = Active<TLabel>("Where"))
                                                                where = l->GetCaption();
                                                            if (auto* b = Active<TButton>("OK"))
                                                                okEnabled = b->GetEnabled();
                                                        },
                                                        [] { InjectKeyPress(VK_RETURN, '\r'); }});
    // Enter is pressed while OK is disabled, and the dialog answers false.
    EXPECT_FALSE(ok);
    EXPECT_EQ(where, "No printers installed!");
    EXPECT_FALSE(okEnabled);
}

TEST_F(ButtonsTest, AboutBoxSplitsTitleAndName) {
    AnsiString caption;
    std::vector<std::string> texts;
    // The first text is split at "#": the part before it goes into the caption, giving "About
    // Info", and the part after it becomes the first label.
    bool shown = WithSteps([] { return ShellAbout(0, "Info#Kelbor 2", "Murvale", nullptr); },
                           {[&] {
                                TCustomForm* f = Screen->GetActiveForm();
                                caption = f->GetCaption();
                                // Labels are gathered in the order of the form's components, so
                                // the indexes checked below depend on the order in which the
                                // dialog creates them.
                                for (int i = 0; i < f->GetComponentCount(); ++i)
                                    if (auto* l = dynamic_cast<TLabel*>(f->GetComponent(i)))
                                        texts.push_back(l->GetCaption());
                            },
                            [] { InjectKeyPress(VK_ESCAPE, 0x1B); }});
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, "About Info");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Kelbor 2");
    EXPECT_EQ(texts[1], "Murvale");
}

}  // namespace
