/*
 * Builds the preview window in code and turns buttons, menus, keys and two edit boxes into calls
 * on the preview renderer. The constructor makes the actions first, then the tool bar and menus
 * that share them, and last the renderers. Page and zoom changes come back as renderer events,
 * which refresh the boxes, the page label and the status bar. Showing, printing and saving read
 * the one stream in FStream, so printing and saving put its position back. InitFromStream starts
 * the display and needs the source fields and ReportSystem set beforehand.
 */
#include "report/output/VpFormPreview.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/gfx/Canvas.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFormSetup.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/VpRenderPrinter.h"
#include "report/output/VpSystem.h"

namespace {

// Creates a component owned by owner and puts it in the loading state before naming it, so it is
// already loading while the constructor sets its properties.
template <class T>
T* Make(TComponent* owner, const char* name) {
    auto* c = new T(owner);
    c->SetLoading(true);
    c->SetName(name);
    return c;
}

// The tool-bar glyphs, 16 pixels square, drawn here: open, save, print, first, previous, next,
// last, zoom in, zoom out, page width, whole page, exit.
enum TGlyph { gOpen, gSave, gPrint, gFirst, gPrev, gNext, gLast, gZoomIn, gZoomOut, gPageWidth, gPage, gExit, gCount };

// Draws glyph g into the 16-pixel cell that starts at x0 in a shared strip. Pen colour, brush
// colour and brush style are set afresh on entry, so a glyph may leave another brush colour behind
// without spoiling the next one.
void DrawGlyph(TCanvas& c, int g, int x0) {
    auto px = [&](int x, int y) { return TPoint{x0 + x, y}; };
    c.GetPen()->SetColor(clBlack);
    c.GetBrush()->SetColor(clBlack);
    c.GetBrush()->SetStyle(bsSolid);
    // The triangle points towards tipX: tri(4, 12) points left and tri(12, 4) points right, both
    // centred on row 8.
    auto tri = [&](int tipX, int baseX) { c.Polygon({px(tipX, 8), px(baseX, 3), px(baseX, 13)}); };
    auto bar = [&](int x) { c.FillSolid(TRect{x0 + x, 3, x0 + x + 2, 14}, clBlack); };
    // The brush goes back to black afterwards, because tri fills with the current brush.
    auto sheet = [&](int l, int t, int r, int b) {
        c.GetBrush()->SetColor(clWhite);
        c.Rectangle(x0 + l, t, x0 + r, b);
        c.GetBrush()->SetColor(clBlack);
    };
    switch (g) {
        case gOpen:
            c.GetBrush()->SetColor(clYellow);
            c.Rectangle(x0 + 1, 5, x0 + 15, 14);
            c.Rectangle(x0 + 1, 3, x0 + 7, 6);
            break;
        case gSave:
            c.GetBrush()->SetColor(clNavy);
            c.Rectangle(x0 + 2, 2, x0 + 15, 15);
            c.FillSolid(TRect{x0 + 5, 3, x0 + 12, 8}, clWhite);
            break;
        case gPrint:
            sheet(4, 1, 12, 8);
            c.GetBrush()->SetColor(clGray);
            c.Rectangle(x0 + 1, 7, x0 + 15, 13);
            break;
        case gFirst:
            bar(3);
            tri(5, 13);
            break;
        case gPrev: tri(4, 12); break;
        case gNext: tri(12, 4); break;
        case gLast:
            tri(11, 3);
            bar(11);
            break;
        case gZoomIn:
        case gZoomOut:
            c.GetBrush()->SetColor(clWhite);
            c.Ellipse(x0 + 1, 1, x0 + 12, 12);
            c.MoveTo(x0 + 10, 10);
            c.LineTo(x0 + 15, 15);
            c.FillSolid(TRect{x0 + 4, 6, x0 + 9, 7}, clBlack);
            // Both zoom glyphs share the lens, the handle and the horizontal stroke; this vertical
            // stroke makes the minus a plus.
            if (g == gZoomIn) c.FillSolid(TRect{x0 + 6, 4, x0 + 7, 9}, clBlack);
            break;
        case gPageWidth:
            sheet(1, 3, 15, 14);
            c.MoveTo(x0 + 3, 8);
            c.LineTo(x0 + 13, 8);
            break;
        case gPage: sheet(4, 1, 12, 15); break;
        case gExit:
            c.GetPen()->SetWidth(2);
            c.MoveTo(x0 + 3, 3);
            c.LineTo(x0 + 13, 13);
            c.MoveTo(x0 + 13, 3);
            c.LineTo(x0 + 3, 13);
            // Entry to DrawGlyph does not reset the pen width, so it has to be restored here.
            c.GetPen()->SetWidth(1);
            break;
        default: break;
    }
}

// Draws the glyphs side by side into one strip, in TGlyph order, and adds the strip in a single
// call. With 12 glyphs the strip is 192 pixels wide and gExit, number 11, starts at 176. The order
// matters because the actions use TGlyph values as image indexes.
TImageList* MakeGlyphs(TComponent* owner) {
    auto* list = Make<TImageList>(owner, "ImageList1");
    list->SetWidth(16);
    list->SetHeight(16);
    TBitmap strip(16 * gCount, 16);
    // Fuchsia is the mask colour and fills the background, so no glyph may draw with it.
    strip.GetCanvas()->FillSolid(TRect{0, 0, 16 * gCount, 16}, clFuchsia);
    for (int g = 0; g < gCount; ++g) DrawGlyph(*strip.GetCanvas(), g, g * 16);
    list->AddMasked(&strip, clFuchsia);
    return list;
}

}  // namespace

