/*
 * Runs the open and save dialogs as a form built in code. Execute creates the form, hands it a
 * check for the chosen path and shows it through RunForm. Inside the form, Browse fills the list
 * from one folder and the masks in use, while Confirm turns the typed name into a folder change, a
 * new mask or a final path. A final path goes through ResolveName and then AcceptPath; only when
 * accepted does it end the modal loop. Execute then copies the path and the filter back into the
 * component.
 */
#include "platform/gui/FileDialogs.h"

#include <algorithm>
#include <unistd.h>

#include "platform/gui/ComboBox.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Falls back to the root when getcwd fails, for instance because the folder was removed or its
// path does not fit the buffer.
AnsiString CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? AnsiString(buffer) : AnsiString("/");
}

// An absolute name replaces the folder. Otherwise exactly one '/' is put between them if the
// folder lacks it: "/a" and "b" give "/a/b", "/" and "b" give "/b".
AnsiString JoinPath(const AnsiString& folder, const AnsiString& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// "/a/b" gives "/a", and both "/a" and "/" give "/", so going up stops at the root.
AnsiString ParentFolder(const AnsiString& folder) {
    size_t slash = folder.find_last_of('/');
    if (slash == AnsiString::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

bool HasWildcards(const AnsiString& s) { return s.find_first_of("*?") != AnsiString::npos; }

// The dialog's form: browsing folders and choosing a name.
class TFileDialogForm : public TForm {
public:
    TFileDialogForm(TOpenDialog* dialog, bool save) : TForm(Application), FDialog(dialog) {
        SetCaption(!dialog->GetTitle().empty() ? dialog->GetTitle() : AnsiString(save ? "Save As" : "Open"));
        SetBorderStyle(bsDialog);
        SetBorderIcons(TBorderIcons{biSystemMenu});
        SetPosition(poScreenCenter);
        GetFont()->SetName("Tahoma");
        GetFont()->SetHeight(-11);
        // Closing may only hide the form: Execute owns it through a unique_ptr and still reads the
        // result from it afterwards.
        SetOnClose([](TObject*, TCloseAction& a) { a = caHide; });
        SetClientWidth(420);
        SetClientHeight(300);

        auto* lookIn = new TLabel(this);
        lookIn->SetParent(this);
        lookIn->SetCaption(save ? "Save &in:" : "Look &in:");
        lookIn->SetBounds(8, 12, 60, 16);
        FFolder = new TEdit(this);
        FFolder->SetName("Folder");
        FFolder->SetParent(this);
        FFolder->SetBounds(72, 8, 260, 21);
        lookIn->SetFocusControl(FFolder);
        auto* up = new TButton(this);
        up->SetName("Up");
        up->SetParent(this);
        up->SetCaption("Up");
        up->SetBounds(338, 7, 74, 23);
        // FPath is read at the time of the click, so the button goes up from the folder then
        // shown.
        up->SetOnClick([this](TObject*) { Browse(ParentFolder(FPath)); });

        FList = new TListBox(this);
        FList->SetName("Files");
        FList->SetParent(this);
        FList->SetBounds(8, 36, 404, 180);
        FList->SetOnClick([this](TObject*) {
            int32_t i = FList->GetItemIndex();
            // Clicking a folder leaves the typed name alone; clicking a file puts its name in the
            // edit, where Confirm reads it.
            if (i >= 0 && !IsFolderItem(i)) FName->SetText(FList->GetItems()->Get(i));
        });
        FList->SetOnDblClick([this](TObject*) {
            int32_t i = FList->GetItemIndex();
            if (i < 0) return;
            if (IsFolderItem(i))
                Browse(JoinPath(FPath, FolderOf(i)));
            else
                Confirm();
        });

        auto* nameLabel = new TLabel(this);
        nameLabel->SetParent(this);
        nameLabel->SetCaption("File &name:");
        nameLabel->SetBounds(8, 230, 80, 16);
        FName = new TEdit(this);
        FName->SetName("FileName");
        FName->SetParent(this);
        FName->SetBounds(96, 226, 230, 21);
        nameLabel->SetFocusControl(FName);
        auto* typeLabel = new TLabel(this);
        typeLabel->SetParent(this);
        typeLabel->SetCaption("Files of &type:");
        typeLabel->SetBounds(8, 262, 80, 16);
        FFilter = new TComboBox(this);
        FFilter->SetName("Filter");
        FFilter->SetParent(this);
        FFilter->SetStyle(csDropDownList);
        FFilter->SetBounds(96, 258, 230, 21);
        typeLabel->SetFocusControl(FFilter);
        // Added in the order of FilterPairs, because CurrentMasks uses the combo's index to look
        // up the pair.
        for (const auto& pair : dialog->FilterPairs()) FFilter->GetItems()->Add(pair.first);
        FFilter->SetOnChange([this](TObject*) { Browse(FPath); });

        auto* ok = new TButton(this);
        ok->SetName("OK");
        ok->SetParent(this);
        ok->SetCaption(save ? "&Save" : "&Open");
        ok->SetDefault(true);
        ok->SetBounds(338, 225, 74, 23);
        ok->SetOnClick([this](TObject*) { Confirm(); });
        auto* cancel = new TButton(this);
        cancel->SetName("Cancel");
        cancel->SetParent(this);
        cancel->SetCaption("Cancel");
        cancel->SetCancel(true);
        // Ends the modal loop with mrCancel without passing through Confirm, so FChosen stays
        // empty.
        cancel->SetModalResult(mrCancel);
        cancel->SetBounds(338, 257, 74, 23);

        int32_t filters = FFilter->GetItems()->GetCount();
        // FilterIndex counts from 1, the combo from 0. With three filters an index of 5 is clamped
        // to 3 and selects item 2. Without filters the clamp must not run, as its upper bound
        // would be below its lower one.
        if (filters > 0) FFilter->SetItemIndex(std::clamp(dialog->GetFilterIndex(), 1, filters) - 1);
        AnsiString start = NormalizePath(dialog->GetFileName());
        AnsiString folder = NormalizePath(dialog->GetInitialDir());
        // A FileName with a path is split: "/a/b.txt" leaves "b.txt" to edit and gives "/a" as the
        // folder, unless InitialDir is set, which goes first.
        if (start.find('/') != AnsiString::npos) {
            if (folder.empty()) folder = ExtractFileDir(start);
            start = ExtractFileName(start);
        }
        // Browse ignores a folder that does not exist, which would leave FPath empty and the list
        // unfilled.
        if (folder.empty() || !DirectoryExists(folder)) folder = CurrentFolder();
        FName->SetText(start);
        SetActiveControl(FName);
        // Comes last because it uses the list, the folder edit and the selected filter.
        Browse(folder);
    }

    // Stays empty until a path has been accepted; Execute takes an empty one as cancelled.
    AnsiString FChosen;

    // Answers the typed name: a folder is opened, a mask filters the list, a file is answered.
    void Confirm() {
        AnsiString typed = Trim(FName->GetText());
        if (typed.empty()) return;
        typed = NormalizePath(typed);
        // Tested before folders and files, so a name with '*' or '?' becomes the list's mask and
        // is not answered.
        if (HasWildcards(typed)) {
            FMask = typed;
            Browse(FPath);
            return;
        }
        // Tried without the default extension first, so typing "docs" opens the folder "docs" and
        // does not answer "docs.txt".
        AnsiString direct = JoinPath(FPath, typed);
        if (DirectoryExists(direct)) {
            FName->SetText(AnsiString());
            Browse(direct);
            return;
        }
        AnsiString path = FDialog->ResolveName(FPath, typed);
        // A refusal sets no modal result, so the dialog stays open with the typed name still in
        // the edit.
        if (!FDialogAccept(path)) return;
        FChosen = path;
        SetModalResult(mrOk);
    }

    // Execute must set this before the form is shown; calling an empty std::function throws.
    std::function<bool(const AnsiString&)> FDialogAccept;

private:
    // Folders are marked by the '/' that Browse appends. A file name cannot contain one, so the
    // two cannot be confused.
    bool IsFolderItem(int32_t i) const {
        AnsiString s = FList->GetItems()->Get(i);
        return !s.empty() && s.back() == '/';
    }
    AnsiString FolderOf(int32_t i) const {
        AnsiString s = FList->GetItems()->Get(i);
        return s.substr(0, s.size() - 1);
    }

    // A typed mask goes before the chosen filter; with neither, "*" is used.
    AnsiString CurrentMasks() const {
        if (!FMask.empty()) return FMask;
        auto pairs = FDialog->FilterPairs();
        int32_t i = FFilter->GetItemIndex();
        if (i >= 0 && i < static_cast<int32_t>(pairs.size())) return pairs[static_cast<size_t>(i)].second;
        return "*";
    }

    void Browse(const AnsiString& folder) {
        // A missing folder changes nothing: path, edit and list stay as they were.
        if (!DirectoryExists(folder)) return;
        FPath = folder;
        while (FPath.size() > 1 && FPath.back() == '/') FPath.pop_back();
        FFolder->SetText(FPath);
        std::vector<AnsiString> masks;
        AnsiString all = CurrentMasks();
        size_t start = 0;
        // Splits at ';' and trims, so "*.cpp; *.h" gives "*.cpp" and "*.h". After the last piece
        // start is one past the size, which ends the loop. Empty pieces are dropped.
        while (start <= all.size()) {
            size_t end = all.find(';', start);
            if (end == AnsiString::npos) end = all.size();
            AnsiString m = Trim(all.substr(start, end - start));
            if (!m.empty()) masks.push_back(m);
            start = end + 1;
        }
        TStrings* items = FList->GetItems();
        items->BeginUpdate();
        items->Clear();
        // Read with "*" and filtered below, because folders must be listed whatever the masks say.
        // The first pass adds the folders, the second the files, so folders stand on top; hidden
        // entries are left out of both.
        std::vector<TFileEntry> entries = ListFolder(FPath, "*", true);
        for (const TFileEntry& e : entries)
            if ((e.Attributes & FILE_ATTRIBUTE_DIRECTORY) && !(e.Attributes & FILE_ATTRIBUTE_HIDDEN))
                items->Add(e.Name + "/");
        for (const TFileEntry& e : entries) {
            if ((e.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) != 0) continue;
            // Testing the masks together adds a file once, even if it matches several.
            if (std::any_of(masks.begin(), masks.end(), [&](const AnsiString& m) { return MatchesMask(e.Name, m); }))
                items->Add(e.Name);
        }
        items->EndUpdate();
        // The old selection and scroll position belong to the previous items.
        FList->SetItemIndex(-1);
        FList->SetTopIndex(0);
    }

    TOpenDialog* FDialog;
    TEdit* FFolder = nullptr;
    TListBox* FList = nullptr;
    TEdit* FName = nullptr;
    TComboBox* FFilter = nullptr;
    AnsiString FPath;
    AnsiString FMask;
};

}  // namespace

TModalResult TCommonDialog::RunForm(TForm* form) {
    // GetForm answers the form from here on. The guard clears the pointer on the way out, also
    // when a handler or ShowModal throws, since the caller may destroy the form right after.
    FForm = form;
    struct Clear {
        TForm*& form;
        ~Clear() { form = nullptr; }
    } clear{FForm};
    // OnShow runs before the form appears, and OnClose after the modal loop but while GetForm
    // still answers.
    if (FOnShow) FOnShow(this);
    TModalResult result = form->ShowModal();
    if (FOnClose) FOnClose(this);
    return result;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

void TOpenDialog::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOpenDialog> d(table);
    d.String("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt);
    d.String("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName);
    d.String("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter);
    d.Integer("FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
    d.String("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir);
    d.String("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle);
}

std::vector<std::pair<AnsiString, AnsiString>> TOpenDialog::FilterPairs() const {
    std::vector<AnsiString> parts;
    size_t start = 0;
    // The extra test keeps an empty Filter from yielding one empty part. "Text|*.txt|All|*.*"
    // splits into four parts, which pair up two by two.
    while (start <= FFilter.size() && !FFilter.empty()) {
        size_t end = FFilter.find('|', start);
        if (end == AnsiString::npos) end = FFilter.size();
        parts.push_back(FFilter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::pair<AnsiString, AnsiString>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    // A description without its mask stands for every file.
    if (parts.size() % 2 == 1 && !parts.back().empty()) pairs.emplace_back(parts.back(), "*");
    return pairs;
}

AnsiString TOpenDialog::ResolveName(const AnsiString& folder, const AnsiString& typed) const {
    AnsiString path = JoinPath(folder, NormalizePath(typed));
    AnsiString ext = FDefaultExt;
    while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // DefaultExt may be given with or without its dot: "report" with "txt" or ".txt" becomes
    // "report.txt", while "report.doc" is kept.
    if (!ext.empty() && ExtractFileExt(ExtractFileName(path)).empty()) path += "." + ext;
    return path;
}

bool TOpenDialog::AcceptPath(const AnsiString& path) {
    // A save dialog needs an existing folder whatever the options say. The folder is tested before
    // the file, so the user gets the message about the first thing that is missing.
    if ((FOptions.Contains(ofPathMustExist) || FOptions.Contains(ofFileMustExist) || IsSaveDialog()) &&
        !DirectoryExists(ExtractFileDir(path))) {
        MessageDlg(ExtractFileDir(path) + "\r\nThe folder does not exist.\r\nCheck the path and try again.", mtWarning,
                   TMsgDlgButtons{mbOK});
        return false;
    }
    if (FOptions.Contains(ofFileMustExist) && !FileExists(path)) {
        MessageDlg(path + "\r\nFile not found.\r\nPlease verify the correct file name was given.", mtWarning,
                   TMsgDlgButtons{mbOK});
        return false;
    }
    // Only Yes lets the file be replaced; another answer returns to the dialog.
    if (IsSaveDialog() && FOptions.Contains(ofOverwritePrompt) && FileExists(path))
        return MessageDlg(path + " already exists.\r\nDo you want to replace it?", mtWarning,
                          TMsgDlgButtons{mbYes, mbNo}) == mrYes;
    return true;
}

bool TOpenDialog::Execute() {
    std::unique_ptr<TFileDialogForm> form(new TFileDialogForm(this, IsSaveDialog()));
    form->FDialogAccept = [this](const AnsiString& path) { return AcceptPath(path); };
    // On cancel FFileName, FFiles and FFilterIndex keep their values from before.
    if (RunForm(form.get()) != mrOk || form->FChosen.empty()) return false;
    FFileName = form->FChosen;
    FFiles->Clear();
    FFiles->Add(FFileName);
    // The filter in use when the dialog closed.
    if (auto* filter = dynamic_cast<TComboBox*>(form->FindComponent("Filter")); filter && filter->GetItemIndex() >= 0)
        FFilterIndex = filter->GetItemIndex() + 1;
    return true;
}
