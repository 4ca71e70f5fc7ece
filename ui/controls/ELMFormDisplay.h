// A bevel panel that shows another form of the application inside itself: the form's window
// becomes a child of the display and fills its inner area.
#pragma once

#include "ui/controls/ELMCustomBevelPanel.h"

class TCustomForm;

enum TELMFormDisplayPosition : uint8_t {
    fdpTopLeft,
    fdpTopCenter,
    fdpTopRight,
    fdpCenterLeft,
    fdpCenter,
    fdpCenterRight,
    fdpBottomLeft,
    fdpBottomCenter,
    fdpBottomRight,
    fdpClient
};

class TELMFormDisplay : public TELMCustomBevelPanel {
    KELBOR_CLASS(TELMFormDisplay, TELMCustomBevelPanel)
public:
    explicit TELMFormDisplay(TComponent* AOwner);
    ~TELMFormDisplay() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;

    // The form shown (not owned by the display, but freed when replaced or cleared).
    TCustomForm* GetForm() const { return FForm; }
    const AnsiString& GetFormName() const { return FFormName; }
    // At run time: empty frees the shown form; a screen form's name shows that form; any other
    // name changes nothing.
    void SetFormName(const AnsiString& Value);
    // Places Form in the display, freeing the one shown before. Raises for a null form.
    bool ShowForm(TCustomForm* Form);
    TELMFormDisplayPosition GetPosition() const { return FPosition; }
    // fdpClient sizes the shown form to the inner area; the others keep its size and place it.
    void SetPosition(TELMFormDisplayPosition Value);
    // The area inside the bevel, in client coordinates.
    TRect GetInnerRect();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void FreeForm();
    // Puts the shown form in the inner area by Position.
    void PlaceForm();

    TCustomForm* FForm = nullptr;
    AnsiString FFormName;
    TELMFormDisplayPosition FPosition = fdpClient;
};