// The order of the steps matters. ActionList1 must exist before MakeActions, and the actions
// before MakeToolBar and MakeMenus attach them. Action handlers reach FRenderPreview through the
// form only when they run, so the renderer can be created later.
TVeroPreviewForm::TVeroPreviewForm(TComponent* AOwner) : TForm(AOwner) {
    SetLoading(true);
    ActionList1 = Make<TActionList>(this, "ActionList1");
    TImageList* glyphs = MakeGlyphs(this);
    ActionList1->SetImages(glyphs);
    MakeActions();
    ToolBar1 = Make<TToolBar>(this, "ToolBar1");
    StatusBar1 = Make<TStatusBar>(this, "StatusBar1");
    ScrollBox1 = Make<TScrollBox>(this, "ScrollBox1");
    PopupMenu1 = Make<TPopupMenu>(this, "PopupMenu1");
    MainMenu1 = Make<TMainMenu>(this, "MainMenu1");
    OpenDialog1 = Make<TOpenDialog>(this, "OpenDialog1");
    SaveDialog1 = Make<TSaveDialog>(this, "SaveDialog1");
    Timer1 = Make<TTimer>(this, "Timer1");

    SetCaption(MessageText("Report Preview"));
    SetClientHeight(404);
    SetClientWidth(607);
    // Opens over the program's window, where the user asked for it.
    SetPosition(poMainFormCenter);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    // Lets the form's key handlers see each key before the focused control does, so that letters
    // can act as commands while an edit box has the focus.
    SetKeyPreview(true);
    SetOnKeyPress([this](TObject*, char& key) { FormKeyPress(key); });
    SetOnKeyDown([this](TObject*, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); });

    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetHeight(26);
    ToolBar1->SetImages(glyphs);
    MakeToolBar();

    StatusBar1->SetParent(this);
    StatusBar1->SetAlign(alBottom);
    StatusBar1->SetSimplePanel(true);

    ScrollBox1->SetParent(this);
    ScrollBox1->SetAlign(alClient);
    ScrollBox1->SetColor(clGray);
    SetPopupMenu(ScrollBox1, PopupMenu1);
    MakeMenus();

    OpenDialog1->SetTitle(MessageText("Open File"));
    OpenDialog1->SetDefaultExt("vps");
    OpenDialog1->SetFilter(MessageText("Vero Snapshot Files (*.vps)|*.vps|All Files|*.*"));
    SaveDialog1->SetTitle(MessageText("Save File"));
    SaveDialog1->SetDefaultExt("vps");
    SaveDialog1->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});

    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);
    Timer1->SetOnTimer([this](TObject*) { Timer1->SetEnabled(false); });

    FRenderPreview = new TVrRenderPreview(this);
    // The events are connected after MakeToolBar, since ZoomChanged and PageChanged write to the
    // edits and the label made there. Setting the zoom below can already fire ZoomChanged, with no
    // stream loaded yet.
    FRenderPreview->SetOnZoomChange([this](TObject*) { ZoomChanged(); });
    FRenderPreview->SetOnPageChange([this](TObject*) { PageChanged(); });
    FRenderPreview->SetShadowDepth(2);
    FRenderPreview->SetMarginPercent(5.0);
    FRenderPreview->SetZoomFactor(100);
    FRenderPreview->SetScrollBox(ScrollBox1);
    FRenderPrinter = new TVrRenderPrinter(this);

    LoadedInOrder();
    // PageEdit takes the focus, so digits typed right after opening go into the page number.
    SetActiveControl(PageEdit);
}

