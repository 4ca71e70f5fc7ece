/*
 * Answers message, input and file dialogs with simulated clicks and keys, and checks the layout of
 * message dialogs that are built but not shown. WithSteps receives the dialog call and a list of
 * steps that act while it is open; an empty step uses up a turn without acting. Steps copy
 * captions and lists into local variables, which are compared once the call has returned. The file
 * dialog tests work in a folder of their own, created and removed by their fixture.
 */
#include <unistd.h>

#include <cctype>
#include <fstream>

#include "platform/gui/FileDialogs.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"
#include "platform/os/FileUtils.h"

namespace {

class DialogsTest : public WidgetsTest {
protected:
    // Static, so that step lambdas without a capture can call it. It does not pump; the keys are
    // handled as the steps go on.
    static void Type(const std::string& text) {
        for (char c : text)
            InjectKeyPress(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(c))), static_cast<uint8_t>(c));
    }
};

TEST_F(DialogsTest, MessageDialogAnswersTheButtonPressed) {
    // One row is one run of the dialog. The same key can give different answers depending on the
    // buttons: Escape yields mrNo for Yes and No, but mrCancel when Yes stands alone.
    struct Case {
        TMsgDlgButtons buttons;
        std::function<void()> answer;
        TModalResult expected;
        // Printed when the row fails, as the lambda itself cannot be shown.
        const char* what;
    } cases[] = {
        {mbYesNoCancel, [] { ClickActive("No"); }, mrNo, "click No"},
        {mbYesNoCancel, [] { InjectKeyPress(VK_RETURN, '\r'); }, mrYes, "Enter: Yes is the default"},
        {mbOKCancel, [] { InjectKeyPress(VK_RETURN, '\r'); }, mrOk, "Enter: OK is the default"},
        {TMsgDlgButtons{mbYes, mbNo}, [] { InjectKeyPress(VK_ESCAPE, 0x1B); }, mrNo, "Escape: No stands for Cancel"},
        {TMsgDlgButtons{mbYes}, [] { InjectKeyPress(VK_ESCAPE, 0x1B); }, mrCancel, "Escape without a cancel button"},
        {mbAbortRetryIgnore, [] { InjectKeyPress('R', 'r'); }, mrRetry, "accelerator of &Retry"},
    };
    for (const Case& c : cases) {
        TModalResult r =
            WithSteps([&] { return MessageDlg("Delete the plan?", mtConfirmation, c.buttons); }, {[] {}, c.answer});
        EXPECT_EQ(r, c.expected) << c.what;
    }
}

TEST_F(DialogsTest, MessageDialogLaysOutIconTextAndCentredButtons) {
    // The caller owns the form that is returned, hence the unique_ptr.
    std::unique_ptr<TForm> dlg(CreateMessageDialog("Table \"temp\" does not exist", mtWarning, mbYesNoCancel));
    EXPECT_EQ(dlg->GetCaption(), "Warning");
    auto* yes = dynamic_cast<TButton*>(dlg->FindComponent("Yes"));
    auto* no = dynamic_cast<TButton*>(dlg->FindComponent("No"));
    auto* cancel = dynamic_cast<TButton*>(dlg->FindComponent("Cancel"));
    ASSERT_TRUE(yes && no && cancel);
    EXPECT_EQ(yes->GetCaption(), "&Yes");
    EXPECT_EQ(no->GetModalResult(), mrNo);
    EXPECT_TRUE(yes->GetDefault());
    EXPECT_TRUE(cancel->GetCancel());
    // A button is 75 wide and the gap is 8, so neighbours start 83 apart.
    EXPECT_EQ(no->GetLeft() - yes->GetLeft(), 83);
    // Equal margins on both sides. In a client width of 301, for example, Yes would start at 30
    // and Cancel at 196, ending at 271, and 30 + 271 = 301.
    EXPECT_EQ(yes->GetLeft() + (cancel->GetLeft() + 75), dlg->GetClientWidth());
    ASSERT_NE(dlg->FindComponent("Image"), nullptr);
    EXPECT_LT(
        dlg->FindComponent("Image") != nullptr ? static_cast<TControl*>(dlg->FindComponent("Image"))->GetLeft() : 0,
        static_cast<TControl*>(dlg->FindComponent("Message"))->GetLeft());
    // The custom type has no icon, so no Image component is created.
    std::unique_ptr<TForm> custom(CreateMessageDialog("Hello", mtCustom, TMsgDlgButtons{mbOK}));
    EXPECT_EQ(custom->FindComponent("Image"), nullptr);
}

