// TFileListBox: a list box of the files of one folder whose names match a mask ("*.*" by default;
// several masks separated by ';'), sorted by name. Hidden files (names starting with '.') are
// listed only with ftHidden in FileType, folders only with ftDirectory (as "[name]"). Setting
// Directory, Mask or FileType reads the folder again; Update does so on demand. A folder that
// does not exist lists nothing.
#pragma once

#include "platform/gui/ListBox.h"

enum TFileAttr { ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal };
using TFileType = TSet<TFileAttr>;

class TFileListBox : public TCustomListBox {
    KELBOR_CLASS(TFileListBox, TCustomListBox)
public:
    explicit TFileListBox(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    // The folder, without a trailing '/' ('\' separators are accepted).
    AnsiString GetDirectory() const { return FDirectory; }
    void SetDirectory(const AnsiString& value);
    AnsiString GetMask() const { return FMask; }
    void SetMask(const AnsiString& value);
    TFileType GetFileType() const { return FFileType; }
    void SetFileType(TFileType value);
    // The full path of the selected file, empty when none is selected.
    AnsiString GetFileName() const;
    void Update() override;
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
    void SelectionChangedByUser() override;

private:
    void ReadFolder();
    AnsiString FDirectory;
    AnsiString FMask = "*.*";
    TFileType FFileType{ftNormal};
    TNotifyEvent FOnChange;
};
