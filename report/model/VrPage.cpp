/*
 * Holds a report page's paper, size, orientation and goto target, and prints the page's children.
 * The setters keep paper and size in step: a listed paper brings its size, and a width or height
 * set by hand makes the paper custom unless a stream is loading. A setter that changes a size
 * tells the controls on the page through ResizeChildren. Printing restores the designed layout,
 * may pull controls inside the printable area, and then prints the children in order between
 * BeforePrint and AfterPrint.
 */
#include "report/model/VrPage.h"

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "report/model/VrFiler.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"

namespace {
// Width and height are in inches, before any turn to landscape: A4 is 210 / 25.4 = 8.2677 wide. A
// zero means the paper has no size of its own. Entries are not sorted by id, so index 4 is the A4
// sheet with id 9.
const TVeroPaperEntry kPapers[] = {
    {"Default", -1, 0, 0},
    {"Custom", 256, 0, 0},
    {"Letter, 8 1/2- by 11-inches", 1, 8.5, 11.0},
    {"Legal, 8 1/2- by 14-inches", 5, 8.5, 14.0},
    {"A4 Sheet, 210- by 297-millimeters", 9, 8.26771653543307, 11.692913385826772},
    {"C Sheet, 17- by 22-inches", 24, 17.0, 22.0},
    {"D Sheet, 22- by 34-inches", 25, 22.0, 34.0},
    {"E Sheet, 34- by 44-inches", 26, 34.0, 44.0},
    {"Letter Small, 8 1/2- by 11-inches", 2, 8.5, 11.0},
    {"Tabloid, 11- by 17-inches", 3, 11.0, 17.0},
    {"Ledger, 17- by 11-inches", 4, 17.0, 11.0},
    {"Statement, 5 1/2- by 8 1/2-inches", 6, 5.5, 8.5},
    {"Executive, 7 1/4- by 10 1/2-inches", 7, 7.25, 10.5},
    {"A3 sheet, 297- by 420-millimeters", 8, 11.692913385826772, 16.53543307086614},
    {"A4 small sheet, 210- by 297-millimeters", 10, 8.26771653543307, 11.692913385826772},
    {"A5 sheet, 148- by 210-millimeters", 11, 5.826771653543307, 8.26771653543307},
    {"B4 sheet, 250- by 354-millimeters", 12, 9.84251968503937, 13.937007874015748},
    {"B5 sheet, 182- by 257-millimeter paper", 13, 7.165354330708661, 10.118110236220472},
    {"Folio, 8 1/2- by 13-inch paper", 14, 8.5, 13.0},
    {"Quarto, 215- by 275-millimeter paper", 15, 8.464566929133857, 10.826771653543307},
    {"10- by 14-inch sheet", 16, 10.0, 14.0},
    {"11- by 17-inch sheet", 17, 11.0, 17.0},
    {"Note, 8 1/2- by 11-inches", 18, 8.5, 11.0},
    {"#9 Envelope, 3 7/8- by 8 7/8-inches", 19, 3.875, 8.875},
    {"#10 Envelope, 4 1/8- by 9 1/2-inches", 20, 4.125, 9.5},
    {"#11 Envelope, 4 1/2- by 10 3/8-inches", 21, 4.5, 10.375},
    {"#12 Envelope, 4 3/4- by 11-inches", 22, 4.75, 11.0},
    {"#14 Envelope, 5- by 11 1/2-inches", 23, 5.0, 11.5},
    {"DL Envelope, 110- by 220-millimeters", 27, 4.330708661417323, 8.661417322834646},
    {"C5 Envelope, 162- by 229-millimeters", 28, 6.377952755905512, 9.015748031496063},
    {"C3 Envelope,  324- by 458-millimeters", 29, 12.755905511811024, 18.031496062992126},
    {"C4 Envelope,  229- by 324-millimeters", 30, 9.015748031496063, 12.755905511811024},
    {"C6 Envelope,  114- by 162-millimeters", 31, 4.488188976377953, 6.377952755905512},
    {"C65 Envelope, 114- by 229-millimeters", 32, 4.488188976377953, 9.015748031496063},
    {"B4 Envelope,  250- by 353-millimeters", 33, 9.84251968503937, 13.89763779527559},
    {"B5 Envelope,  176- by 250-millimeters", 34, 6.929133858267717, 9.84251968503937},
    {"B6 Envelope,  176- by 125-millimeters", 35, 6.929133858267717, 4.921259842519685},
    {"Italy Envelope, 110- by 230-millimeters", 36, 4.330708661417323, 9.05511811023622},
    {"Monarch Envelope, 3 7/8- by 7 1/2-inches", 37, 3.875, 7.5},
    {"6 3/4 Envelope, 3 5/8- by 6 1/2-inches", 38, 3.626, 6.5},
    {"US Std Fanfold, 14 7/8- by 11-inches", 39, 14.875, 12.0},
    {"German Std Fanfold, 8 1/2- by 12-inches", 40, 8.5, 12.0},
    {"German Legal Fanfold, 8 1/2- by 13-inches", 41, 8.5, 13.0},
};

// A listed paper brings its size back through SetPaperSize on loading, so only the custom and
// default papers need their sizes stored.
bool SizeStored(const TObject* o) {
    const TVeroPaperSize size = static_cast<const TVeroPage*>(o)->GetPaperSize();
    return size == kPaperCustom || size == kPaperDefault;
}
}  // namespace