// The key handlers are removed first, so no key can reach a renderer that is being deleted. The
// renderers are owned by the form, but the base destructor would free them only after FOwnedStream
// is gone, hence the explicit deletes.
TVeroPreviewForm::~TVeroPreviewForm() {
    SetOnKeyPress(nullptr);
    SetOnKeyDown(nullptr);
    // The renderers go before the stream they read.
    delete FRenderPreview;
    FRenderPreview = nullptr;
    delete FRenderPrinter;
    FRenderPrinter = nullptr;
}

// Creates an action in ActionList1 with its caption and hint passed through MessageText. The
// handler is wrapped in Run, so the enabled states are refreshed after each command. A null
// handler leaves OnExecute unset, and a shortCut of 0 means no shortcut.
TAction* TVeroPreviewForm::MakeAction(const char* name, const char* caption, const char* hint, TShortCut shortCut,
                                      std::function<void()> handler) {
    auto* action = Make<TAction>(this, name);
    action->SetActionList(ActionList1);
    action->SetCaption(MessageText(caption));
    action->SetHint(MessageText(hint));
    action->SetShortCut(shortCut);
    if (handler) action->SetOnExecute([this, handler](TObject*) { Run(handler); });
    return action;
}

// Each image index is the TGlyph value of the matching drawing. Zoom factors below zero are fit
// modes, not percentages: -2 fits the page width and -1 the whole page. The plus and minus keys
// named in the zoom hints are handled in FormKeyPress, not as shortcuts.
void TVeroPreviewForm::MakeActions() {
    actnFile_Print = MakeAction("actnFile_Print", "&Print", "Print report", ShortCut('P', TShiftState{ssCtrl}),
                                [this] { PrintClick(); });
    actnFile_Print->SetImageIndex(gPrint);
    actnFile_Save = MakeAction("actnFile_Save", "&Save As", "Save report", ShortCut('S', TShiftState{ssCtrl}),
                               [this] { SaveClick(); });
    actnFile_Save->SetImageIndex(gSave);
    actnFile_Exit = MakeAction("actnFile_Exit", "E&xit", "Exit viewer", 0, [this] { Close(); });
    actnFile_Exit->SetImageIndex(gExit);
    actnFile_Open = MakeAction("actnFile_Open", "&Open", "Open another report", ShortCut('O', TShiftState{ssCtrl}),
                               [this] { OpenClick(); });
    actnFile_Open->SetImageIndex(gOpen);
    actnPage_First = MakeAction("actnPage_First", "&First", "Move to first page",
                                ShortCut(VK_HOME, TShiftState{ssCtrl}), [this] { GotoPage(1); });
    actnPage_First->SetImageIndex(gFirst);
    actnPage_Next = MakeAction("actnPage_Next", "&Next", "Move to next page", ShortCut(VK_NEXT, TShiftState{ssCtrl}),
                               [this] { FRenderPreview->NextPage(); });
    actnPage_Next->SetImageIndex(gNext);
    actnPage_Previous = MakeAction("actnPage_Previous", "&Previous", "Move to previous page",
                                   ShortCut(VK_PRIOR, TShiftState{ssCtrl}), [this] { FRenderPreview->PrevPage(); });
    actnPage_Previous->SetImageIndex(gPrev);
    actnPage_Last = MakeAction("actnPage_Last", "&Last", "Move to last page", ShortCut(VK_END, TShiftState{ssCtrl}),
                               [this] { GotoPage(FRenderPreview->GetPageCount()); });
    actnPage_Last->SetImageIndex(gLast);
    actnPage_GotoPage = MakeAction("actnPage_GotoPage", "&Go to Page #", "Go to page",
                                   ShortCut('G', TShiftState{ssCtrl}), [this] { GotoPageClick(); });
    actnZoom_In = MakeAction("actnZoom_In", "Zoom &In", "Zoom In (+)", 0, [this] { FRenderPreview->ZoomIn(); });
    actnZoom_In->SetImageIndex(gZoomIn);
    actnZoom_Out = MakeAction("actnZoom_Out", "Zoom &Out", "Zoom Out (-)", 0, [this] { FRenderPreview->ZoomOut(); });
    actnZoom_Out->SetImageIndex(gZoomOut);
    actnZoom_PageWidth = MakeAction("actnZoom_PageWidth", "Fit to Page &Width", "Zoom to fit page width",
                                    ShortCut('W', TShiftState{ssCtrl}), [this] { FRenderPreview->SetZoomFactor(-2); });
    actnZoom_PageWidth->SetImageIndex(gPageWidth);
    actnZoom_Page = MakeAction("actnZoom_Page", "Fit to &Page", "Zoom to fit page", ShortCut('F', TShiftState{ssCtrl}),
                               [this] { FRenderPreview->SetZoomFactor(-1); });
    actnZoom_Page->SetImageIndex(gPage);
    actnHelp_About = MakeAction("actnHelp_About", "&About", "Displays about box", 0, nullptr);
}

