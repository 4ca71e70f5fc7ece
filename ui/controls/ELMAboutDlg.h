// TELMAboutDlg: the about box. In the standard style it shows the system's about box; in the
// library's own style it builds a form with an image, the application's name, version,
// description and copyright lines, jump and e-mail texts, two lines of system information and
// an OK button, and shows it through the base dialog routine. The texts are resolved at every
// Execute, from the settings or (UseResInfo) from the program's version block.
#pragma once

#include <memory>

#include "ui/controls/ELMBaseDialog.h"

class TIcon;

enum TELMAboutIconStyle : uint8_t { isNone, isStandard, isExtended };
enum TELMAboutStyle : uint8_t { bsStandard, bsELM };
enum TELMAboutVersionStyle : uint8_t { vsProg, vsFileShort, vsFileFull, vsFileBuild };

class TELMAboutDlg : public TELMBaseDialog {
    KELBOR_CLASS(TELMAboutDlg, TELMBaseDialog)
public:
    explicit TELMAboutDlg(TComponent* AOwner);
    ~TELMAboutDlg() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // Builds and shows the box; true when it was shown (standard style: when the system call
    // succeeded). Relative (may be null) is the control the box is placed in.
    bool Execute(TControl* Relative = nullptr);

    // While the box is shown, also recaptions the form.
    void SetCaptionTitle(const AnsiString& Value) override;

    const AnsiString& GetAppname() const { return FAppname; }
    void SetAppname(const AnsiString& Value) { FAppname = Value; }
    const AnsiString& GetCopyright() const { return FCopyright; }
    void SetCopyright(const AnsiString& Value) { FCopyright = Value; }
    const AnsiString& GetJump() const { return FJump; }
    void SetJump(const AnsiString& Value) { FJump = Value; }
    const AnsiString& GetEMail() const { return FEMail; }
    void SetEMail(const AnsiString& Value) { FEMail = Value; }
    const AnsiString& GetDescription() const { return FDescription; }
    void SetDescription(const AnsiString& Value) { FDescription = Value; }
    bool GetUseDefault() const { return FUseDefault; }
    void SetUseDefault(bool Value) { FUseDefault = Value; }
    TIcon* GetIcon() const { return FIcon.get(); }
    void SetIcon(TIcon* Value);
    TELMAboutIconStyle GetIconStyle() const { return FIconStyle; }
    void SetIconStyle(TELMAboutIconStyle Value) { FIconStyle = Value; }
    int32_t GetAppNameSize() const { return FAppNameSize; }
    void SetAppNameSize(int32_t Value) { FAppNameSize = Value; }
    TELMAboutStyle GetStyle() const { return FStyle; }
    void SetStyle(TELMAboutStyle Value) { FStyle = Value; }
    const AnsiString& GetVersion() const { return FVersion; }
    void SetVersion(const AnsiString& Value) { FVersion = Value; }
    bool GetUseResInfo() const { return FUseResInfo; }
    void SetUseResInfo(bool Value) { FUseResInfo = Value; }
    TELMAboutVersionStyle GetUseResVersionInfoStyle() const { return FVersionStyle; }
    void SetUseResVersionInfoStyle(TELMAboutVersionStyle Value) { FVersionStyle = Value; }

    // The texts as the next Execute shows them.
    AnsiString NameText() const;
    AnsiString CopyrightText() const;
    AnsiString VersionText() const;
    AnsiString DescriptionText() const;
    // "Info " + the application title + "...".
    static AnsiString DefaultCaption();

private:
    bool ExecuteStandard(TControl* Relative);
    bool ExecuteOwnStyle(TControl* Relative);

    AnsiString FAppname, FCopyright, FJump, FEMail, FDescription;
    bool FUseDefault = false;
    std::unique_ptr<TIcon> FIcon;
    TELMAboutIconStyle FIconStyle = isExtended;
    int32_t FAppNameSize = 22;
    TELMAboutStyle FStyle = bsELM;
    AnsiString FVersion;
    bool FUseResInfo = false;
    TELMAboutVersionStyle FVersionStyle = vsProg;
};
