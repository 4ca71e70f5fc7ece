/*
 * Stacks caption panels in a column or a row, scrolls them when they do not fit, and keeps their
 * order, state and size in an ini store. The order comes from each panel's PanelIndex: ChildPanels
 * sorts by it, and layout, renumbering and saving go through that list. A change in a member
 * reaches MembersChanged, which sizes the scroll bar and then realigns; AlignControls places the
 * members by the bar's position and refills FMembers, which hit testing uses. FLaying stops the
 * layout from re-entering itself. Settings are read once loading ends and written on destruction,
 * outside the designer only.
 */
#include "ui/controls/ELMCaptionPanelGroup.h"

#include <algorithm>

#include "platform/gui/ScrollBars.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMIniCtrl.h"

void TELMCaptionPanelGroup::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMCaptionPanelGroup;
    TPropDeclarer<T> d(table);
    d.Enum("Orientation", &T::GetOrientation, &T::SetOrientation, {"toHorizontal", "toVertical"}).Default(toVertical);
    d.Integer("PanelGap", &T::GetPanelGap, &T::SetPanelGap).Default(1);
    d.Integer("Margin", &T::GetMargin, &T::SetMargin).Default(3);
    // Section and key are streamed only when they differ from these literals, so the literals must
    // match the initial values of the fields.
    d.String("IniSection", &T::GetIniSection, &T::SetIniSection).Stored([](const TObject* o) {
        return static_cast<const T*>(o)->GetIniSection() != "Common";
    });
    d.String("IniKey", &T::GetIniKey, &T::SetIniKey).Stored([](const TObject* o) {
        return static_cast<const T*>(o)->GetIniKey() != "CPANEL";
    });
    d.Object("IniLink", &T::GetIniLink, &T::SetIniLink);
    // The default 31 is all five options set: 1 + 2 + 4 + 8 + 16. Adding or reordering options
    // changes the meaning of stored sets.
    d.Set("IniSaveOptions", &T::GetIniSaveOptions, &T::SetIniSaveOptions,
          {"cpgIndex", "cpgState", "cpgVisible", "cpgDimensions", "cpgScrollPos"})
        .Default(31);
    d.Enum("IniUse", &T::GetIniUse, &T::SetIniUse, {"ioUseLink", "ioUseGlobal", "ioNone"}).Default(ioNone);
}

TELMCaptionPanelGroup::TELMCaptionPanelGroup(TComponent* AOwner) : TELMCustomPanelFill(AOwner) {
    SetText("");
    FScrollBar = new TScrollBar(this);
    FScrollBar->SetVisible(false);
    FScrollBar->SetTabStop(false);
    FScrollBar->SetSmallChange(2);
    FScrollBar->SetLargeChange(20);
    FScrollBar->SetParent(this);
    // Scrolling moves no windows itself: the realign places the members again, offset by the new
    // position, and only then is the user's event called.
    FScrollBar->SetOnChange([this](TObject*) {
        Realign();
        if (FOnScroll) FOnScroll(this);
    });
}

TELMCaptionPanelGroup::~TELMCaptionPanelGroup() {
    // Must come first, while the member panels are still children and the ini link is still set.
    if (!IsDesigning()) WriteSettings();
    FIniLink = nullptr;
    // The bar is an owned component and outlives this body, so the handler that captures this is
    // detached here.
    FScrollBar->SetOnChange(nullptr);
}

void TELMCaptionPanelGroup::SetOrientation(TELMOrientation Value) {
    if (FOrientation == Value) return;
    FOrientation = Value;
    MembersChanged();
}

void TELMCaptionPanelGroup::SetPanelGap(uint8_t Value) {
    if (FPanelGap == Value) return;
    FPanelGap = Value;
    MembersChanged();
}

void TELMCaptionPanelGroup::SetMargin(uint8_t Value) {
    if (FMargin == Value) return;
    FMargin = Value;
    MembersChanged();
}

void TELMCaptionPanelGroup::SetIniLink(TELMIniCtrl* Value) {
    if (FIniLink) FIniLink->RemoveFreeNotification(this);
    FIniLink = Value;
    // Asks to be told when the linked component is destroyed; Notification then clears the
    // pointer.
    if (FIniLink) FIniLink->FreeNotification(this);
}

void TELMCaptionPanelGroup::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomPanelFill::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FIniLink) FIniLink = nullptr;
    // Compares addresses only, so nothing is called on a component that may be half destroyed.
    auto it = std::find(FMembers.begin(), FMembers.end(), AComponent);
    if (it != FMembers.end()) {
        FMembers.erase(it);
        if (!IsDestroying()) UpdateScrollBar();
    }
}

