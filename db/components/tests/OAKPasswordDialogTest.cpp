/*
 * Runs TOAKPassDialog::Ask against a component that publishes a Password property, then reads the
 * property back to see what each way of answering left in it. Ask is handed to WithSteps together
 * with a list of steps, which work on the active form before Ask returns. The last test uses no
 * fixture and no Application, and expects both Ask and TfrmWait::Open to come back at once with
 * nothing done.
 */
#include "db/components/OAKDlgWait.h"
#include "db/components/OAKPasswordDialog.h"
#include "testing/gui/DialogFixture.h"
#include "platform/rtl/PropInfo.h"

namespace {

// A component that publishes a password, as a database component does.
class TPasswordHolder : public TComponent {
    KELBOR_CLASS(TPasswordHolder, TComponent)
public:
    explicit TPasswordHolder(TComponent* AOwner) : TComponent(AOwner) {}
    // Registers the property under its name with getter and setter, so that code holding just a
    // component can reach the password without knowing this class.
    static void DeclareProperties(TPropTableBuilder& table) {
        TPropDeclarer<TPasswordHolder> d(table);
        d.String("Password", &TPasswordHolder::GetPassword, &TPasswordHolder::SetPassword);
    }
    AnsiString GetPassword() const { return FPassword; }
    void SetPassword(const AnsiString& value) { FPassword = value; }

private:
    AnsiString FPassword;
};

class PasswordDialogTest : public DialogTest {
protected:
    PasswordDialogTest() : Database(nullptr) { Database.SetPassword("old"); }
    TPasswordHolder Database;
};

TEST_F(PasswordDialogTest, OkStoresTheTypedPasswordAndCancelLeavesItUnchanged) {
    const struct {
        const char* how;
        std::function<void()> answer;
        bool ok;
    } cases[] = {
        {"Enter", [] { InjectKeyPress(VK_RETURN, '\r'); }, true},
        {"click OK", [] { ClickActive("cbOk"); }, true},
        {"click Cancel", [] { ClickActive("cbCancel"); }, false},
        {"Escape", [] { InjectKeyPress(VK_ESCAPE, 0x1B); }, false},
        {"window closed", [] { NativeCloseRequest(Screen->GetActiveForm()->GetHandle()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The Enter and OK cases leave "Secret7" behind, so without this reset the Cancel cases
        // could not show that the old value was kept.
        Database.SetPassword("old");
        AnsiString caption;
        // The caption has to be read in the first step, while the dialog is the active form; once
        // the answer is given the dialog is gone.
        bool ok =
            WithSteps([&] { return TOAKPassDialog::Ask(&Database, ""); },
                      {[&] { caption = Screen->GetActiveForm()->GetCaption(); }, [] { Type("Secret7"); }, c.answer});
        EXPECT_EQ(caption, "Database authentication");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(Database.GetPassword(), c.ok ? "Secret7" : "old");
        // The one form left is the fixture's main form, whose window must also take input again
        // after the modal dialog.
        EXPECT_EQ(Screen->GetFormCount(), 1) << "the dialog is freed after each ask";
        EXPECT_TRUE(IsWindowEnabled(Main->GetHandle()));
    }
}

TEST_F(PasswordDialogTest, AnEmptyAnswerIsAPasswordToo) {
    bool ok =
        WithSteps([&] { return TOAKPassDialog::Ask(&Database, ""); }, {[] {}, [] { InjectKeyPress(VK_RETURN, '\r'); }});
    // The result alone tells an empty answer from a cancelled one: here "" replaces "old" and Ask
    // still answers true.
    EXPECT_TRUE(ok);
    EXPECT_EQ(Database.GetPassword(), "");
}

TEST_F(PasswordDialogTest, ShowsTheNameAndMasksThePassword) {
    AnsiString name, typed;
    bool shown = false;
    TBitmap shot;
    TRect edit, label;
    WithSteps([&] { return TOAKPassDialog::Ask(&Database, "data.OAK"); },
              {[] { Type("abc"); },
               [&] {
                   auto* dialog = dynamic_cast<TOAKPassDialog*>(Screen->GetActiveForm());
                   // Returning early leaves shown false, which stops the test at the assertion
                   // below before it looks at an empty picture.
                   if (!dialog) return;
                   shown = true;
                   name = dialog->lbName->GetCaption();
                   typed = dialog->Pass->GetText();
                   EXPECT_EQ(dialog->Pass->GetPasswordChar(), '*');
                   EXPECT_EQ(dialog->GetClientWidth(), 216);
                   EXPECT_EQ(dialog->GetClientHeight(), 118);
                   // Paints the typed text before the picture is taken.
                   dialog->Repaint();
                   UpdateAllWindows();
                   Shot(dialog, "kelbor_oak_password_dialog.png", shot);
                   TRect window;
                   GetWindowRect(dialog->GetHandle(), window);
                   TPoint client = dialog->ClientToScreen(TPoint{0, 0});
                   edit = dialog->Pass->GetBoundsRect();
                   label = dialog->lbName->GetBoundsRect();
                   // Control bounds count from the client area and the picture from the window's
                   // corner. With the client area 3 right of and 22 below that corner, an edit at
                   // (10, 40) is found at (13, 62).
                   OffsetRect(edit, client.X - window.Left, client.Y - window.Top);
                   OffsetRect(label, client.X - window.Left, client.Y - window.Top);
               },
               [] { ClickActive("cbCancel"); }});
    ASSERT_TRUE(shown);
    EXPECT_EQ(name, "data.OAK");
    EXPECT_EQ(typed, "abc") << "the edit starts empty and takes the keys";
    // The edit shows the masked text and the label the name.
    TRect inner{edit.Left + 3, edit.Top + 3, edit.Right - 3, edit.Bottom - 3};
    // The rectangle was drawn in by 3 pixels on each side to keep the edit's border out of the
    // count.
    EXPECT_GT(DarkPixels(shot, inner), 5);
    EXPECT_GT(DarkPixels(shot, label), 20);
}

TEST(EngineWindowsWithoutApplication, NothingIsShownAndNothingWaits) {
    // The test rests on there being no Application, so it checks this first; a fixture that
    // creates one would change what is tested.
    ASSERT_EQ(Application, nullptr);
    TPasswordHolder database(nullptr);
    database.SetPassword("old");
    EXPECT_FALSE(TOAKPassDialog::Ask(&database, ""));
    EXPECT_EQ(database.GetPassword(), "old");
    EXPECT_EQ(TfrmWait::Open("Copy Table..."), nullptr);
}

}  // namespace
