/*
 * Keeps a report's pages and references and moves the report in and out of a project stream. Pages
 * are held in several ways: as owned children, in the in-use list, which may also name global
 * pages of the project, and through FirstPage and the page list. Free notifications and Changing
 * keep those pointers in step when components go away or are replaced. Loading has two stages:
 * LoadFromStream creates the owned pages and stores the in-use names, and ResolvePageNames later
 * turns the names into pointers.
 */
#include "report/model/VrReport.h"

#include <algorithm>

#include "platform/os/Collation.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrFiler.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"

namespace {
// A checked cast that takes null and gives null for anything that is not a page, so callers need
// only one test.
TVeroPage* AsPage(TObject* o) {
    return o != nullptr && o->InheritsFrom(TVeroPage::StaticClass()) ? static_cast<TVeroPage*>(o) : nullptr;
}
}  // namespace

TVeroReport::TVeroReport(TComponent* AOwner) : TVeroProjectItem(AOwner) { SetOwnReport(this); }

// The children must go while the report's own members still exist. By the time the base destructor
// runs, the page lists are destroyed and virtual calls such as Notification no longer reach this
// class.
TVeroReport::~TVeroReport() { DestroyChildren(); }

void TVeroReport::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroReport> d(table);
    // The defaults below equal the initial values of the fields in the class, and the enum names
    // stand in the order of the enum values. Keep both in step when changing either.
    d.Bool("AlwaysGenerate", &TVeroReport::GetAlwaysGenerate, &TVeroReport::SetAlwaysGenerate).Default(false);
    d.String("Category", &TVeroReport::GetCategory, &TVeroReport::SetCategory);
    d.Integer("Copies", &TVeroReport::GetCopies, &TVeroReport::SetCopies).Default(0);
    d.Object("FirstPage", &TVeroReport::GetFirstPage, &TVeroReport::SetFirstPage);
    d.Object("PageList", &TVeroReport::GetPageList, &TVeroReport::SetPageList);
    d.Enum("Collate", &TVeroReport::GetCollate, &TVeroReport::SetCollate, {"pcFalse", "pcTrue", "pcDefault"})
        .Default(pcDefault);
    d.Enum("Duplex", &TVeroReport::GetDuplex, &TVeroReport::SetDuplex,
           {"pdSimplex", "pdHorizontal", "pdVertical", "pdDefault"})
        .Default(pdDefault);
    d.Integer("MaxPages", &TVeroReport::GetMaxPages, &TVeroReport::SetMaxPages).Default(0);
    d.Object("Parameters", &TVeroReport::GetParameters, &TVeroReport::SetParameters);
    d.Object("PIVars", &TVeroReport::GetPIVars, &TVeroReport::SetPIVars);
    d.String("Printer", &TVeroReport::GetPrinter, &TVeroReport::SetPrinter);
    d.Enum("Resolution", &TVeroReport::GetResolution, &TVeroReport::SetResolution,
           {"prDraft", "prLow", "prMedium", "prHigh", "prDefault"})
        .Default(prDefault);
    d.Object("SecurityControl", &TVeroReport::GetSecurityControl, &TVeroReport::SetSecurityControl);
}

// ---- references ----

void TVeroReport::SetFirstPage(TVeroPage* value) {
    if (value == FFirstPage) return;
    if (FFirstPage != nullptr) FFirstPage->RemoveFreeNotification(this);
    FFirstPage = value;
    if (FFirstPage != nullptr) FFirstPage->FreeNotification(this);
}

void TVeroReport::SetSecurityControl(TVeroComponent* value) {
    if (value == FSecurityControl) return;
    if (FSecurityControl != nullptr) FSecurityControl->RemoveFreeNotification(this);
    FSecurityControl = value;
    if (FSecurityControl != nullptr) FSecurityControl->FreeNotification(this);
}

void TVeroReport::SetPageList(TVeroComponentList* value) {
    if (value == FPageList.get()) return;
    if (value == nullptr || value->GetCount() == 0) {
        FPageList.reset();
        return;
    }
    // The copy holds the same component pointers, not copies of the components, so the report asks
    // each entry to announce its destruction. The old list is replaced only once the new one is
    // complete.
    auto list = std::make_unique<TVeroComponentList>();
    for (int i = 0; i < value->GetCount(); ++i) {
        list->Add(value->Get(i));
        if (auto* c = static_cast<TComponent*>(value->Get(i))) c->FreeNotification(this);
    }
    FPageList = std::move(list);
}

