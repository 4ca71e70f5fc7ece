// The message box: button row, answers, Escape, caption, the "Don't show again" box, sizes,
// placement, registration with the application object and the routine that shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMButton.h"
#include "ui/controls/ELMCheckBox.h"
#include "ui/controls/ELMMsg.h"
#include "ui/foundation/ELMClass.h"

namespace {

// Shows message boxes modally and checks their layout, texts and answers from inside. A modal call
// does not return until the box closes, so Show passes through Run, which installs an idle
// handler; on the first idle turn with a modal form active, that handler hands the form to the
// test's callback. The callback inspects controls by component name and may answer by injecting a
// click or key, and the modal result comes back through Run. Box is shared by the calls within one
// test, so its settings carry over from one showing to the next.
class ELMMsgTest : public ELMTest {
protected:
    ELMMsgTest() {
        Application->CreateForm(Main);
        Main->SetBounds(200, 150, 500, 400);
        Main->Show();
        Application->ProcessMessages();
        Box = new TELMMessageBoxDlg(Main);
    }
    // Runs Show while the first idle turn of the modal box calls Act (which answers it).
    TModalResult Run(std::function<TModalResult()> Show, std::function<void(TCustomForm*)> Act) {
        // Idle turns keep coming while the box is open, so this flag limits Act to one call. It is
        // set before Act runs, so an idle turn raised from within Act cannot start it again.
        bool seen = false;
        int turns = 0;
        Application->SetOnIdle([&](TObject*, bool&) {
            TCustomForm* f = Screen->GetActiveForm();
            // Turns that come before the modal form is active are passed over and do not count
            // towards the limit.
            if (!f || !f->GetFormState().Contains(fsModal)) return;
            if (!seen) {
                seen = true;
                Act(f);
            } else if (++turns > 50) {
                // Callbacks that just inspect the box depend on this: the 51st idle turn after Act
                // closes it with mrAbort, so Run still returns.
                f->SetModalResult(mrAbort);  // a box nobody answered
            }
        });
        const TModalResult result = Show();
        // The handler holds references to this function's locals and must be gone before they are.
        Application->SetOnIdle(nullptr);
        // Without this, a box that never became active would let a test pass with none of its
        // callback's checks made.
        EXPECT_TRUE(seen);
        return result;
    }
    TModalResult Show(const AnsiString& Msg, TMsgDlgButtons Buttons, std::function<void(TCustomForm*)> Act) {
        return Run([&] { return Box->MessageDlg(Msg, mtInformation, Buttons, 0); }, Act);
    }
    template <class T = TControl>
    static T* Find(TCustomForm* f, const char* name) {
        // Gives null both for an unknown name and for a component of another type, as dynamic_cast
        // passes null through.
        return dynamic_cast<T*>(f->FindComponent(name));
    }
    // Clicks the centre of the control through screen coordinates, so the click takes the same
    // route as real mouse input.
    static void Press(TControl* c) { InjectClick(c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2})); }

    TForm* Main = nullptr;
    TELMMessageBoxDlg* Box = nullptr;
};

TEST_F(ELMMsgTest, YesNoCancelRowIsCentredAndAnswers) {
    const struct {
        const char* Name;
        TModalResult Result;
    } answers[] = {{"Yes", mrYes}, {"No", mrNo}, {"Cancel", mrCancel}};
    // An answer closes the box, so a new one is shown for each button and the layout is checked
    // again each time.
    for (const auto& a : answers) {
        const TModalResult r = Show("Save the changes?", TMsgDlgButtons{mbYes, mbNo, mbCancel}, [&](TCustomForm* f) {
            auto* yes = Find<TELMButton>(f, "Yes");
            auto* no = Find<TELMButton>(f, "No");
            auto* cancel = Find<TELMButton>(f, "Cancel");
            // A failed ASSERT leaves just this lambda, not the test; the box is then closed by the
            // turn limit in Run.
            ASSERT_TRUE(yes && no && cancel);
            for (TELMButton* b : {yes, no, cancel}) {
                EXPECT_EQ(b->GetWidth(), 75);
                EXPECT_EQ(b->GetTop(), 10);
            }
            EXPECT_EQ(no->GetLeft(), yes->GetLeft() + 80);
            EXPECT_EQ(cancel->GetLeft(), no->GetLeft() + 80);
            // Each button takes a cell of 80, its width of 75 plus a gap of 5, and the row is
            // centred with the last gap included. In a form 300 wide the buttons would start at
            // 30, 110 and 190.
            EXPECT_EQ(yes->GetLeft(), (f->GetWidth() - 3 * 80) / 2);
            EXPECT_EQ(yes->GetCaption(), "&Yes");
            EXPECT_TRUE(yes->GetDefault());
            EXPECT_EQ(f->GetActiveControl(), yes);
            Press(Find(f, a.Name));
        });
        EXPECT_EQ(r, a.Result) << a.Name;
    }
}