std::vector<TELMCaptionPanel*> TELMCaptionPanelGroup::ChildPanels() const {
    std::vector<TELMCaptionPanel*> panels;
    for (int i = 0; i < GetControlCount(); ++i)
        if (auto* p = dynamic_cast<TELMCaptionPanel*>(GetControl(i)); p && !p->IsDestroying()) panels.push_back(p);
    // The sort is stable: panels sharing an index keep their control order, so renumbering
    // duplicates gives a predictable result.
    std::stable_sort(panels.begin(), panels.end(),
                     [](TELMCaptionPanel* a, TELMCaptionPanel* b) { return a->GetPanelIndex() < b->GetPanelIndex(); });
    return panels;
}

void TELMCaptionPanelGroup::MembersChanged() {
    if (IsLoading() || IsReading() || FLaying) return;
    // The bar comes first because the layout reads its visibility and position.
    UpdateScrollBar();
    Realign();
}

void TELMCaptionPanelGroup::AlignControls(TControl* AControl, TRect& Rect) {
    TELMCustomPanelFill::AlignControls(AControl, Rect);
    // FLaying covers the SetBounds calls below: a resized member reports back through
    // MembersChanged, which returns at once while the flag is set. The guard clears it on every
    // way out, exceptions included.
    if (IsLoading() || IsReading() || FLaying) return;
    FLaying = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{FLaying};
    FMembers.clear();
    for (TELMCaptionPanel* p : ChildPanels())
        if (p->GetVisible() || IsDesigning()) FMembers.push_back(p);
    const bool barShown = FScrollBar->GetVisible();
    // A scrolled group starts above or left of its client area: margin 3 and position 107 give
    // -104.
    int32_t pos = FMargin - (barShown ? FScrollBar->GetPosition() : 0);
    if (FOrientation == toVertical) {
        const int32_t width = GetClientWidth() - 2 * FMargin - (barShown ? FScrollBar->GetWidth() : 0);
        for (TELMCaptionPanel* p : FMembers) {
            p->SetBounds(FMargin, pos, width, p->GetHeight());
            // The height is read again after SetBounds, so a panel that adjusts its own size still
            // gets its neighbour placed right behind it.
            pos += p->GetHeight() + FPanelGap;
        }
    } else {
        const int32_t height = GetClientHeight() - 2 * FMargin - (barShown ? FScrollBar->GetHeight() : 0);
        for (TELMCaptionPanel* p : FMembers) {
            p->SetBounds(pos, FMargin, p->GetWidth(), height);
            pos += p->GetWidth() + FPanelGap;
        }
    }
}

void TELMCaptionPanelGroup::UpdateScrollBar() {
    if (IsLoading()) return;
    int32_t count = 0;
    FExtent = 0;
    for (TELMCaptionPanel* p : ChildPanels()) {
        if (!p->GetVisible()) continue;
        ++count;
        FExtent += FOrientation == toVertical ? p->GetHeight() : p->GetWidth();
    }
    // One gap per member plus one more: three panels 100 high with gap 1 give 300 + 4 = 304.
    FExtent += FPanelGap * (count + 1);
    const int32_t room = FOrientation == toVertical ? GetClientHeight() : GetClientWidth();
    if (count == 0 || FExtent <= room) {
        // The handler is detached so that going back to 0 causes neither a realign nor a scroll
        // event. The one put back must do the same as the one set in the constructor.
        FScrollBar->SetOnChange(nullptr);
        FScrollBar->SetPosition(0);
        FScrollBar->SetVisible(false);
        FScrollBar->SetOnChange([this](TObject*) {
            Realign();
            if (FOnScroll) FOnScroll(this);
        });
        return;
    }
    if (FOrientation == toVertical) {
        FScrollBar->SetKind(sbVertical);
        FScrollBar->SetAlign(alRight);
        FScrollBar->SetWidth(16);
    } else {
        FScrollBar->SetKind(sbHorizontal);
        FScrollBar->SetAlign(alBottom);
        FScrollBar->SetHeight(16);
    }
    // The old page is cleared before the maximum changes, so a shrinking maximum never meets a
    // larger page left from before.
    FScrollBar->SetPageSize(0);
    const int32_t max = FExtent + FPanelGap + 2;
    FScrollBar->SetMax(max);
    FScrollBar->SetPageSize(room);
    // Pulls the position back when the content shrank or the room grew. With extent 304, gap 1 and
    // room 200, max is 307 and the last position 107.
    if (max - room < FScrollBar->GetPosition()) FScrollBar->SetPosition(max - room);
    FScrollBar->SetVisible(true);
}