// Fills the tool bar through small helpers. Buttons and separators draw their names from one
// counter, ToolButton1 upwards, which keeps the names unique within the form.
void TVeroPreviewForm::MakeToolBar() {
    int index = 0;
    auto button = [&](TAction* action) {
        auto* b = new TToolButton(this);
        b->SetName("ToolButton" + IntToStr(++index));
        b->SetParent(ToolBar1);
        b->SetAction(action);
        b->SetShowHint(true);
    };
    auto separator = [&]() {
        auto* b = new TToolButton(this);
        b->SetName("ToolButton" + IntToStr(++index));
        b->SetParent(ToolBar1);
        b->SetStyle(tbsSeparator);
        b->SetWidth(8);
    };
    auto label = [&](const char* name, const char* caption, int32_t width) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(ToolBar1);
        l->SetWidth(width);
        l->SetCaption(MessageText(caption));
        l->SetAlignment(taCenter);
        return l;
    };
    button(actnFile_Open);
    button(actnFile_Save);
    button(actnFile_Print);
    separator();
    button(actnPage_First);
    button(actnPage_Previous);
    button(actnPage_Next);
    button(actnPage_Last);
    separator();
    label("Label1", "Page", 32);
    PageEdit = new TEdit(this);
    PageEdit->SetName("PageEdit");
    PageEdit->SetParent(ToolBar1);
    PageEdit->SetWidth(40);
    PageEdit->SetText("1");
    PageEdit->SetOnKeyPress([this](TObject*, char& key) { PageEditKeyPress(key); });
    // Leaving the box applies the typed page just as Enter does.
    PageEdit->SetOnExit([this](TObject*) { PageEditApply(); });
    // The caption is a placeholder until PageChanged writes the real page count and fits the width
    // to it.
    PageLabel = label("PageLabel", "of 3000", 48);
    PageLabel->SetAlignment(taLeftJustify);
    separator();
    button(actnZoom_In);
    button(actnZoom_Out);
    button(actnZoom_PageWidth);
    button(actnZoom_Page);
    separator();
    label("Label2", "Zoom", 36);
    ZoomEdit = new TEdit(this);
    ZoomEdit->SetName("ZoomEdit");
    ZoomEdit->SetParent(ToolBar1);
    ZoomEdit->SetWidth(44);
    ZoomEdit->SetText("100.0");
    ZoomEdit->SetOnKeyPress([this](TObject*, char& key) { ZoomEditKeyPress(key); });
    ZoomEdit->SetOnExit([this](TObject*) { ZoomEditApply(); });
    label("Label3", "%", 16);
    separator();
    button(actnFile_Exit);
}

// Builds the main menu and the zoom popup from the same actions as the tool bar, so enabling or
// disabling an action affects the button and the menu items together.
void TVeroPreviewForm::MakeMenus() {
    // An item with an action takes its caption from it; an item without one gets the caption given
    // here, where "-" makes a separator line. The c_str() pointers passed below come from
    // temporaries that live only until the call ends, so caption must not be kept.
    auto item = [this](TMenuItem* parent, TAction* action, const char* caption = nullptr) {
        auto* i = new TMenuItem(this);
        if (action) i->SetAction(action);
        if (caption) i->SetCaption(caption);
        parent->Add(i);
        return i;
    };
    TMenuItem* root = MainMenu1->GetItems();
    TMenuItem* file = item(root, nullptr, MessageText("&File").c_str());
    item(file, actnFile_Open);
    item(file, actnFile_Save);
    item(file, actnFile_Print);
    item(file, nullptr, "-");
    item(file, actnFile_Exit);
    TMenuItem* page = item(root, nullptr, MessageText("&Page").c_str());
    item(page, actnPage_First);
    item(page, actnPage_Previous);
    item(page, actnPage_Next);
    item(page, actnPage_Last);
    item(page, nullptr, "-");
    item(page, actnPage_GotoPage);
    TMenuItem* zoom = item(root, nullptr, MessageText("&Zoom").c_str());
    item(zoom, actnZoom_In);
    item(zoom, actnZoom_Out);
    item(zoom, nullptr, "-");
    item(zoom, actnZoom_Page);
    item(zoom, actnZoom_PageWidth);
    item(PopupMenu1->GetItems(), actnZoom_In);
    item(PopupMenu1->GetItems(), actnZoom_Out);
}

