/*
 * Fills a list box with the entries of one folder. The setters store the folder, the masks or the
 * wanted kinds and then call ReadFolder, which lists the folder, filters it and rebuilds the items
 * while keeping the selected name if it is still there. A selection made by the user is passed on
 * to OnChange, and GetFileName joins the folder with the selected item.
 */
#include "platform/gui/FileListBox.h"

#include <algorithm>
#include <unistd.h>

#include "platform/os/FileUtils.h"
#include "platform/rtl/PropInfo.h"

TFileListBox::TFileListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
    FWidth = 145;
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) FDirectory = buffer;
    SetSorted(false);
}

void TFileListBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TFileListBox> d(table);
    d.String("Directory", &TFileListBox::GetDirectory, &TFileListBox::SetDirectory);
    d.String("Mask", &TFileListBox::GetMask, &TFileListBox::SetMask);
}

void TFileListBox::SetDirectory(const AnsiString& value) {
    AnsiString folder = NormalizePath(value);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    FDirectory = folder;
    ReadFolder();
}

void TFileListBox::SetMask(const AnsiString& value) {
    FMask = value.empty() ? AnsiString("*.*") : value;
    ReadFolder();
}

void TFileListBox::SetFileType(TFileType value) {
    FFileType = value;
    ReadFolder();
}

void TFileListBox::Update() {
    ReadFolder();
    TCustomListBox::Update();
}

void TFileListBox::ReadFolder() {
    // While properties are being read in, the setters only store their values and the folder is
    // not listed.
    if (IsReading()) return;
    std::vector<AnsiString> masks;
    size_t start = 0;
    while (start <= FMask.size()) {
        size_t end = FMask.find(';', start);
        if (end == AnsiString::npos) end = FMask.size();
        AnsiString m = FMask.substr(start, end - start);
        if (!m.empty()) masks.push_back(m);
        start = end + 1;
    }
    std::vector<AnsiString> names;
    bool folders = FFileType.Contains(ftDirectory);
    for (const TFileEntry& e : ListFolder(FDirectory, "*", folders)) {
        bool isFolder = (e.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((e.Attributes & FILE_ATTRIBUTE_HIDDEN) && !FFileType.Contains(ftHidden)) continue;
        // Without ftNormal a file needs a matching attribute: with only ftReadOnly set, just the
        // read-only files pass.
        if (!isFolder && !FFileType.Contains(ftNormal) &&
            !((e.Attributes & FILE_ATTRIBUTE_READONLY) && FFileType.Contains(ftReadOnly)) &&
            !((e.Attributes & FILE_ATTRIBUTE_HIDDEN) && FFileType.Contains(ftHidden)))
            continue;
        // Folders must match a mask as well. The test uses the bare name, before the brackets are
        // added.
        if (!std::any_of(masks.begin(), masks.end(), [&](const AnsiString& m) { return MatchesMask(e.Name, m); }))
            continue;
        names.push_back(isFolder ? "[" + e.Name + "]" : e.Name);
    }
    // The selection is remembered by its text, since its index may change. If the name is gone,
    // IndexOf gives -1 and nothing is selected.
    AnsiString selected = GetItemIndex() >= 0 ? GetItems()->Get(GetItemIndex()) : AnsiString();
    GetItems()->BeginUpdate();
    GetItems()->Clear();
    for (const AnsiString& n : names) GetItems()->Add(n);
    GetItems()->EndUpdate();
    SetItemIndex(selected.empty() ? -1 : GetItems()->IndexOf(selected));
}

AnsiString TFileListBox::GetFileName() const {
    if (GetItemIndex() < 0) return AnsiString();
    return FDirectory + "/" + GetItems()->Get(GetItemIndex());
}

void TFileListBox::SelectionChangedByUser() {
    TCustomListBox::SelectionChangedByUser();
    if (FOnChange) FOnChange(this);
}