bool TELMCaptionPanelGroup::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    if (TELMCustomPanelFill::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // False leaves the wheel message unhandled when there is nothing to scroll; with the bar shown
    // it is consumed, even at either end.
    if (!FScrollBar->GetVisible()) return false;
    const int32_t page = FScrollBar->GetPageSize(), pos = FScrollBar->GetPosition();
    // Only the sign of the delta counts: each message moves a full page, and upward it stops at 0.
    if (WheelDelta < 0) {
        if (pos + page < FScrollBar->GetMax()) FScrollBar->SetPosition(pos + page);
    } else if (pos >= 1) {
        FScrollBar->SetPosition(std::max(pos - page, 0));
    }
    return true;
}

int32_t TELMCaptionPanelGroup::IndexAt(int32_t X, int32_t Y) {
    // Uses the members of the last layout, so hidden panels are skipped at run time, and a point
    // in a gap or margin gives -1.
    for (TELMCaptionPanel* p : FMembers)
        if (PtInRect(p->GetBoundsRect(), TPoint{X, Y})) return p->GetPanelIndex();
    return -1;
}

void TELMCaptionPanelGroup::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case ELM_CAPTIONPANELINDEX:
            // The move may leave holes or large indices; Renumber closes them, so the two belong
            // together.
            MoveMember(static_cast<int32_t>(Message.WParam), static_cast<int32_t>(Message.LParam));
            Renumber();
            return;
        case WM_SIZE:
            TELMCustomPanelFill::WndProc(Message);
            // Runs after the inherited handling, so the client size it measures is the new one.
            if (!IsLoading()) MembersChanged();
            return;
        default: TELMCustomPanelFill::WndProc(Message);
    }
}

void TELMCaptionPanelGroup::MoveMember(int32_t NewIndex, int32_t OldIndex) {
    const std::vector<TELMCaptionPanel*> panels = ChildPanels();
    // Of several members with the old index, the one asking to move is meant.
    TELMCaptionPanel* moved = nullptr;
    for (TELMCaptionPanel* p : panels)
        if (p->GetPanelIndex() == OldIndex && (!moved || p->GetMovingIndex())) moved = p;
    if (!moved) return;
    // Moving down, or staying: the others from NewIndex up make room. With A0 B1 C2 D3, moving D
    // to 1 gives A0 D1 B2 C3.
    if (NewIndex <= OldIndex) {
        for (TELMCaptionPanel* p : panels)
            if (p != moved && p->GetPanelIndex() >= NewIndex) p->StorePanelIndex(p->GetPanelIndex() + 1);
        moved->StorePanelIndex(NewIndex);
    } else {
        int32_t highest = 0;
        for (TELMCaptionPanel* p : panels) highest = std::max(highest, p->GetPanelIndex());
        const int32_t t = std::min(NewIndex, highest);
        for (TELMCaptionPanel* p : panels)
            if (p != moved && p->GetPanelIndex() > NewIndex) p->StorePanelIndex(p->GetPanelIndex() + 1);
        // Moving up, the panel lands just behind the one at NewIndex. With A0 B1 C2 D3, moving B
        // to 2 shifts D to 4 and stores B as 3, giving A0 C2 B3 D4. At or past the highest index,
        // adding 10 puts it last.
        moved->StorePanelIndex(NewIndex < highest ? t + 1 : t + 10);
    }
}

void TELMCaptionPanelGroup::Renumber() {
    int32_t i = 0;
    // ChildPanels returns a sorted copy, so changing indices does not disturb the loop. Hidden
    // panels are numbered too.
    for (TELMCaptionPanel* p : ChildPanels()) {
        p->BeginUpdate();
        p->StorePanelIndex(i++);
        p->EndUpdate(false);
    }
}

TELMIniCtrl* TELMCaptionPanelGroup::Store() const {
    // May be null, as it is for ioNone; callers must check.
    if (FIniUse == ioUseLink) return FIniLink;
    if (FIniUse == ioUseGlobal) return ELMApplication ? ELMApplication->GetIniCtrl() : nullptr;
    return nullptr;
}