TVeroPage* TVeroReport::PageListEntry(int index) const {
    // PrintPages counts upwards until it gets null from here, so an index past the end is an
    // expected call and not an error.
    if (!FPageList || index < 0 || index >= FPageList->GetCount()) return nullptr;
    return AsPage(static_cast<TObject*>(FPageList->Get(index)));
}

void TVeroReport::Notification(TComponent* component, TOperation operation) {
    TVeroProjectItem::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FFirstPage) FFirstPage = nullptr;
    if (component == FSecurityControl) FSecurityControl = nullptr;
    if (FPageList) {
        // Walking backwards keeps the remaining indexes right after a Delete, and the same
        // component may be listed more than once.
        for (int i = FPageList->GetCount() - 1; i >= 0; --i) {
            if (FPageList->Get(i) == component) FPageList->Delete(i);
        }
    }
    // Drops each occurrence of the component; AddPage does not check for duplicates.
    FPagesInUse.erase(std::remove(FPagesInUse.begin(), FPagesInUse.end(), component), FPagesInUse.end());
}

void TVeroReport::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroProjectItem::Changing(oldComponent, newComponent);
    if (oldComponent == nullptr) return;
    // A replacement that is not a page turns into null here, which clears FirstPage.
    if (oldComponent == FFirstPage) SetFirstPage(AsPage(newComponent));
    if (oldComponent == FSecurityControl) SetSecurityControl(newComponent);
    if (FPageList) {
        for (int i = FPageList->GetCount() - 1; i >= 0; --i) {
            if (FPageList->Get(i) != oldComponent) continue;
            if (newComponent != nullptr) {
                // The replacement takes the same position, because the order of the list is the
                // order of printing.
                FPageList->Put(i, newComponent);
                newComponent->FreeNotification(this);
            } else {
                FPageList->Delete(i);
            }
        }
    }
}

// ---- pages ----

void TVeroReport::AddPage(TVeroPage* page) {
    if (page == nullptr) return;
    // A page already active or already listed is not filtered out here. The project is marked as
    // modified only in the designer, so adding pages at run time does not count as an edit.
    FPagesInUse.push_back(page);
    page->FreeNotification(this);
    page->Activate();
    if (IsDesigning() && GetProject() != nullptr) GetProject()->SetModified(true);
}

void TVeroReport::RemovePage(TVeroPage* page) {
    // Only a listed page is deactivated, and only its first entry is removed. The page object
    // itself stays alive.
    auto it = std::find(FPagesInUse.begin(), FPagesInUse.end(), page);
    if (it == FPagesInUse.end()) return;
    page->Deactivate();
    FPagesInUse.erase(it);
    if (IsDesigning() && GetProject() != nullptr) GetProject()->SetModified(true);
}

TVeroPage* TVeroReport::NewPage() {
    auto* page = new TVeroPage(this);
    // Takes the lowest free number: with "Page1" and "Page3" present, the new page becomes
    // "Page2".
    for (int n = 1;; ++n) {
        const AnsiString name = "Page" + IntToStr(n);
        if (FindComponent(name) == nullptr) {
            page->SetName(name);
            break;
        }
    }
    page->SetParent(this);
    AddPage(page);
    return page;
}

void TVeroReport::InitNew() {
    TVeroPage* page = NewPage();
    SetFirstPage(page);
}

void TVeroReport::Activate() {
    if (GetActive()) return;
    TVeroProjectItem::Activate();
    // Owned pages come first, then the global pages in use, which are not children of the report.
    // Forward references are resolved last, when those pages have been activated.
    for (int i = 0; i < ChildCount(); ++i) {
        if (TVeroPage* page = AsPage(Child(i))) page->Activate();
    }
    for (TVeroPage* page : FPagesInUse) {
        if (page->IsGlobalPage()) page->Activate();
    }
    if (GetProject() != nullptr) GetProject()->ResolveForwardRefs();
}

void TVeroReport::Deactivate() {
    if (!GetActive()) return;
    TVeroProjectItem::Deactivate();
    for (TVeroPage* page : FPagesInUse) page->Deactivate();
}

// ---- stream ----