int VeroPaperCount() { return static_cast<int>(sizeof kPapers / sizeof kPapers[0]); }

const TVeroPaperEntry& VeroPaper(int index) { return kPapers[index]; }

const TVeroPaperEntry* FindVeroPaper(int32_t id) {
    for (const TVeroPaperEntry& e : kPapers) {
        if (e.Id == id) return &e;
    }
    return nullptr;
}

TVeroPage::TVeroPage(TComponent* AOwner) : TVeroProjectItem(AOwner) {
    SetOwnPage(this);
    FGlobal = AOwner != nullptr && AOwner->InheritsFrom(TVeroProjectManager::StaticClass());
    FGridSpacing = 0.1 / UnitsFactor();
    SetVisible(true);
}

// The children go while this object is still a TVeroPage, so virtual calls they make back reach
// this class's overrides; from a base destructor they would not.
TVeroPage::~TVeroPage() { DestroyChildren(); }

void TVeroPage::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroPage> d(table);
    d.Integer("Bin", &TVeroPage::GetBin, &TVeroPage::SetBin).Default(-1);
    d.String("BinCustom", &TVeroPage::GetBinCustom, &TVeroPage::SetBinCustom);
    d.Enum("GotoMode", &TVeroPage::GetGotoMode, &TVeroPage::SetGotoMode, {"gmGotoDone", "gmGotoNotDone", "gmCallEach"})
        .Default(gmGotoDone);
    d.Object("GotoPage", &TVeroPage::GetGotoPage, &TVeroPage::SetGotoPage);
    d.Integer("GridLines", &TVeroPage::GetGridLines, &TVeroPage::SetGridLines).Default(5);
    d.Float("GridSpacing", &TVeroPage::GetGridSpacing, &TVeroPage::SetGridSpacing);
    // Orientation is declared ahead of the sizes: setting it to landscape swaps width and height,
    // which would turn round sizes already set.
    d.Enum("Orientation", &TVeroPage::GetOrientation, &TVeroPage::SetOrientation,
           {"poPortrait", "poLandScape", "poDefault"})
        .Default(poDefault);
    d.Float("PageHeight", &TVeroPage::GetPageHeight, &TVeroPage::SetPageHeight)
        .Stored(TPropInfo::TStoredFn(&SizeStored));
    d.Float("PageWidth", &TVeroPage::GetPageWidth, &TVeroPage::SetPageWidth).Stored(TPropInfo::TStoredFn(&SizeStored));
    d.Integer("PaperSize", &TVeroPage::GetPaperSize, &TVeroPage::SetPaperSize).Default(-1);
    d.Object("Parameters", &TVeroPage::GetParameters, &TVeroPage::SetParameters);
    d.Object("PIVars", &TVeroPage::GetPIVars, &TVeroPage::SetPIVars);
    d.Bool("WasteFit", &TVeroPage::GetWasteFit, &TVeroPage::SetWasteFit).Default(false);
}