// Common path for user commands. UpdateActions runs after the handler because the current page or
// the page count may have changed; if the handler throws, the refresh is skipped.
void TVeroPreviewForm::Run(const std::function<void()>& handler) {
    handler();
    UpdateActions();
}

void TVeroPreviewForm::UpdateActions() {
    // Without a report system the option set is empty, which disables both printing and saving.
    const TSystemOptions options = ReportSystem ? ReportSystem->GetSystemOptions() : TSystemOptions{};
    const int32_t page = FRenderPreview->GetCurrentPage(), count = FRenderPreview->GetPageCount();
    actnFile_Print->SetEnabled(options.Contains(soAllowPrintFromPreview));
    actnFile_Save->SetEnabled(options.Contains(soAllowSaveFromPreview));
    // On page 1 of 3 First and Previous are off while Next and Last are on; with a single page all
    // four are off.
    actnPage_First->SetEnabled(page >= 2);
    actnPage_Previous->SetEnabled(page >= 2);
    actnPage_Next->SetEnabled(count > page);
    actnPage_Last->SetEnabled(count > page);
}

// A file name takes precedence over InputStream. The file is opened so that others may read but
// not write it while the window shows it. With neither source nothing is rendered, yet the report
// system is still notified and the actions are still updated.
void TVeroPreviewForm::InitFromStream() {
    if (!InputFileName.empty()) {
        FOwnedStream = std::make_unique<TFileStream>(InputFileName, fmOpenRead | fmShareDenyWrite);
        FStream = FOwnedStream.get();
    } else {
        FStream = InputStream;
    }
    if (FStream) {
        // A stream handed in may stand anywhere, for instance at its end after being written, so
        // rendering starts from the beginning.
        FStream->SetPosition(0);
        FRenderPreview->Render(FStream);
    }
    if (ReportSystem) ReportSystem->PreviewShow(FRenderPreview);
    UpdateActions();
}

void TVeroPreviewForm::DoClose(TCloseAction& Action) {
    // Set before the base class runs, so the flag is already true for anything that base code
    // calls.
    FormClosed = true;
    TForm::DoClose(Action);
}

// Runs on the renderer's page event, so the box, label and status bar follow the page whichever
// command changed it.
void TVeroPreviewForm::PageChanged() {
    const int32_t page = FRenderPreview->GetCurrentPage(), count = FRenderPreview->GetPageCount();
    PageEdit->SetText(IntToStr(page));
    PageLabel->SetCaption(MessageText("of") + " " + IntToStr(count));
    // The label was made for a fixed text; its width now follows the new caption, with 8 pixels to
    // spare.
    PageLabel->SetWidth(PageLabel->GetCanvas()->TextWidth(PageLabel->GetCaption()) + 8);
    StatusBar1->SetSimpleText(MessageText("Page") + " " + IntToStr(page) + " " + MessageText("of") + " " +
                              IntToStr(count));
    UpdateActions();
}

void TVeroPreviewForm::ZoomChanged() {
    ZoomEdit->SetText(FormatFloat("0.0", FRenderPreview->GetZoomFactor()));
    // A new zoom needs the current page drawn again. Before the first Render there is no input
    // stream and so no page to draw, as when the constructor sets the zoom to 100.
    if (FRenderPreview->GetInputStream()) FRenderPreview->PrintPage(FRenderPreview->GetCurrentPage());
}

void TVeroPreviewForm::GotoPage(int32_t page) { FRenderPreview->PrintPage(page); }

// Cancelling, typing something that is not a number or entering the current page changes nothing.
// It is reached through an action, so Run already refreshes the buttons and GotoPage can be called
// directly.
void TVeroPreviewForm::GotoPageClick() {
    const int32_t current = FRenderPreview->GetCurrentPage();
    AnsiString text = IntToStr(current);
    if (!InputQuery(MessageText("Go to Page"), MessageText("Enter page to move to:"), text)) return;
    int32_t page = 0;
    if (TryStrToInt(Trim(text), page) && page != current) GotoPage(page);
}