TEST_F(DialogsTest, MessageDialogWrapsALongMessageAndALongPathWithinHalfTheScreen) {
    // The path contains no space, so breaking between words alone cannot shorten it.
    const AnsiString path =
        "/home/practitioner/.local/share/Murvale/Kelbor2_5/Data/Loaded/Autumn/Leaves/Conkers/"
        "Acorns/Hedgehogs/Squirrels/Empty.OAK";
    std::unique_ptr<TForm> dlg(
        CreateMessageDialog("The topic file could not be imported: Cannot Read from file: '" + path + "'", mtWarning,
                            TMsgDlgButtons{mbOK}));
    auto* message = dynamic_cast<TControl*>(dlg->FindComponent("Message"));
    ASSERT_NE(message, nullptr);
    EXPECT_LE(message->GetWidth(), GetScreenRect().Width() / 2 + 2);
    EXPECT_LE(message->GetLeft() + message->GetWidth(), dlg->GetClientWidth());
    // The line breaks are part of the caption itself, not just of the way it is drawn.
    EXPECT_NE(message->GetCaption().find('\n'), AnsiString::npos);
}

// The system gives paths in UTF-8; in a message they show as the characters they name, not as two signs each.
TEST_F(DialogsTest, MessageDialogShowsAPathOfTheSystemAsItsCharacters) {
    // The literal is split before "che" because "c" is a hex digit and would otherwise be read as
    // part of the escape.
    const AnsiString folder = "/home/Cr\xC3\xA8" "che Zo\xC3\xAB \xE2\x80\x93 Caf\xC3\xA9";
    std::unique_ptr<TForm> dlg(CreateMessageDialog("The data folder \"" + folder + "\" is full \x96 make room.",
                                                   mtWarning, TMsgDlgButtons{mbOK}));
    auto* message = dynamic_cast<TControl*>(dlg->FindComponent("Message"));
    ASSERT_NE(message, nullptr);
    // The UTF-8 sequences become single bytes: C3 A8 turns into E8, and the three bytes E2 80 93
    // into 96. The 96 that was a single byte in the message already stays as it was, so both forms
    // can occur in one text.
    EXPECT_EQ(message->GetCaption(), "The data folder \"/home/Cr\xE8" "che Zo\xEB \x96 Caf\xE9\" is full \x96 make room.");
}

TEST_F(DialogsTest, InputQueryAnswersTheTextOnlyOnOk) {
    AnsiString value = "3";
    bool ok = WithSteps([&] { return InputQuery("Go to Page", "Enter page to move to:", value); },
                        {[] {}, [] { Type("12"); }, [] { InjectKeyPress(VK_RETURN, '\r'); }});
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, "12");  // the preset text was selected, so typing replaced it
    ok = WithSteps([&] { return InputQuery("Go to Page", "Enter page to move to:", value); },
                   {[] {}, [] { Type("99"); }, [] { InjectKeyPress(VK_ESCAPE, 0x1B); }});
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "12");
    // InputBox has no separate result for Cancel: it returns the default it was given.
    EXPECT_EQ(WithSteps([] { return InputBox("Go to Page", "Page:", "7"); }, {[] {}, [] { ClickActive("Cancel"); }}),
              "7");
}

class FileDialogTest : public DialogsTest {
protected:
    FileDialogTest() {
        // The process id keeps test programs that run at the same time out of each other's folder.
        Folder = ::testing::TempDir() + "kelbor_dialog_" + std::to_string(getpid());
        ForceDirectories(Folder + "/Reports");
        for (const char* name : {"old.vps", "notes.txt"}) std::ofstream(Folder + "/" + name) << "x";
    }
    ~FileDialogTest() override {
        // Files go first and the inner folder before the outer one, since a folder must be empty
        // to be removed. A test that creates a further file here has to delete it itself.
        for (const char* name : {"old.vps", "notes.txt"}) DeleteFile(Folder + "/" + name);
        RemoveDir(Folder + "/Reports");
        RemoveDir(Folder);
    }
    // Reads the list of the dialog that is active at that moment, so it has to be called from a
    // step. Without a list named "Files" the result is empty.
    static std::vector<std::string> Listed() {
        std::vector<std::string> items;
        if (auto* list = Active<TListBox>("Files"))
            for (int i = 0; i < list->GetItems()->GetCount(); ++i) items.push_back(list->GetItems()->Get(i));
        return items;
    }
    AnsiString Folder;
};