TEST_F(ELMMsgTest, EscapeAnswersCancelEvenWithOKAlone) {
    // The box has no Cancel button, yet Escape yields mrCancel, so callers can tell it from a
    // click on OK.
    EXPECT_EQ(Show("Done.", TMsgDlgButtons{mbOK}, [](TCustomForm*) { InjectKeyPress(VK_ESCAPE); }), mrCancel);
}

TEST_F(ELMMsgTest, CaptionFallsBackToTheApplicationTitle) {
    Show("x", TMsgDlgButtons{mbOK}, [](TCustomForm* f) { EXPECT_EQ(f->GetCaption(), "Kelbor"); });
    Box->SetCaptionTitle("Planner");
    Show("x", TMsgDlgButtons{mbOK}, [](TCustomForm* f) { EXPECT_EQ(f->GetCaption(), "Planner"); });
    // A caption given in the call wins over the CaptionTitle still set to "Planner".
    Run([&] { return Box->ShowBox("x", "Given", 0, -1, TMsgDlgButtons{}); },
        [](TCustomForm* f) {
            EXPECT_EQ(f->GetCaption(), "Given");
            EXPECT_NE(f->FindComponent("OK"), nullptr) << "empty buttons take the Buttons property";
        });
}

TEST_F(ELMMsgTest, ShowAgainBoxStartsUncheckedAndClearsShowAgain) {
    Box->SetShowAgainBox(true);
    Show("Tip", TMsgDlgButtons{mbOK}, [](TCustomForm* f) {
        auto* check = Find<TELMCheckBox>(f, "ShowAgainBox");
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(check->GetChecked());
        EXPECT_EQ(check->GetCaption(), "Don't show again");
        EXPECT_EQ(check->GetTop(), 50);
        EXPECT_EQ(check->GetLeft(), 10);
        // The check box adds its own height and 6 pixels to the plain panel's 47; one 17 pixels
        // high would give 70.
        EXPECT_EQ(Find(f, "ButtonPanel")->GetHeight(), 47 + check->GetHeight() + 6);
        // Ticking the box does not close it. The turn limit does, so the choice is stored although
        // no button was pressed.
        Press(check);
    });
    // The check mark is the inverse of the property: ticked means ShowAgain is false, and the next
    // showing starts ticked.
    EXPECT_FALSE(Box->GetShowAgain());
    Show("Tip", TMsgDlgButtons{mbOK}, [](TCustomForm* f) {
        EXPECT_TRUE(Find<TELMCheckBox>(f, "ShowAgainBox")->GetChecked()) << "checked while ShowAgain is false";
    });
}

TEST_F(ELMMsgTest, SizesFromMessageButtonsAndBoxSettings) {
    const TMsgDlgButtons many{mbYes, mbNo, mbOK, mbCancel, mbAbort};
    Show("Hi", many, [](TCustomForm* f) {
        // Five cells of 80 plus 26 make 426, the least width for this row of buttons.
        EXPECT_EQ(f->GetWidth(), 5 * 80 + 26) << "a short message takes the buttons' width";
        // Caption bar + message + 10 + the button panel; the message is the 32-pixel icon 3 pixels down.
        const int32_t message = f->GetHeight() - GetSystemMetrics(SM_CYCAPTION) - 10 - 47;
        // 32 pixels of icon and 3 of offset make 35; the upper bound leaves 2 pixels of play.
        EXPECT_GE(message, 35);
        EXPECT_LE(message, 37);
        EXPECT_EQ(Find(f, "MessageLabel")->GetHeight(), f->GetHeight() - 47) << "the message fills the rest";
    });
    int32_t oneLine = 0, fourLines = 0;
    Show("Hi", TMsgDlgButtons{mbOK}, [&](TCustomForm* f) { oneLine = f->GetHeight(); });
    Show("Hi\rthere\rand\ragain", TMsgDlgButtons{mbOK}, [&](TCustomForm* f) { fourLines = f->GetHeight(); });
    // The one-line box already has room for the icon, so three more lines need not add their full
    // height; the test asks for just over 13 pixels.
    EXPECT_GT(fourLines, oneLine + 13) << "the lines of a message stay lines";
    const AnsiString longText(200, 'w');
    Show(longText, TMsgDlgButtons{mbOK}, [](TCustomForm* f) { EXPECT_GT(f->GetWidth(), 1 * 80 + 26); });
    // Set sizes replace the computed ones, even below the 426 the buttons would take. The form
    // comes out 4 pixels wider and 20 higher than the settings.
    Box->SetBoxWidth(300);
    Box->SetBoxHeight(150);
    Show("Hi", many, [](TCustomForm* f) {
        EXPECT_EQ(f->GetWidth(), 304);
        EXPECT_EQ(f->GetHeight(), 170);
    });
}