void TVeroPage::LoadFromStream(TStreamHelper& stream) {
    TVeroReader reader(stream);
    reader.SetSecondProject(GetProject());
    reader.SetNotifyDesigner(FGlobal);
    reader.ReadIntoComponent(this);
}

void TVeroPage::ResizeChildren(bool widthChanged, bool heightChanged, double newHeight, double oldHeight,
                               double newWidth, double oldWidth) {
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* c = Child(i);
        if (c->InheritsFrom(TVeroControl::StaticClass()))
            static_cast<TVeroControl*>(c)->ParentResized(widthChanged, heightChanged, newHeight, oldHeight, newWidth,
                                                         oldWidth);
    }
}

void TVeroPage::SetPaperSize(TVeroPaperSize value) {
    if (value == FPaperSize) return;
    const double oldWidth = FPageWidth, oldHeight = FPageHeight;
    // Under landscape the table's width goes to the page height: Legal, 8.5 by 14, gives a height
    // of 8.5 and a width of 14. Entries without a size, and ids not in the table, keep the present
    // size. The fields are written directly because SetPageWidth and SetPageHeight would make the
    // paper custom and resize the children twice.
    if (const TVeroPaperEntry* e = FindVeroPaper(value)) {
        const bool landscape = FOrientation == poLandScape;
        if (e->Width > 0) (landscape ? FPageHeight : FPageWidth) = e->Width;
        if (e->Height > 0) (landscape ? FPageWidth : FPageHeight) = e->Height;
    }
    FPaperSize = value;
    ResizeChildren(FloatNotEqual(FPageWidth, oldWidth), FloatNotEqual(FPageHeight, oldHeight), FPageHeight, oldHeight,
                   FPageWidth, oldWidth);
}

void TVeroPage::SetPageWidth(TVeroUnits value) {
    // Zero and negative widths are ignored. Outside loading, even an unchanged width makes the
    // paper custom.
    if (!FloatGreater(value, 0.0)) return;
    const double old = FPageWidth;
    FPageWidth = value;
    // Sizes read back from a stream keep the paper stored beside them (a default paper stores its sizes too).
    if (!IsStreamLoading()) FPaperSize = kPaperCustom;
    ResizeChildren(FloatNotEqual(value, old), false, FPageHeight, FPageHeight, value, old);
}

void TVeroPage::SetPageHeight(TVeroUnits value) {
    if (!FloatGreater(value, 0.0)) return;
    const double old = FPageHeight;
    FPageHeight = value;
    if (!IsStreamLoading()) FPaperSize = kPaperCustom;
    // The width is passed as both old and new with its flag false, so controls see a change in
    // height alone.
    ResizeChildren(false, FloatNotEqual(value, old), value, old, FPageWidth, FPageWidth);
}

void TVeroPage::SetOrientation(TOrientation value) {
    if (value == FOrientation) return;
    // Only a move into or out of landscape swaps the sizes: 8.5 by 11 becomes 11 by 8.5, while a
    // change between portrait and default leaves them alone.
    if (value == poLandScape || FOrientation == poLandScape) {
        const double oldWidth = FPageWidth, oldHeight = FPageHeight;
        std::swap(FPageWidth, FPageHeight);
        ResizeChildren(FloatNotEqual(FPageWidth, oldWidth), FloatNotEqual(FPageHeight, oldHeight), FPageHeight,
                       oldHeight, FPageWidth, oldWidth);
    }
    FOrientation = value;
}

void TVeroPage::SetPageSize(double height, double width) {
    if (!FloatNotEqual(height, FPageHeight) && !FloatNotEqual(width, FPageWidth)) return;
    // The resize stands between RestoreDesigned and SaveDesigned, so it starts from the restored
    // layout and its result is what gets saved. Both fields are set first, so the children are
    // told once.
    RestoreDesigned();
    const double oldWidth = FPageWidth, oldHeight = FPageHeight;
    FPageHeight = height;
    FPageWidth = width;
    FPaperSize = kPaperCustom;
    ResizeChildren(FloatNotEqual(width, oldWidth), FloatNotEqual(height, oldHeight), height, oldHeight, width,
                   oldWidth);
    SaveDesigned();
}