TEST_F(FileDialogTest, SaveDialogAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    TSaveDialog dlg(nullptr);
    dlg.SetTitle("Save File");
    dlg.SetDefaultExt("vps");
    dlg.SetFilter("Vero Snapshot Files (*.vps)|*.vps|All Files|*.*");
    dlg.SetInitialDir(Folder);
    // Adds the prompt to the options already set instead of replacing them.
    dlg.SetOptions(dlg.GetOptions() + TOpenOptions{ofOverwritePrompt});
    std::vector<std::string> listed;
    AnsiString caption;
    bool ok =
        WithSteps([&] { return dlg.Execute(); }, {[&] {
                                                      listed = Listed();
                                                      caption = Screen->GetActiveForm()->GetCaption();
                                                  },
                                                  [] { Type("week 12"); }, [] { InjectKeyPress(VK_RETURN, '\r'); }});
    ASSERT_TRUE(ok);
    EXPECT_EQ(caption, "Save File");
    // Folders are listed with a trailing slash whatever the filter, while notes.txt is held back
    // by the first filter, *.vps.
    EXPECT_EQ(listed, (std::vector<std::string>{"Reports/", "old.vps"}));
    EXPECT_EQ(dlg.GetFileName(), Folder + "/week 12.vps");

    // An existing file: No keeps the dialog open, Yes answers the file.
    std::vector<std::string> questions;
    // The name gets the default extension before the check for an existing file, so "old" meets
    // old.vps.
    dlg.SetFileName("old");
    // Enter brings up the question and No closes it. The caption is then read again to show that
    // the save dialog is still there, and a second Enter brings the question back for Yes.
    ok = WithSteps([&] { return dlg.Execute(); },
                   {[] {}, [] { InjectKeyPress(VK_RETURN, '\r'); },
                    [&] { questions.push_back(Screen->GetActiveForm()->GetCaption()); }, [] { ClickActive("No"); },
                    [] {}, [&] { questions.push_back(Screen->GetActiveForm()->GetCaption()); },
                    [] { InjectKeyPress(VK_RETURN, '\r'); }, [] {}, [] { ClickActive("Yes"); }});
    EXPECT_TRUE(ok);
    EXPECT_EQ(questions, (std::vector<std::string>{"Warning", "Save File"}));
    EXPECT_EQ(dlg.GetFileName(), Folder + "/old.vps");
}

TEST_F(FileDialogTest, OpenDialogBrowsesFoldersFiltersAndRefusesMissingFiles) {
    TOpenDialog dlg(nullptr);
    dlg.SetFilter("Vero Snapshot Files (*.vps)|*.vps|All Files|*.*");
    // Filters count from 1, so 2 is "All Files", which is why notes.txt is listed as well.
    dlg.SetFilterIndex(2);
    dlg.SetInitialDir(Folder + "/Reports");
    dlg.SetOptions(TOpenOptions{ofFileMustExist});
    std::vector<std::string> atStart, inParent;
    AnsiString warning;
    // The dialog starts in the empty Reports folder and goes up one level. The missing name raises
    // a warning, and after its OK the dialog is still open, so that another name can be typed and
    // accepted.
    bool ok = WithSteps(
        [&] { return dlg.Execute(); },
        {[&] { atStart = Listed(); }, [] { ClickActive("Up"); }, [&] { inParent = Listed(); },
         [] { ClickActive("FileName"); }, [] { Type("missing.txt"); }, [] { InjectKeyPress(VK_RETURN, '\r'); },
         [&] { warning = Screen->GetActiveForm()->GetCaption(); }, [] { ClickActive("OK"); }, [] {},
         [] {
             // Select all of the name and type another.
             InjectKey(VK_HOME, true);
             InjectKey(VK_HOME, false);
             // Home has put the caret at the start, so End with Shift held selects the whole name
             // and the typing replaces it.
             InjectKey(VK_SHIFT, true);
             InjectKeyPress(VK_END);
             InjectKey(VK_SHIFT, false);
             Type("notes.txt");
         },
         [] { InjectKeyPress(VK_RETURN, '\r'); }});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(atStart.empty());
    EXPECT_EQ(inParent, (std::vector<std::string>{"Reports/", "notes.txt", "old.vps"}));
    EXPECT_EQ(warning, "Warning");
    EXPECT_EQ(dlg.GetFileName(), Folder + "/notes.txt");
    EXPECT_EQ(dlg.GetFilterIndex(), 2);

    // Cancel answers false and keeps the file name.
    EXPECT_FALSE(WithSteps([&] { return dlg.Execute(); }, {[] {}, [] { InjectKeyPress(VK_ESCAPE, 0x1B); }}));
    EXPECT_EQ(dlg.GetFileName(), Folder + "/notes.txt");
}

// Needs no fixture, as the dialog is never executed: the filter and name rules are asked directly.
TEST(FileDialogNames, FilterPairsAndDefaultExtension) {
    TOpenDialog dlg(nullptr);
    // The last description has no mask after it and gets "*", so five parts make three pairs.
    dlg.SetFilter("Vero Snapshot Files (*.vps)|*.vps|All Files|*.*|Loose");
    auto pairs = dlg.FilterPairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1].first, "All Files");
    EXPECT_EQ(pairs[1].second, "*.*");
    EXPECT_EQ(pairs[2].second, "*");
    dlg.SetDefaultExt(".vps");
    // The default extension may be given with its dot, which is not doubled. It is added just to
    // names without one: "plan.pdf" stays as it is. A full path ignores the folder, and
    // backslashes become slashes.
    EXPECT_EQ(dlg.ResolveName("/data", "plan"), "/data/plan.vps");
    EXPECT_EQ(dlg.ResolveName("/data", "plan.pdf"), "/data/plan.pdf");
    EXPECT_EQ(dlg.ResolveName("/data", "/tmp/x"), "/tmp/x.vps");
    EXPECT_EQ(dlg.ResolveName("/data", "sub\\x.y"), "/data/sub/x.y");
    dlg.SetDefaultExt("");
    EXPECT_EQ(dlg.ResolveName("/data", "plan"), "/data/plan");
}

}  // namespace