// Prints from the recorded stream with a renderer of its own, so the preview keeps its page. The
// option is checked again here, whatever state the action is in.
void TVeroPreviewForm::PrintClick() {
    if (!ReportSystem || !ReportSystem->GetSystemOptions().Contains(soAllowPrintFromPreview) || !FStream) return;
    TSystemPrinter* settings = ReportSystem->GetSystemPrinter();
    FRenderPrinter->SetOverrideSettings(true);
    FRenderPrinter->SetCopies(settings->GetCopies());
    FRenderPrinter->SetCollate(settings->GetCollate());
    FRenderPrinter->SetDuplex(settings->GetDuplex());
    // The printer renderer lives as long as the window, so range and selection are reset for each
    // print; otherwise a choice made for an earlier print would carry over.
    FRenderPrinter->SetFirstPage(1);
    FRenderPrinter->SetLastPage(9999);
    FRenderPrinter->SetSelection("");
    if (ReportSystem->GetSystemSetups().Contains(ssAllowPreviewSetup)) {
        std::unique_ptr<TVPSetupForm> setup(new TVPSetupForm(this));
        setup->SetCaption(ReportSystem->GetTitleSetup());
        setup->ReportSystem = ReportSystem;
        setup->RenderPrinter = FRenderPrinter;
        // Puts the setup window into its print-range mode, with the page count of the report on
        // show. Leaving it with anything but OK prints nothing.
        setup->PreviewSetup = 1;
        setup->PageCount = FRenderPreview->GetPageCount();
        if (setup->ShowModal() != mrOk) return;
    }
    int32_t renders = 1;
    // A device that cannot make copies itself gets the whole job repeated: 3 copies become 3
    // renders of 1 copy each. The count is read after the setup window, which works on this same
    // renderer.
    if (GlobalPrinterDevice()->MaxCopies() < 2 && FRenderPrinter->GetCopies() > 1) {
        renders = FRenderPrinter->GetCopies();
        FRenderPrinter->SetCopies(1);
    }
    const int64_t position = FStream->GetPosition();
    for (int32_t i = 0; i < renders; ++i) {
        // Each pass reads the stream to wherever the renderer stops, so it has to be rewound
        // before every one.
        FStream->SetPosition(0);
        FRenderPrinter->Render(FStream);
    }
    // The preview reads this stream too, so it gets back the position it had before printing.
    FStream->SetPosition(position);
    if (AfterPreviewPrintEvent) AfterPreviewPrintEvent(this);
    FRenderPrinter->CloseInput();
}

// Saves either a plain copy of the recorded stream or the output of a registered renderer,
// depending on the file type chosen in the dialog.
void TVeroPreviewForm::SaveClick() {
    if (!ReportSystem || !ReportSystem->GetSystemOptions().Contains(soAllowSaveFromPreview) || !FStream) return;
    AnsiString filter = MessageText("Vero Snapshot Files (*.vps)|*.vps");
    const AnsiString renderers = VpRendererFilterList();
    if (!renderers.empty()) filter += "|" + renderers;
    SaveDialog1->SetFilter(filter);
    if (!SaveDialog1->Execute()) return;
    const TCursor cursor = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    const int64_t position = FStream->GetPosition();
    // Restores the stream position and the cursor when the function ends, by the early return or
    // an exception as well as normally.
    struct TRestore {
        TStream* Stream;
        int64_t Position;
        TCursor Cursor;
        ~TRestore() {
            Stream->SetPosition(Position);
            Screen->SetCursor(Cursor);
        }
    } restore{FStream, position, cursor};
    FStream->SetPosition(0);
    const int32_t index = SaveDialog1->GetFilterIndex();
    // Filter indexes count from 1 and the snapshot type comes first, so index 2 is the first
    // registered renderer and index 3 is list[1]. This relies on VpRendererFilterList giving one
    // entry per renderer in the order of RegisteredRenderers.
    if (index <= 1) {
        TFileStream out(SaveDialog1->GetFileName(), fmCreate);
        out.CopyFrom(*FStream, 0);
    } else {
        const auto list = TVPRender::RegisteredRenderers();
        if (size_t(index - 2) >= list.size()) return;
        TVPRender* render = list[size_t(index - 2)].second;
        render->SetOutputFileName(SaveDialog1->GetFileName());
        render->Render(FStream);
        render->CloseInput();
    }
}