void TELMCaptionPanelGroup::WriteSettings() {
    TELMIniCtrl* ini = Store();
    if (ini) {
        const AnsiString& s = FIniSection;
        ini->EraseSection(s);
        const std::vector<TELMCaptionPanel*> panels = ChildPanels();
        ini->WriteInteger(s, FIniKey + "PanelCount", int32_t(panels.size()));
        if (FIniSaveOptions.Contains(cpgScrollPos))
            ini->WriteInteger(s, FIniKey + "ScrollPos", FScrollBar->GetPosition());
        for (size_t n = 0; n < panels.size(); ++n) {
            TELMCaptionPanel* p = panels[n];
            const AnsiString i = std::to_string(n);
            // Keys are IniKey, a letter and the list position, such as CPANELN0. The name lets
            // reading find the panel whatever its position then.
            ini->WriteString(s, FIniKey + "N" + i, p->GetName());
            if (FIniSaveOptions.Contains(cpgIndex)) ini->WriteInteger(s, FIniKey + "I" + i, p->GetPanelIndex());
            if (FIniSaveOptions.Contains(cpgState)) ini->WriteBool(s, FIniKey + "S" + i, p->GetExpanded());
            if (FIniSaveOptions.Contains(cpgVisible)) ini->WriteBool(s, FIniKey + "V" + i, p->GetVisible());
            if (FIniSaveOptions.Contains(cpgDimensions)) {
                // A collapsed panel is only as large as its bar, so the size it will expand to is
                // saved instead.
                const int32_t size = !p->GetExpanded()              ? p->GetExpandedValue()
                                     : FOrientation == toHorizontal ? p->GetWidth()
                                                                    : p->GetHeight();
                ini->WriteInteger(s, FIniKey + "D" + i, size);
            }
        }
    }
    // Called even without a store, so handlers must accept a null ini and can save elsewhere.
    if (FOnIniWriteData) FOnIniWriteData(this, ini, FIniSection);
}

void TELMCaptionPanelGroup::ReadSettings() {
    TELMIniCtrl* ini = Store();
    if (ini) {
        const AnsiString& s = FIniSection;
        const int32_t count = ini->ReadInteger(s, FIniKey + "PanelCount", 0);
        const std::vector<TELMCaptionPanel*> panels = ChildPanels();
        // The cap bounds the loop if the stored count is damaged.
        for (int32_t n = 0; n < count && n < 10000; ++n) {
            const AnsiString i = std::to_string(n);
            const AnsiString name = ini->ReadString(s, FIniKey + "N" + i, "");
            // Names match regardless of case; entries for unnamed or vanished panels are skipped.
            auto it = std::find_if(panels.begin(), panels.end(), [&](TELMCaptionPanel* p) {
                return !name.empty() && CompareText(p->GetName(), name) == 0;
            });
            if (it == panels.end()) continue;
            TELMCaptionPanel* p = *it;
            if (FIniSaveOptions.Contains(cpgIndex))
                p->StorePanelIndex(ini->ReadInteger(s, FIniKey + "I" + i, p->GetPanelIndex()));
            if (FIniSaveOptions.Contains(cpgState))
                p->SetExpanded(ini->ReadBool(s, FIniKey + "S" + i, p->GetExpanded()));
            if (FIniSaveOptions.Contains(cpgVisible))
                p->SetVisible(ini->ReadBool(s, FIniKey + "V" + i, p->GetVisible()));
            if (FIniSaveOptions.Contains(cpgDimensions)) {
                const int32_t size = ini->ReadInteger(s, FIniKey + "D" + i, -1);
                // Relies on the state being restored above: a size set on a collapsed panel would
                // stretch its bar. A missing key reads as -1 and changes nothing.
                if (size > 0 && p->GetExpanded()) {
                    if (FOrientation == toHorizontal)
                        p->SetWidth(size);
                    else
                        p->SetHeight(size);
                }
            }
        }
        if (FIniSaveOptions.Contains(cpgScrollPos))
            FScrollBar->SetPosition(ini->ReadInteger(s, FIniKey + "ScrollPos", FScrollBar->GetPosition()));
    }
    if (FOnIniReadData) FOnIniReadData(this, ini, FIniSection);
}

void TELMCaptionPanelGroup::Loaded() {
    TELMCustomPanelFill::Loaded();
    if (!IsDesigning()) {
        BeginUpdate();
        ReadSettings();
        // Stored indices can clash with those of panels the store does not know, so they are made
        // consecutive again.
        Renumber();
        EndUpdate(false);
    }
    // Earlier calls returned early during loading, so the loaded members get their layout here.
    MembersChanged();
}