TEST_F(ELMMsgTest, ButtonTitlesHintsAndHelp) {
    // Titles are matched by button kind, not by place in the row: index 2 is OK, so two empty
    // entries come first. A button without an entry, such as Help, keeps its default caption.
    Box->GetButtonTitles()->Add("");
    Box->GetButtonTitles()->Add("");
    Box->GetButtonTitles()->Add("Fine");
    // Eleven entries fill indexes 0 to 10 for the buttons, with OK again at 2; the entry added
    // next, at index 11, is the hint of the message itself.
    for (int i = 0; i < 11; ++i) Box->GetHints()->Add(i == 2 ? "Accept" : "");
    Box->GetHints()->Add("The message");
    Box->SetShowHints(true);
    int help = 0;
    Box->SetOnHelpClick([&](TObject*) { ++help; });
    const TModalResult r = Show("x", TMsgDlgButtons{mbOK, mbHelp}, [&](TCustomForm* f) {
        auto* ok = Find<TELMButton>(f, "OK");
        EXPECT_EQ(ok->GetCaption(), "Fine");
        EXPECT_EQ(ok->GetHint(), "Accept");
        EXPECT_TRUE(ok->GetShowHint());
        EXPECT_EQ(Find<TELMButton>(f, "Help")->GetCaption(), "&Help");
        EXPECT_EQ(Find(f, "MessageLabel")->GetHint(), "The message");
        Press(Find(f, "Help"));
        EXPECT_EQ(f->GetModalResult(), mrNone) << "help does not close the box";
        // Help has left the box open, so OK can still be pressed in the same callback and supplies
        // the result.
        Press(ok);
    });
    EXPECT_EQ(help, 1);
    EXPECT_EQ(r, mrOk);
}

TEST_F(ELMMsgTest, PlacementByPositionAndRelation) {
    Box->SetRelatePos(brMainForm);
    Box->SetPosition(bpTopLeft);
    Show("x", TMsgDlgButtons{mbOK}, [](TCustomForm* f) {
        EXPECT_EQ(f->GetLeft(), ELMGetDialogPosRect(brMainForm).Left);
        EXPECT_EQ(f->GetTop(), ELMGetDialogPosRect(brMainForm).Top);
    });
    // With bpCustom, BoxLeft and BoxTop are offsets from the corner of the related rectangle, not
    // screen coordinates.
    Box->SetPosition(bpCustom);
    Box->SetBoxLeft(30);
    Box->SetBoxTop(20);
    Show("x", TMsgDlgButtons{mbOK}, [](TCustomForm* f) {
        EXPECT_EQ(f->GetLeft(), ELMGetDialogPosRect(brMainForm).Left + 30);
        EXPECT_EQ(f->GetTop(), ELMGetDialogPosRect(brMainForm).Top + 20);
    });
}

TEST_F(ELMMsgTest, RoutineUsesTheRegisteredBoxElseTheStandardDialog) {
    // The planner's confirmation: a warning with OK and Cancel.
    const TMsgDlgButtons okCancel{mbOK, mbCancel};
    // The two dialogs are told apart by the "MessageLabel" component, which the standard one
    // lacks. Both name their buttons "OK" and "Cancel", so the same press works for either.
    auto ask = [&](const char* press, bool ours) {
        return Run([&] { return ELMMessageDlg("Delete the topic?", mtWarning, okCancel, 0); },
                   [&](TCustomForm* f) {
                       EXPECT_EQ(f->FindComponent("MessageLabel") != nullptr, ours);
                       Press(Find(f, press));
                   });
    };
    EXPECT_EQ(ask("OK", true), mrOk);
    EXPECT_EQ(ask("Cancel", true), mrCancel);

    // A second box takes over; freeing it leaves no box registered (the first stays quiet).
    auto* second = new TELMMessageBoxDlg(Main);
    EXPECT_EQ(ELMApplication->GetMessageBox(), second);
    // Freeing a box that is no longer the registered one must leave the registration of the second
    // untouched.
    delete Box;
    Box = nullptr;
    EXPECT_EQ(ELMApplication->GetMessageBox(), second);
    delete second;
    EXPECT_EQ(ELMApplication->GetMessageBox(), nullptr);
    EXPECT_EQ(ask("OK", false), mrOk);
    EXPECT_EQ(ask("Cancel", false), mrCancel);
}