void TVeroReport::SaveToStream(TStreamHelper& stream) {
    stream.WriteCompactString(FReportText);
    // Only pages owned by the report are written in full; a global page in use appears by name
    // alone. The order of this vector ties the names to the page records at the end.
    std::vector<TVeroPage*> owned;
    for (int i = 0; i < ChildCount(); ++i) {
        if (TVeroPage* page = AsPage(Child(i)); page != nullptr && page->GetOwner() == this) owned.push_back(page);
    }
    stream.WriteCompactInt(static_cast<uint32_t>(owned.size()));
    for (TVeroPage* page : owned) {
        stream.WriteByte(0);
        stream.WriteCompactString(page->GetName());
    }
    stream.WriteCompactInt(static_cast<uint32_t>(FPagesInUse.size()));
    for (TVeroPage* page : FPagesInUse) stream.WriteCompactString(page->GetName());
    {
        TVeroWriter writer(stream);
        writer.SetRootOwner(this);
        writer.WriteProperties(this);
    }
    for (TVeroPage* page : owned) {
        stream.BeginCompressedSection();
        page->SaveToStream(stream);
        stream.EndCompressedSection();
    }
}

void TVeroReport::LoadFromStream(TStreamHelper& stream) {
    TVeroProjectManager* project = GetProject();
    // A stream of version 30003 has no text field and starts with the page count. Without a
    // project there is no version to ask, and the field is expected.
    if (project == nullptr || project->GetFileVersion() >= 30004) FReportText = stream.ReadCompactString();
    const uint32_t pageCount = stream.ReadCompactInt();
    // Every page takes at least two bytes: a count beyond what is left is damage.
    if (pageCount > static_cast<uint64_t>(stream.Remaining()) / 2) RaiseVeroError("Invalid report record");
    // Pages are created and named before the property block is read, so that a property such as
    // FirstPage can refer to them.
    std::vector<TVeroPage*> pages;
    for (uint32_t i = 0; i < pageCount; ++i) {
        if (stream.ReadByte() != 0) throw EClassNotFound("TVeroProjectItem class not found");
        const AnsiString name = stream.ReadCompactString();
        auto* page = new TVeroPage(this);
        // A name that SetName rejects must not leave a half-made page behind in the report.
        try {
            if (!name.empty()) page->SetName(name);
        } catch (...) {
            delete page;
            throw;
        }
        page->SetParent(this);
        pages.push_back(page);
    }
    const uint32_t inUse = stream.ReadCompactInt();
    // Each name takes at least one byte, so with 5 bytes left a count of 6 cannot be right.
    if (inUse > static_cast<uint64_t>(stream.Remaining())) RaiseVeroError("Invalid report record");
    // The names are only stored for now, since a global page is not part of this record.
    // ResolvePageNames looks them up.
    FStoredPageNames.clear();
    for (uint32_t i = 0; i < inUse; ++i) FStoredPageNames.push_back(stream.ReadCompactString());
    {
        TVeroReader reader(stream);
        reader.SetSecondProject(project != nullptr ? project->GetMasterProject() : nullptr);
        reader.SetRootOwner(this);
        if (stream.ReadByte() != 8) RaiseVeroError("Invalid property block");
        reader.ReadProperties(this);
    }
    for (TVeroPage* page : pages) {
        stream.BeginReadSection();
        page->LoadFromStream(stream);
        stream.EndReadSection();
    }
}

void TVeroReport::ResolvePageNames() {
    // The stored names are used up here, so a second call works from the child pages alone.
    std::vector<AnsiString> names = FStoredPageNames;
    FStoredPageNames.clear();
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroPage* page = AsPage(Child(i));
        if (page == nullptr) continue;
        // Owned pages missing from the stored names are appended after them. The comparison
        // ignores case, so "page1" and "Page1" count as the same page.
        const bool listed = std::any_of(names.begin(), names.end(),
                                        [&](const AnsiString& n) { return AnsiCompareText(n, page->GetName()) == 0; });
        if (!listed) names.push_back(page->GetName());
    }
    TVeroProjectManager* project = GetProject();
    for (const AnsiString& name : names) {
        // The report is searched before the project, so an owned page wins over a global page of
        // the same name.
        TObject* found = project != nullptr ? static_cast<TObject*>(project->FindVeroComponent(name, this))
                                            : static_cast<TObject*>(FindComponent(name));
        // A page in use that the report does not own is one of the project's global pages.
        if (found == nullptr && project != nullptr) found = project->FindVeroComponent(name, project);
        TVeroPage* page = AsPage(found);
        // A name that leads to no page is dropped, and a page already in use is not listed twice.
        if (page != nullptr && std::find(FPagesInUse.begin(), FPagesInUse.end(), page) == FPagesInUse.end()) {
            FPagesInUse.push_back(page);
            page->FreeNotification(this);
        }
    }
}

void RegisterVeroReportClasses() {
    // The static's initialiser runs on the first call only, which keeps repeated registration from
    // reaching the registry.
    static const bool done = [] {
        RegisterVeroClasses("VrProj", {TVeroReport::StaticClass()});
        return true;
    }();
    (void)done;
}