// The new file stays in a local owner until it has been rendered, so FStream and FOwnedStream
// change only on success. If opening it fails, the exception leaves before the preview is touched.
void TVeroPreviewForm::OpenClick() {
    if (!OpenDialog1->Execute()) return;
    const AnsiString fileName = OpenDialog1->GetFileName();
    auto opened = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    TStream* previous = FStream;
    try {
        FRenderPreview->SetInputFileName(fileName);
        FRenderPreview->Render(opened.get());
    } catch (...) {
        // A file that cannot be read leaves the pages shown before.
        FRenderPreview->CloseInput();
        if (previous) {
            previous->SetPosition(0);
            FRenderPreview->Render(previous);
        }
        throw;
    }
    // Frees the stream the window owned before, which is possible only now that the renderer reads
    // the new one. A stream that came through InputStream is not owned and is just no longer used.
    FOwnedStream = std::move(opened);
    FStream = FOwnedStream.get();
    AnsiString name = fileName;
    // The title shows the name without its folder: "out/may.vps" becomes "may.vps", and a name
    // without a slash stays whole.
    if (const size_t slash = name.find_last_of('/'); slash != AnsiString::npos) name = name.substr(slash + 1);
    SetCaption(Application->GetTitle() + " - [ " + name + " ]");
}

void TVeroPreviewForm::SelectEdits() {
    PageEdit->SelectAll();
    ZoomEdit->SelectAll();
}

// Sees characters before the edit boxes. Command keys are run and cleared, digits, point, Enter
// and Backspace go on to the focused control, and the rest are swallowed. That filter is why
// PageEditKeyPress checks so little itself.
void TVeroPreviewForm::FormKeyPress(char& Key) {
    const char lower = char(std::tolower(static_cast<unsigned char>(Key)));
    if (Key == 27 || lower == 'x') {
        Key = 0;
        Run([this] { Close(); });
        return;
    }
    const bool passes = std::strchr("ebwfnp", lower) != nullptr || Key == '+' || Key == '-' ||
                        (Key >= '0' && Key <= '9') || Key == '.' || Key == '\r' || Key == '\b';
    // strchr also matches the terminating zero of its string, so a zero key passes the test above
    // and has to be caught here.
    if (!passes || Key == 0) {
        Key = 0;
        return;
    }
    std::function<void()> handler;
    switch (lower) {
        case 'b': handler = [this] { GotoPage(1); }; break;
        case 'e': handler = [this] { GotoPage(FRenderPreview->GetPageCount()); }; break;
        case 'n':
            handler = [this] {
                // Keys do not go through the Next and Previous actions, so their disabled state
                // gives no protection at the first or last page; the ends are tested here and for
                // 'p' below.
                if (FRenderPreview->GetCurrentPage() < FRenderPreview->GetPageCount()) FRenderPreview->NextPage();
            };
            break;
        case 'p':
            handler = [this] {
                if (FRenderPreview->GetCurrentPage() > 1) FRenderPreview->PrevPage();
            };
            break;
        case 'w': handler = [this] { FRenderPreview->SetZoomFactor(-2); }; break;
        case 'f': handler = [this] { FRenderPreview->SetZoomFactor(-1); }; break;
        case '+': handler = [this] { FRenderPreview->ZoomIn(); }; break;
        case '-': handler = [this] { FRenderPreview->ZoomOut(); }; break;
        // Digits, point, Enter and Backspace leave here with Key unchanged, so the edit box
        // receives them.
        default: return;
    }
    Key = 0;
    Run(handler);
    // Selecting the text lets the next digits replace it: with 7 in the page box, typing 12 gives
    // 12 and not 712.
    SelectEdits();
}

bool TVeroPreviewForm::AtTop() const { return ScrollBox1->GetVertScrollBar()->GetPosition() <= 0; }

// When the page fits in the box the maximum position is 0, so AtTop and AtBottom are both true and
// one key press turns the page.
bool TVeroPreviewForm::AtBottom() const {
    TControlScrollBar* bar = ScrollBox1->GetVertScrollBar();
    return bar->GetPosition() >= bar->MaxPosition();
}

void TVeroPreviewForm::ScrollTo(int32_t position) {
    TControlScrollBar* bar = ScrollBox1->GetVertScrollBar();
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. Callers
    // can therefore pass positions beyond either end.
    bar->SetPosition(std::clamp(position, 0, std::max(0, bar->MaxPosition())));
}