TEST_F(ELMMsgTest, ButtonsStyleReadsTheOlderStyleNames) {
    const struct {
        const char* Stored;
        TELMUserButtonStyle Style;
    } cases[] = {{"nbsAutoDetect", ubsWin40}, {"nbsWin31", ubsWin31}, {"ubsFlat", ubsFlat}, {"ubsWin40", ubsWin40}};
    for (const auto& c : cases) {
        TMemoryStream stream;
        {
            // The inner scope ends the writer's life before the stream is rewound and read.
            TWriter writer(stream);
            writer.WritePropName("ButtonsStyle");
            writer.WriteIdent(c.Stored);
            // The end mark tells ReadProperties where the list of properties stops.
            writer.WriteListEnd();
        }
        stream.SetPosition(0);
        // None of the cases expects ubsOffice, so a match proves that the style came from the
        // stream and is not left from the previous round.
        Box->SetButtonsStyle(ubsOffice);
        TReader reader(stream);
        reader.ReadProperties(Box);
        EXPECT_EQ(Box->GetButtonsStyle(), c.Style) << c.Stored;
    }
    TMemoryStream stream;
    {
        TWriter writer(stream);
        writer.WritePropName("ButtonsStyle");
        writer.WriteIdent("nbsUnknown");
        writer.WriteListEnd();
    }
    stream.SetPosition(0);
    TReader reader(stream);
    // A name that is neither a current style nor a known older one raises an error instead of
    // falling back to a default.
    EXPECT_THROW(reader.ReadProperties(Box), EReadError);
}

TEST_F(ELMMsgTest, PictureOfAWarning) {
    Box->SetShowAgainBox(true);
    Run(
        [&] {
            return Box->MessageDlg("The topic has unsaved changes.\rSave them now?", mtWarning,
                                   TMsgDlgButtons{mbYes, mbNo, mbCancel}, 0);
        },
        [](TCustomForm* f) {
            TBitmap shot;
            // The callback gives no answer, so after the capture the box stays open until Run's
            // turn limit closes it.
            ASSERT_TRUE(CaptureWindowImage(f->GetHandle(), shot));
            // The icon sits right of the message's left offset.
            int icon = 0;
            // The pixel at (2, 2) serves as the background colour. Of the 32 x 40 = 1280 pixels
            // compared, more than 200 must differ for an icon to count as drawn.
            for (int y = 0; y < 40; ++y)
                for (int x = 10; x < 42; ++x) icon += shot.PixelAt(x, y) != shot.PixelAt(2, 2);
            EXPECT_GT(icon, 200);
            int left = 0;
            // The strip of 10 pixels before the icon must be plain background throughout.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 10; ++x) left += shot.PixelAt(x, y) != shot.PixelAt(2, 2);
            EXPECT_EQ(left, 0);
            // The picture is written just when the variable names a directory; the checks above do
            // not depend on it.
            if (const char* dir = std::getenv("KELBOR_SHOT_DIR")) {
                const std::vector<uint8_t> png = shot.SaveToPNGBytes();
                std::ofstream(std::string(dir) + "/elm-message-box.png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            }
        });
}

// A long message, such as a failed import naming its file by a long path, is wrapped so that the box keeps within
// its share of the work area; a short one keeps its single line.
TEST_F(ELMMsgTest, ALongMessageWrapsToFitTheScreen) {
    const AnsiString path = "/home/practitioner/.local/share/Murvale/Kelbor2_5/Data/Loaded/Empty.OAK";
    const AnsiString longMessage = "The topic file \"Empty.OAK\" could not be imported: Cannot Read from file: '" +
                                   path + "': the file is empty - Native error: 10464. " + path + path;
    // The limit is 60 percent of the work area: 600 pixels for one 1000 wide.
    const int32_t widest = Screen->GetWorkAreaWidth() * 60 / 100;
    struct Case {
        AnsiString message;
        bool wrapped;
    } cases[] = {{"Save the changes?", false}, {longMessage, true}};
    for (const Case& c : cases) {
        Show(c.message, TMsgDlgButtons{mbOK}, [&](TCustomForm* f) {
            EXPECT_LE(f->GetWidth(), widest);
            auto* label = Find(f, "MessageLabel");
            ASSERT_NE(label, nullptr);
            const AnsiString shown = label->GetCaption();
            EXPECT_EQ(shown.find('\n') != AnsiString::npos, c.wrapped) << shown;
            // Wrapping may break inside a long path, so the line breaks are taken out before
            // searching. "the file is empty" must then be found with its spaces, which shows that
            // a break is added and does not replace a space.
            AnsiString unbroken;
            for (char ch : shown)
                if (ch != '\n') unbroken += ch;
            for (const AnsiString& piece : {AnsiString("Empty.OAK"), AnsiString("the file is empty")})
                if (c.wrapped) {
                    EXPECT_NE(unbroken.find(piece), AnsiString::npos) << "no word is lost";
                }
        });
    }
}

}  // namespace
