// A shown form with edits of one class and key helpers that go through the headless input queue.
#pragma once

#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBaseEdit.h"

// Gives edit tests a shown form and feeds them keystrokes as queued input. Add places an edit on
// the form and Focus hands it the keyboard; Press and Type inject keys and then pump the message
// queue, so a test can read the edit as soon as they return. The result is read back through Show
// as one string. The state behind ELMEditKeyState outlives a test, so it is set to ekInsert both
// before and after.
class ELMEditTest : public ELMTest {
protected:
    ELMEditTest() {
        ELMEditKeyState() = ekInsert;
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 400, 300);
        Form->Show();
    }
    ~ELMEditTest() override { ELMEditKeyState() = ekInsert; }
    template <class T>
    T* Add(int32_t x, int32_t y, int32_t w = 150) {
        auto* e = new T(Form);
        e->SetParent(Form);
        e->SetBounds(x, y, w, 21);
        return e;
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        Application->ProcessMessages();
    }
    void Press(uint16_t vk, bool shift = false, bool ctrl = false) {
        // Modifiers go down before the key and come up after it in reverse order, so the key
        // arrives while they are held.
        if (shift) InjectKey(VK_SHIFT, true);
        if (ctrl) InjectKey(VK_CONTROL, true);
        InjectKeyPress(vk);
        if (ctrl) InjectKey(VK_CONTROL, false);
        if (shift) InjectKey(VK_SHIFT, false);
        Application->ProcessMessages();
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) InjectKeyPress(0, static_cast<uint8_t>(*c));
        Application->ProcessMessages();
    }
    // Text with the caret shown as "|" and a selection in brackets.
    static std::string Show(TELMBaseEdit* e) {
        std::string s = e->GetText();
        if (e->GetSelLength() > 0) {
            // The closing bracket goes in first, since the opening one would shift its place.
            // Positions count from 1: for "apricot" with start 4 and length 4, "]" goes in at 7
            // and "[" at 3, which gives "apr[icot]".
            s.insert(static_cast<size_t>(e->GetSelStart() - 1 + e->GetSelLength()), "]");
            s.insert(static_cast<size_t>(e->GetSelStart() - 1), "[");
        } else {
            s.insert(static_cast<size_t>(e->GetCaretPos() - 1), "|");
        }
        return s;
    }
    TForm* Form;
};
