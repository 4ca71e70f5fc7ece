// The common dialogs' base (TCommonDialog: Execute shows a modal form built at run time) and the
// open and save file dialogs: a folder's sub-folders and the files that match the chosen filter,
// a file name edit, the filter combo, and Open/Save and Cancel.
//
// Filter: "Description|mask[;mask]|Description|mask ..."; FilterIndex counts from 1. A chosen
// name without an extension gets "." + DefaultExt when DefaultExt is set. The save dialog with
// ofOverwritePrompt asks before it answers an existing file; ofFileMustExist and ofPathMustExist
// refuse names that do not exist. While Execute runs, GetForm answers the dialog's form; its
// controls are named "Folder", "Files", "FileName", "Filter", "OK" and "Cancel".
#pragma once

#include "platform/gui/Forms.h"
#include "platform/rtl/Strings.h"

class TCommonDialog : public TComponent {
    KELBOR_CLASS(TCommonDialog, TComponent)
public:
    explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
    // True when the user confirmed the dialog.
    virtual bool Execute() = 0;
    // The dialog's form while Execute runs, else nullptr.
    TForm* GetForm() const { return FForm; }
    void SetOnShow(TNotifyEvent value) { FOnShow = std::move(value); }
    void SetOnClose(TNotifyEvent value) { FOnClose = std::move(value); }

protected:
    // Shows a built form modally with OnShow and OnClose around it.
    TModalResult RunForm(TForm* form);
    TForm* FForm = nullptr;
    TNotifyEvent FOnShow, FOnClose;
};

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;

class TOpenDialog : public TCommonDialog {
    KELBOR_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);
    bool Execute() override;

    AnsiString GetTitle() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }
    AnsiString GetFilter() const { return FFilter; }
    void SetFilter(const AnsiString& value) { FFilter = value; }
    int32_t GetFilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int32_t value) { FFilterIndex = value; }
    AnsiString GetDefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const AnsiString& value) { FDefaultExt = value; }
    AnsiString GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    AnsiString GetInitialDir() const { return FInitialDir; }
    void SetInitialDir(const AnsiString& value) { FInitialDir = value; }
    TOpenOptions GetOptions() const { return FOptions; }
    void SetOptions(TOpenOptions value) { FOptions = value; }
    TStrings* GetFiles() const { return FFiles.get(); }

    // The (description, masks) pairs of Filter.
    std::vector<std::pair<AnsiString, AnsiString>> FilterPairs() const;
    // What the dialog answers for a typed name in a folder: the full path with the default
    // extension added when the name has none.
    AnsiString ResolveName(const AnsiString& folder, const AnsiString& typed) const;

protected:
    virtual bool IsSaveDialog() const { return false; }
    // May the typed path be answered? Asks or warns as the options say.
    virtual bool AcceptPath(const AnsiString& path);

    AnsiString FTitle;
    AnsiString FFilter;
    int32_t FFilterIndex = 1;
    AnsiString FDefaultExt;
    AnsiString FFileName;
    AnsiString FInitialDir;
    TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
    std::unique_ptr<TStringList> FFiles;
};

class TSaveDialog : public TOpenDialog {
    KELBOR_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

protected:
    bool IsSaveDialog() const override { return true; }
};