void TVeroPage::SetGotoPage(TVeroPage* value) {
    if (value == FGotoPage) return;
    // The target is not owned. This page asks it for notice of its removal, so the request to the
    // old target is withdrawn before the pointer moves on.
    if (FGotoPage != nullptr) FGotoPage->RemoveFreeNotification(this);
    FGotoPage = value;
    if (FGotoPage != nullptr) FGotoPage->FreeNotification(this);
}

void TVeroPage::Notification(TComponent* component, TOperation operation) {
    TVeroProjectItem::Notification(component, operation);
    // The field is cleared directly, since SetGotoPage would call RemoveFreeNotification on the
    // page that is going away.
    if (operation == opRemove && component == FGotoPage) FGotoPage = nullptr;
}

void TVeroPage::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroProjectItem::Changing(oldComponent, newComponent);
    if (oldComponent != nullptr && oldComponent == FGotoPage) {
        // The link follows a replacement that is itself a page; anything else clears it.
        SetGotoPage(newComponent != nullptr && newComponent->InheritsFrom(TVeroPage::StaticClass())
                        ? static_cast<TVeroPage*>(newComponent)
                        : nullptr);
    }
}

void TVeroPage::AssignTo(TPersistent* dest) {
    if (dest != nullptr && dest->InheritsFrom(TVeroPage::StaticClass())) {
        auto* page = static_cast<TVeroPage*>(dest);
        const AnsiString name = GetName();
        // The name moves rather than being copied: this page gives it up first, because two
        // components of one owner cannot share a name. Sizes go straight into the fields, so the
        // target's paper is not made custom and its children are not resized.
        SetName("");
        page->SetName(name);
        page->SetTag(GetTag());
        page->FPageWidth = FPageWidth;
        page->FPageHeight = FPageHeight;
        return;
    }
    TVeroProjectItem::AssignTo(dest);
}

void TVeroPage::PrintAll(TBaseReport* engine) {
    // This runs ahead of the visibility test, so a change it makes to visibility counts for this
    // print. AfterPrint runs for a hidden page too.
    BeforePrint();
    if (IsVisible()) {
        RestoreDesigned();
        if (FWasteFit) {
            double lw = 0, tw = 0, rw = 0, bw = 0;
            VrEngineWaste(engine, lw, tw, rw, bw);
            // Each limit lies 0.01 inside the unprintable margin. With wastes of 0.25 on a page
            // 8.5 wide, left is 0.26 and right is 8.24, so a control from 0 to 8.5 is cut to 0.26
            // to 8.24.
            const double left = lw + 0.01, top = tw + 0.01;
            const double right = FPageWidth - (rw + 0.01), bottom = FPageHeight - (bw + 0.01);
            for (int i = 0; i < ChildCount(); ++i) {
                TVeroComponent* c = Child(i);
                if (!c->InheritsFrom(TVeroControl::StaticClass())) continue;
                auto* control = static_cast<TVeroControl*>(c);
                const TVeroRect r = control->GetBoundsRect();
                if (FloatLess(r.Left, left) || FloatLess(r.Top, top) || FloatGreater(r.Right, right) ||
                    FloatGreater(r.Bottom, bottom)) {
                    control->SetBoundsRect(MakeRect(FloatMax(r.Left, left), FloatMax(r.Top, top),
                                                    FloatMin(r.Right, right), FloatMin(r.Bottom, bottom)));
                }
            }
        }
        SaveAdjusted();
        for (int i = 0; i < ChildCount(); ++i) {
            // Set again for each child, so a limit one child puts on the engine does not carry
            // over to the next.
            VrEngineAllow(engine, doAll);
            Child(i)->PrintAll(engine);
        }
    }
    AfterPrint();
}