// Scrolls within the page and turns it at the ends. Keys with modifiers other than Ctrl alone are
// ignored, and a return from the switch leaves Key for others to handle, while a break clears it
// at the end.
void TVeroPreviewForm::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    const bool ctrlOnly = Shift == TShiftState{ssCtrl};
    const bool none = Shift.Empty();
    if (!none && !ctrlOnly) return;
    TControlScrollBar* vert = ScrollBox1->GetVertScrollBar();
    TControlScrollBar* horz = ScrollBox1->GetHorzScrollBar();
    const int32_t page = FRenderPreview->GetCurrentPage(), count = FRenderPreview->GetPageCount();
    switch (Key) {
        case VK_PRIOR:
            // With the box 350 high and the position at 500, PgUp goes to 150, then to 0, and the
            // third press shows the end of the previous page.
            if (AtTop()) {
                if (page > 1) {
                    Run([this] { FRenderPreview->PrevPage(); });
                    // The maximum is read after the page has changed, so it belongs to the new
                    // page, and the view lands at its bottom.
                    ScrollTo(vert->MaxPosition());
                }
            } else {
                ScrollTo(vert->GetPosition() - ScrollBox1->GetHeight());
            }
            break;
        case VK_NEXT:
            if (AtBottom()) {
                if (page < count) {
                    Run([this] { FRenderPreview->NextPage(); });
                    ScrollTo(0);
                }
            } else {
                ScrollTo(vert->GetPosition() + ScrollBox1->GetHeight());
            }
            break;
        case VK_HOME:
            // Plain Home and End move within the page; with Ctrl they are left alone, as those are
            // the shortcuts of the first and last page actions.
            if (!none) return;
            ScrollTo(0);
            break;
        case VK_END:
            if (!none) return;
            ScrollTo(vert->MaxPosition());
            break;
        case VK_UP:
            if (!none) return;
            // At the top of page 1 the other branch runs, and ScrollTo holds the position at 0.
            if (AtTop() && page > 1) {
                Run([this] { FRenderPreview->PrevPage(); });
                ScrollTo(vert->MaxPosition());
            } else {
                ScrollTo(vert->GetPosition() - vert->GetIncrement());
            }
            break;
        case VK_DOWN:
            if (!none) return;
            if (AtBottom() && page < count) {
                Run([this] { FRenderPreview->NextPage(); });
                ScrollTo(0);
            } else {
                ScrollTo(vert->GetPosition() + vert->GetIncrement());
            }
            break;
        case VK_LEFT:
        case VK_RIGHT: {
            // Plain arrows move by one increment, Ctrl with an arrow by the full width of the box.
            // Sideways movement never turns the page.
            const int32_t step = none ? horz->GetIncrement() : ScrollBox1->GetWidth();
            const int32_t target = horz->GetPosition() + (Key == VK_LEFT ? -step : step);
            horz->SetPosition(std::clamp(target, 0, std::max(0, horz->MaxPosition())));
            break;
        }
        default: return;
    }
    Key = 0;
}

void TVeroPreviewForm::PageEditKeyPress(char& Key) {
    // The form lets the point through for the zoom box; a page number has no use for it.
    if (Key == '.') {
        Key = 0;
    } else if (Key == '\r') {
        Key = 0;
        PageEditApply();
        PageEdit->SelectAll();
    }
}

void TVeroPreviewForm::PageEditApply() {
    int32_t page = 0;
    // Text that is not a number is ignored. So is the current page, which means that leaving the
    // box after Enter has moved there does not draw the page a second time.
    if (TryStrToInt(Trim(PageEdit->GetText()), page) && page != FRenderPreview->GetCurrentPage())
        Run([this, page] { GotoPage(page); });
}

void TVeroPreviewForm::ZoomEditKeyPress(char& Key) {
    if (Key == '\r') {
        Key = 0;
        ZoomEditApply();
        return;
    }
    if (Key == '\b' || Key == '.') return;
    if (Key < '0' || Key > '9') {
        Key = 0;
        return;
    }
    // One decimal digit at most while typing at the end of the text.
    const AnsiString text = ZoomEdit->GetText();
    const size_t dot = text.find('.');
    // With nothing selected, "12." has one character from the point on and takes a digit, while
    // "12.5" has two and refuses it. A selection lifts the limit, since the new digit replaces it.
    if (ZoomEdit->GetSelLength() == 0 && dot != AnsiString::npos && text.size() - dot > 1) Key = 0;
}

void TVeroPreviewForm::ZoomEditApply() {
    long double typed = 0;
    if (!TryStrToFloat(Trim(ZoomEdit->GetText()), typed)) return;
    const double zoom = double(typed);
    // ZoomChanged, fired by the renderer, redraws the page and rewrites the box, so nothing more
    // is needed here. A value equal to the current factor starts no new drawing.
    if (zoom != FRenderPreview->GetZoomFactor()) Run([this, zoom] { FRenderPreview->SetZoomFactor(zoom); });
}
