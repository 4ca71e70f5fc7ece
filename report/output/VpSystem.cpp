/*
 * Drives a report run whose stages hand over through TVrSystem's fields. Execute settles the
 * destination, offers the setup window, has Generate record the pages, passes them to PrintOutput,
 * RenderFileOutput or Preview, and ends in CleanUp. FSystemFiler is the link between recording and
 * output: Generate leaves the file name or stream of the pages there and the output stages read it
 * back. A cancel travels in FAborted and a failure as an exception, and both skip the remaining
 * output. Windows are worked through CallStep, so create, show, wait and free have to come in that
 * order. The settings classes above TVrSystem supply the values copied to the writer and to the
 * preview.
 */
#include "report/output/VpSystem.h"

#include <filesystem>
#include <optional>

#include "platform/gfx/GraphicsObjects.h"
#include "platform/gui/Dialogs.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/PropInfo.h"
#include "report/output/VpDevice.h"
#include "report/output/VpFiler.h"
#include "report/output/VpFormPreview.h"
#include "report/output/VpFormSetup.h"
#include "report/output/VpFormStatus.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/VpRenderPrinter.h"

namespace {

// How a file stood before a run, to tell whether the run created or rewrote it.
struct TFileMark {
    // Time and Size mean something only when Existed is true.
    bool Existed = false;
    std::filesystem::file_time_type Time;
    uintmax_t Size = 0;
};

// The calls take an error_code, so a missing or unreadable file yields a mark instead of an
// exception. A directory or an empty name counts as not existing.
TFileMark MarkFile(const AnsiString& name) {
    TFileMark mark;
    std::error_code ec;
    const std::filesystem::path path(name);
    mark.Existed = std::filesystem::is_regular_file(path, ec);
    if (mark.Existed) {
        mark.Time = std::filesystem::last_write_time(path, ec);
        mark.Size = std::filesystem::file_size(path, ec);
    }
    return mark;
}

// A file that is gone now counts as unchanged, since there is nothing left to remove. A file of
// 1000 bytes rewritten with another 1000 bytes is still noticed by its newer time; one with the
// same time and size is taken as untouched.
bool ChangedSince(const AnsiString& name, const TFileMark& before) {
    const TFileMark now = MarkFile(name);
    if (!now.Existed) return false;
    return !before.Existed || now.Time != before.Time || now.Size != before.Size;
}

}  // namespace

// ---- TSystemFiler ----

TSystemFiler::TSystemFiler() : FStatusFormat(MessageText("Generating page %p")), FStatusText(new TStringList) {}

// Here and in the other DeclareProperties methods, a Default repeats the value the member starts
// with in the header or the constructor, so the two have to be changed together.
void TSystemFiler::DeclareProperties(TPropTableBuilder& table) {
    using F = TSystemFiler;
    TPropDeclarer<F> d(table);
    d.Enum("AccuracyMethod", &F::GetAccuracyMethod, &F::SetAccuracyMethod, {"amPositioning", "amAppearance"})
        .Default(amPositioning);
    d.String("FileName", &F::GetFileName, &F::SetFileName);
    d.String("StatusFormat", &F::GetStatusFormat, &F::SetStatusFormat);
    d.Object("StatusText", &F::GetStatusText, &F::SetStatusText);
    d.Enum("StreamMode", &F::GetStreamMode, &F::SetStreamMode, {"smMemory", "smFile", "smUser", "smTempFile"})
        .Default(smMemory);
}

// ---- TSystemPreview ----

TSystemPreview::TSystemPreview() : FGridPen(new TPen) {}

// Defined here because the header only forward-declares TPen, and the unique_ptr needs the
// complete type to delete it.
TSystemPreview::~TSystemPreview() = default;

void TSystemPreview::DeclareProperties(TPropTableBuilder& table) {
    using P = TSystemPreview;
    TPropDeclarer<P> d(table);
    d.Integer("FormWidth", &P::GetFormWidth, &P::SetFormWidth).Default(615);
    d.Integer("FormHeight", &P::GetFormHeight, &P::SetFormHeight).Default(450);
    d.Enum("FormState", &P::GetFormState, &P::SetFormState, {"wsNormal", "wsMinimized", "wsMaximized"})
        .Default(wsNormal);
    d.Float("GridHoriz", &P::GetGridHoriz, &P::SetGridHoriz);
    d.Object("GridPen", &P::GetGridPen, &P::SetGridPen);
    d.Float("GridVert", &P::GetGridVert, &P::SetGridVert);
    d.Enum("MarginMethod", &P::GetMarginMethod, &P::SetMarginMethod, {"mmScaled", "mmFixed"}).Default(mmFixed);
    d.Float("MarginPercent", &P::GetMarginPercent, &P::SetMarginPercent);
    d.Bool("Monochrome", &P::GetMonochrome, &P::SetMonochrome).Default(false);
    d.Integer("PagesWide", &P::GetPagesWide, &P::SetPagesWide).Default(1);
    d.Integer("PagesHigh", &P::GetPagesHigh, &P::SetPagesHigh).Default(1);
    d.Integer("PageInc", &P::GetPageInc, &P::SetPageInc).Default(1);
    d.Enum("RulerType", &P::GetRulerType, &P::SetRulerType,
           {"rtNone", "rtHorizCm", "rtVertCm", "rtBothCm", "rtHorizIn", "rtVertIn", "rtBothIn"})
        .Default(rtNone);
    d.Integer("ShadowDepth", &P::GetShadowDepth, &P::SetShadowDepth).Default(0);
    d.Float("ZoomFactor", &P::GetZoomFactor, &P::SetZoomFactor);
    d.Integer("ZoomInc", &P::GetZoomInc, &P::SetZoomInc).Default(10);
}

// Works on the pen this object owns: the pointer passed in is not kept, so the caller stays its
// owner. Null leaves the pen as it is.
void TSystemPreview::SetGridPen(TPen* value) {
    if (value) FGridPen->Assign(value);
}

// Together with SetShadowDepth this keeps Monochrome and a ShadowDepth above 0 from being on at
// once. A refused call leaves the old value, and switching off is accepted in either setter. To go
// from shadows to monochrome, set ShadowDepth to 0 first.
void TSystemPreview::SetMonochrome(bool value) {
    if (value && FShadowDepth > 0) {
        VrShowOutputMessage(MessageText("Monochrome not allowed while shadows are in effect.") + "\r" +
                            MessageText("Change ShadowDepth to 0 first"));
        return;
    }
    FMonochrome = value;
}

void TSystemPreview::SetShadowDepth(int32_t value) {
    if (value > 0 && FMonochrome) {
        VrShowOutputMessage(MessageText("Shadows not allowed while monochrome in effect.") + "\r" +
                            MessageText("Change Monochrome to false first"));
        return;
    }
    FShadowDepth = value;
}

void TSystemPreview::SetZoomFactor(double value) { FZoomFactor = std::clamp(value, 10.0, 200.0); }

// ---- TSystemPrinter ----

TSystemPrinter::TSystemPrinter()
    : FStatusFormat(MessageText("Printing page %p")),
      FStatusText(new TStringList),
      FTitle(MessageText("Vero Report")) {}

void TSystemPrinter::DeclareProperties(TPropTableBuilder& table) {
    using P = TSystemPrinter;
    TPropDeclarer<P> d(table);
    d.Integer("Copies", &P::GetCopies, &P::SetCopies).Default(1);
    d.Bool("Collate", &P::GetCollate, &P::SetCollate).Default(false);
    d.Enum("Duplex", &P::GetDuplex, &P::SetDuplex, {"dupSimplex", "dupVertical", "dupHorizontal"}).Default(dupSimplex);
    d.Integer("FirstPage", &P::GetFirstPage, &P::SetFirstPage).Default(1);
    d.Integer("LastPage", &P::GetLastPage, &P::SetLastPage).Default(9999);
    d.Enum("LineHeightMethod", &P::GetLineHeightMethod, &P::SetLineHeightMethod,
           {"lhmLinesPerInch", "lhmFont", "lhmUser"})
        .Default(lhmFont);
    d.Integer("LinesPerInch", &P::GetLinesPerInch, &P::SetLinesPerInch).Default(6);
    d.Float("MarginBottom", &P::GetMarginBottom, &P::SetMarginBottom);
    d.Float("MarginLeft", &P::GetMarginLeft, &P::SetMarginLeft);
    d.Float("MarginRight", &P::GetMarginRight, &P::SetMarginRight);
    d.Float("MarginTop", &P::GetMarginTop, &P::SetMarginTop);
    d.Enum("Orientation", &P::GetOrientation, &P::SetOrientation, {"poPortrait", "poLandScape", "poDefault"})
        .Default(poPortrait);
    d.Float("ScaleX", &P::GetScaleX, &P::SetScaleX);
    d.Float("ScaleY", &P::GetScaleY, &P::SetScaleY);
    d.String("StatusFormat", &P::GetStatusFormat, &P::SetStatusFormat);
    d.Object("StatusText", &P::GetStatusText, &P::SetStatusText);
    d.Integer("TabShade", &P::GetTabShade, &P::SetTabShade).Default(0);
    d.Enum("TextBKMode", &P::GetTextBKMode, &P::SetTextBKMode, {"bkTransparent", "bkOpaque"}).Default(bkTransparent);
    d.String("Title", &P::GetTitle, &P::SetTitle);
    d.Enum("Units", &P::GetUnits, &P::SetUnits, {"unInch", "unMM", "unCM", "unPoint", "unUser"}).Default(unInch);
    d.Float("UnitsFactor", &P::GetUnitsFactor, &P::SetUnitsFactor);
}

void TSystemPrinter::SetTabShade(int32_t value) { FTabShade = std::clamp(value, 0, 100); }

void TSystemPrinter::SetUnits(TPrintUnits value) {
    FUnits = value;
    if (value != unUser) FUnitsFactor = UnitsFactorOf(value);
}

// Writes both members directly so that unit and factor stay a matching pair, as the initial unInch
// and 1.0 are. Generate passes the factor on only when the unit ends up as unUser.
void TSystemPrinter::SetUnitsFactor(double value) {
    if (value <= 0) return;
    FUnitsFactor = value;
    FUnits = UnitsOfFactor(value);
}

// ---- messages and defaults ----

namespace {
// The hook lives inside the function so that it exists on first use, even when it is installed
// during another file's static initialisation.
TVrOutputMessageHook& MessageHook() {
    static TVrOutputMessageHook hook;
    return hook;
}
}  // namespace

void SetVrOutputMessageHook(TVrOutputMessageHook hook) { MessageHook() = std::move(hook); }

void VrShowOutputMessage(const AnsiString& text) {
    if (MessageHook()) {
        MessageHook()(text);
    } else if (Application) {
        ShowMessage(text);
    }
}

// Returns the one shared object by reference, so a change made through it is seen by later callers
// in the whole process.
TVrOutputDefaults& VrOutputDefaults() {
    static TVrOutputDefaults defaults;
    return defaults;
}

// ---- TVrSystem ----

TVrSystem::TVrSystem(TComponent* AOwner)
    : TVPBaseComponent(AOwner),
      FSystemFiler(new TSystemFiler),
      FSystemPreview(new TSystemPreview),
      FSystemPrinter(new TSystemPrinter),
      FReportStrings(new TStringList) {
    // Includes the nine setups from first to last, which is the 511 declared as the property's
    // default.
    for (int s = ssAllowSetup; s <= ssAllowPreviewSetup; ++s) FSystemSetups.Include(TSystemSetup(s));
    FSystemOptions = TSystemOptions{soShowStatus, soAllowPrintFromPreview, soAllowSaveFromPreview, soPreviewModal};
}

// The built-in steps null these pointers when they free a window, so what remains here is a form
// some step left behind. An override that deletes its form has to null the pointer too, or the
// form is deleted a second time here.
TVrSystem::~TVrSystem() {
    delete FPreviewForm;
    delete FStatusForm;
    delete FSetupForm;
}

void TVrSystem::DeclareProperties(TPropTableBuilder& table) {
    using S = TVrSystem;
    TPropDeclarer<S> d(table);
    d.String("TitleSetup", &S::GetTitleSetup, &S::SetTitleSetup);
    d.String("TitleStatus", &S::GetTitleStatus, &S::SetTitleStatus);
    d.String("TitlePreview", &S::GetTitlePreview, &S::SetTitlePreview);
    // Nine names take bits 0 to 8, and with all of them set the value is 2^9 - 1 = 511, matching
    // the constructor's loop.
    d.Set("SystemSetups", &S::GetSystemSetups, &S::SetSystemSetups,
          {"ssAllowSetup", "ssAllowCopies", "ssAllowCollate", "ssAllowDuplex", "ssAllowDestPreview",
           "ssAllowDestPrinter", "ssAllowDestFile", "ssAllowPrinterSetup", "ssAllowPreviewSetup"})
        .Default(511);
    // Bits 2 to 5 are set: 4 + 8 + 16 + 32 = 60, that is soShowStatus, soAllowPrintFromPreview,
    // soAllowSaveFromPreview and soPreviewModal, the same four the constructor puts in.
    d.Set("SystemOptions", &S::GetSystemOptions, &S::SetSystemOptions,
          {"soUseFiler", "soWaitForOK", "soShowStatus", "soAllowPrintFromPreview", "soAllowSaveFromPreview",
           "soPreviewModal", "soNoGenerate"})
        .Default(60);
    d.Enum("DefaultDest", &S::GetDefaultDest, &S::SetDefaultDest, {"rdPreview", "rdPrinter", "rdFile"})
        .Default(rdPreview);
    d.Object("SystemFiler", &S::GetSystemFiler, &S::SetSystemFiler);
    d.Object("SystemPreview", &S::GetSystemPreview, &S::SetSystemPreview);
    d.Object("SystemPrinter", &S::GetSystemPrinter, &S::SetSystemPrinter);
}

// As with the two setters below, the settings are assigned into the object owned here. The passed
// pointer is not kept, and null changes nothing.
void TVrSystem::SetSystemFiler(TSystemFiler* value) {
    if (value) FSystemFiler->Assign(value);
}

void TVrSystem::SetSystemPreview(TSystemPreview* value) {
    if (value) FSystemPreview->Assign(value);
}

void TVrSystem::SetSystemPrinter(TSystemPrinter* value) {
    if (value) FSystemPrinter->Assign(value);
}

void TVrSystem::PreviewShow(TObject* sender) {
    if (FOnPreviewShow) FOnPreviewShow(sender);
}

// Sends one mode of a window step to its handler. The form is passed by reference to the member
// that holds it, so a handler creates the window by setting it and reports it gone by nulling it.
void TVrSystem::CallStep(TVrSystemEvent& event, void (TVrSystem::*builtIn)(TVrSystem*, TOverrideMode, TForm*&),
                         TOverrideMode mode, TForm*& form) {
    // The built-in step is stored in the event itself, so the event is no longer empty after its
    // first use and later tests of it succeed. The call through the member pointer is virtual, so
    // a derived class's step is the one that runs.
    if (!event)
        event = [this, builtIn](TVrSystem* system, TOverrideMode m, TForm*& f) { (this->*builtIn)(system, m, f); };
    // A copy: the handler may replace the event while it runs.
    const TVrSystemEvent handler = event;
    handler(this, mode, form);
}

void TVrSystem::Execute() {
    // Overwrites any destination set earlier, so a caller chooses it through DefaultDest. A setup
    // handler runs after this line and can still change it. Clearing FAborted keeps a cancel of
    // the previous run from ending this one.
    FReportDest = FDefaultDest;
    FAborted = false;
    if (FSystemSetups.Contains(ssAllowSetup)) {
        // Create stands outside the try, so a handler that fails in it gets no omFree call.
        CallStep(FOverrideSetup, &TVrSystem::SetupStep, omCreate, FSetupForm);
        try {
            CallStep(FOverrideSetup, &TVrSystem::SetupStep, omShow, FSetupForm);
            CallStep(FOverrideSetup, &TVrSystem::SetupStep, omWait, FSetupForm);
        } catch (...) {
            // The window is freed before the exception leaves, so a failed setup does not keep it
            // open.
            CallStep(FOverrideSetup, &TVrSystem::SetupStep, omFree, FSetupForm);
            throw;
        }
        CallStep(FOverrideSetup, &TVrSystem::SetupStep, omFree, FSetupForm);
    }
    // A cancel in the setup leaves before anything is recorded, so there is nothing for CleanUp to
    // do.
    if (FAborted) return;
    TVpPrinterDevice* device = GlobalPrinterDevice();
    // Worked out after the setup, so that copies chosen there count. With 3 copies and a device
    // limit of 1 it is true and PrintOutput replays the pages three times; with a limit of 99 it
    // is false. Having no printers counts as a limit of 1, and the device is then not asked.
    FEmulateCopies = (device->NoPrinters() ? 1 : device->MaxCopies()) < 2 && FSystemPrinter->GetCopies() > 1;

    // A VPS file written by the generation itself: removed again when the run does not complete.
    const bool vpsFile =
        FReportDest == rdFile && !FNativeOutput && !FFileRenderer && !FSystemOptions.Contains(soNoGenerate);
    // Has to be taken before Generate, as a later mark would already show the run's own writing.
    const TFileMark before = vpsFile ? MarkFile(FOutputFileName) : TFileMark{};
    auto dropPartialFile = [&] {
        // A file that stood there before and was not touched, for instance because the run was
        // cancelled early, is kept. Generate has destroyed its writer by the time this runs.
        if (vpsFile && !FOutputFileName.empty() && ChangedSince(FOutputFileName, before)) DeleteFile(FOutputFileName);
    };
    try {
        // A name left from an earlier run would win over the stream when PrintOutput picks its
        // input. With soNoGenerate nothing fills the name in again, so the pages then have to come
        // from the filer's Stream or, in smFile mode, from its FileName.
        if (FSystemFiler->GetStreamMode() != smFile) FSystemFiler->SetFileName("");
        Generate();
        if (FAborted) {
            dropPartialFile();
        } else {
            // In this case the pages went straight to the output file, so the filer need not hold
            // any.
            const bool writtenFile = FReportDest == rdFile && !FNativeOutput && !FFileRenderer;
            if (!writtenFile && FSystemFiler->GetFileName().empty() && !FSystemFiler->GetStream())
                RaiseReportError(MessageText("There are no generated pages to output."));
            switch (FReportDest) {
                case rdPrinter: PrintOutput(); break;
                case rdFile:
                    if (FNativeOutput) {
                        // Native file output takes the printer path; PrintOutput passes the output
                        // file name to the renderer.
                        PrintOutput();
                    } else if (FFileRenderer) {
                        RenderFileOutput();
                    } else if (FOverrideStatus) {
                        // The pages are already in the file, which leaves the status window. After
                        // a generation the handler has had omFree before, so it must accept it
                        // with a null form; the built-in step then deletes a null pointer, which
                        // does nothing.
                        CallStep(FOverrideStatus, &TVrSystem::StatusStep, omFree, FStatusForm);
                    }
                    break;
                case rdPreview: Preview(); break;
            }
        }
    } catch (...) {
        // A failure treats the output file like a cancel does, then the page stream is released
        // and the caller gets the original exception.
        dropPartialFile();
        CleanUp();
        throw;
    }
    CleanUp();
}

void TVrSystem::CleanUp() {
    // The filer lets go of the stream before it is destroyed, so it is not left with a dangling
    // pointer.
    if (FSystemFiler->GetStreamMode() == smMemory) {
        FSystemFiler->SetStream(nullptr);
        FMemoryStream.reset();
    }
    // The name may be empty when the run failed before the writer had one; then there is nothing
    // to delete.
    if ((FReportDest == rdPreview || FSystemOptions.Contains(soUseFiler) || FEmulateCopies) &&
        FSystemFiler->GetStreamMode() == smTempFile && !FSystemFiler->GetFileName().empty())
        DeleteFile(FSystemFiler->GetFileName());
}

void TVrSystem::Generate() {
    if (FSystemOptions.Contains(soNoGenerate)) return;
    // Assumes a cancel until the writer reports otherwise, so leaving early through an exception
    // shows as aborted. With soNoGenerate the method has returned above and FAborted stays false,
    // which lets the output go ahead.
    FAborted = true;
    CallStep(FOverrideStatus, &TVrSystem::StatusStep, omCreate, FStatusForm);
    FBaseReport = nullptr;
    std::unique_ptr<TVrVPSWriter> writer;
    // A failure is held back so that the writer and the status window are taken down in the same
    // order as after a success.
    std::exception_ptr failure;
    try {
        writer = std::make_unique<TVrVPSWriter>(GetOwner());
        FBaseReport = writer.get();
        TSystemPrinter& p = *FSystemPrinter;
        writer->SetCopies(p.GetCopies());
        writer->SetFirstPage(p.GetFirstPage());
        writer->SetLastPage(p.GetLastPage());
        writer->SetLineHeightMethod(p.GetLineHeightMethod());
        writer->SetLinesPerInch(p.GetLinesPerInch());
        writer->SetMarginBottom(p.GetMarginBottom());
        writer->SetMarginLeft(p.GetMarginLeft());
        writer->SetMarginRight(p.GetMarginRight());
        writer->SetMarginTop(p.GetMarginTop());
        writer->SetOrientation(p.GetOrientation());
        writer->SetScaleX(p.GetScaleX());
        writer->SetScaleY(p.GetScaleY());
        writer->SetStatusFormat(p.GetStatusFormat());
        writer->GetStatusText()->Assign(p.GetStatusText());
        writer->SetTabShade(p.GetTabShade());
        writer->SetTextBKMode(p.GetTextBKMode());
        writer->SetTitle(p.GetTitle());
        writer->SetUnits(p.GetUnits());
        // For the other units SetUnits alone settles the matter; a user unit has no factor of its
        // own, so it has to be passed along.
        if (p.GetUnits() == unUser) writer->SetUnitsFactor(p.GetUnitsFactor());
        // Without a printer the writer keeps its own collate and duplex settings.
        if (!GlobalPrinterDevice()->NoPrinters()) {
            writer->SetCollate(p.GetCollate());
            writer->SetDuplex(p.GetDuplex());
        }

        TSystemFiler& f = *FSystemFiler;
        writer->SetAccuracyMethod(f.GetAccuracyMethod());
        writer->SetFileName(f.GetFileName());
        // Replaces the status format and text taken from the printer settings above, so with the
        // initial settings generation shows "Generating page %p" and not "Printing page %p".
        writer->SetStatusFormat(f.GetStatusFormat());
        writer->GetStatusText()->Assign(f.GetStatusText());
        // Memory mode reaches the writer as smUser on a stream owned by this object, because the
        // pages have to outlive the writer, which is destroyed before any output starts. The filer
        // itself stays in smMemory, which is what CleanUp goes by.
        if (f.GetStreamMode() == smMemory) {
            writer->SetStreamMode(smUser);
            FMemoryStream = std::make_unique<TMemoryStream>();
            f.SetStream(FMemoryStream.get());
        } else {
            writer->SetStreamMode(f.GetStreamMode());
        }
        writer->SetStream(f.GetStream());
        // Overrides the mode and name set above, in the writer alone. With a file renderer the
        // pages take the normal page stream instead, and RenderFileOutput converts them
        // afterwards.
        if (FReportDest == rdFile && !FFileRenderer) {
            if (!FNativeOutput) {
                writer->SetStreamMode(smFile);
                writer->SetFileName(FOutputFileName);
            } else {
                writer->SetOutputName(FOutputFileName);
            }
        }

        writer->SetOnPrint(FOnPrint);
        writer->SetOnPrintPage(FOnPrintPage);
        writer->SetOnBeforePrint(FOnBeforePrint);
        writer->SetOnAfterPrint(FOnAfterPrint);
        writer->SetOnNewPage(FOnNewPage);
        writer->SetOnNewColumn(FOnNewColumn);
        writer->SetOnPrintHeader(FOnPrintHeader);
        writer->SetOnPrintFooter(FOnPrintFooter);
        writer->SetOnEndOfSection(FOnEndOfSection);

        // Must come after FBaseReport is set, since the built-in step attaches its progress label
        // to it, and before Execute, which would otherwise run without the window.
        CallStep(FOverrideStatus, &TVrSystem::StatusStep, omShow, FStatusForm);
        writer->Execute();
        // Copied while the writer exists; the output stages give these strings to their renderers.
        FReportStrings->Assign(writer->GetMacroStrings());
        // The writer's answer replaces whatever FAborted held, so a cancel during generation has
        // to reach the writer; setting Aborted on this object in the meantime has no lasting
        // effect.
        FAborted = writer->GetAborted();
    } catch (...) {
        failure = std::current_exception();
    }
    // The writer is null when its construction failed; the filer's name then stays as it was.
    if (writer) {
        FStatusLabel = writer->GetStatusLabel();
        FSystemFiler->SetFileName(writer->GetFileName());
        // The writer goes before the status window, because its progress callback writes to a
        // label inside that window.
        writer.reset();
        FBaseReport = nullptr;
    }
    try {
        CallStep(FOverrideStatus, &TVrSystem::StatusStep, omFree, FStatusForm);
    } catch (...) {
        // The first failure wins: an error while freeing the window must not hide the one that
        // stopped the generation.
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

// Opens the recorded pages according to the stream mode. `owned` stays empty for smUser, so the
// owner's stream is not freed, though its position does move.
TStream* TVrSystem::OpenPageStream(std::unique_ptr<TStream>& owned) {
    TStream* stream = nullptr;
    switch (FSystemFiler->GetStreamMode()) {
        case smMemory: {
            if (!FSystemFiler->GetStream()) RaiseReportError(MessageText("There are no generated pages to output."));
            // The renderer reads a copy, and the recorded stream stays with the filer until
            // CleanUp.
            auto copy = std::make_unique<TMemoryStream>();
            copy->CopyFrom(*FSystemFiler->GetStream(), 0);
            owned = std::move(copy);
            stream = owned.get();
            break;
        }
        case smUser:
            if (!FSystemFiler->GetStream()) RaiseReportError(MessageText("StreamMode is smUser but Stream is nil"));
            stream = FSystemFiler->GetStream();
            break;
        case smFile:
        case smTempFile:
            // Others may read the file meanwhile but not write to it, until `owned` closes it.
            owned = std::make_unique<TFileStream>(FSystemFiler->GetFileName(), fmOpenRead | fmShareDenyWrite);
            stream = owned.get();
            break;
    }
    // Recording or an earlier reader may have left the position anywhere, and replay starts at the
    // first byte.
    stream->SetPosition(0);
    return stream;
}

void TVrSystem::PrintOutput() {
    TVrRenderPrinter render(nullptr);
    render.SetOnDecodeImage(FOnDecodeImage);
    render.GetMacroStrings()->Assign(FReportStrings.get());
    render.SetOutputFileName(FOutputFileName);
    // A printer that cannot make copies itself gets the pages once per copy.
    const int32_t renders = FEmulateCopies ? FSystemPrinter->GetCopies() : 1;
    for (int32_t i = 0; i < renders; ++i) {
        // A file name takes precedence over the stream; Execute clears stale names for this
        // reason.
        if (FSystemFiler->GetFileName().empty()) {
            TStream* stream = FSystemFiler->GetStream();
            if (!stream) RaiseReportError(MessageText("There are no generated pages to output."));
            // Needed on each pass, since the one before has read the stream through.
            stream->SetPosition(0);
            render.Render(stream);
        } else {
            render.RenderFile(FSystemFiler->GetFileName());
        }
        // Ends this pass's input before the next copy opens it again.
        render.CloseInput();
    }
}

void TVrSystem::RenderFileOutput() {
    // Reaches an override that kept its window after generation; the built-in step has already
    // nulled the form, so it is not called again.
    if (FOverrideStatus && FStatusForm) CallStep(FOverrideStatus, &TVrSystem::StatusStep, omFree, FStatusForm);
    std::unique_ptr<TStream> owned;
    TStream* stream = OpenPageStream(owned);
    FFileRenderer->GetMacroStrings()->Assign(FReportStrings.get());
    FFileRenderer->SetOnDecodeImage(FOnDecodeImage);
    FFileRenderer->SetOutputFileName(FOutputFileName);
    FFileRenderer->Render(stream);
    // The file renderer outlives this method but the stream in `owned` does not, so the input is
    // closed before returning.
    FFileRenderer->CloseInput();
}

// Returns once the window is done with: a modal preview blocks in the show step, a modeless one in
// the wait step. CleanUp relies on this, as it removes the pages the window reads.
void TVrSystem::Preview() {
    CallStep(FOverridePreview, &TVrSystem::PreviewStep, omCreate, FPreviewForm);
    try {
        CallStep(FOverridePreview, &TVrSystem::PreviewStep, omShow, FPreviewForm);
        CallStep(FOverridePreview, &TVrSystem::PreviewStep, omWait, FPreviewForm);
    } catch (...) {
        CallStep(FOverridePreview, &TVrSystem::PreviewStep, omFree, FPreviewForm);
        throw;
    }
    CallStep(FOverridePreview, &TVrSystem::PreviewStep, omFree, FPreviewForm);
}

// ---- the built-in window steps ----

void TVrSystem::SetupStep(TVrSystem*, TOverrideMode OverrideMode, TForm*& OverrideForm) {
    switch (OverrideMode) {
        case omCreate: {
            auto* form = new TVPSetupForm(this);
            form->SetCaption(FTitleSetup);
            form->ReportSystem = this;
            OverrideForm = form;
            break;
        }
        case omShow:
            // A form of another class, set by an override, makes the cast null and is not shown
            // here.
            if (auto* form = dynamic_cast<TVPSetupForm*>(OverrideForm)) {
                form->PreviewSetup = 0;
                // Execute tests FAborted right after the setup and ends the run.
                if (form->ShowModal() == mrCancel) FAborted = true;
            }
            break;
        // ShowModal has already waited for the user.
        case omWait: break;
        case omFree:
            delete OverrideForm;
            OverrideForm = nullptr;
            break;
    }
}

void TVrSystem::StatusStep(TVrSystem*, TOverrideMode OverrideMode, TForm*& OverrideForm) {
    // Applies to omFree as well: if the option is switched off while the window is open, the
    // window stays until this object is destroyed.
    if (!FSystemOptions.Contains(soShowStatus)) return;
    switch (OverrideMode) {
        case omCreate: {
            auto* form = new TVpStatusForm(this);
            form->SetCaption(FTitleStatus);
            form->ReportSystem = this;
            OverrideForm = form;
            break;
        }
        case omShow: {
            auto* form = dynamic_cast<TVpStatusForm*>(OverrideForm);
            if (!form) break;
            if (FBaseReport) {
                TLabel* label = form->StatusLabel;
                TBaseReport* report = FBaseReport;
                // The window stays responsive while pages are generated: each new page's status lets
                // the queued messages (a click on Cancel among them) through.
                FBaseReport->SetStatusLabel([label, report](const AnsiString& caption) {
                    label->SetCaption(caption);
                    if (Application && !report->GetNoMessagePump()) Application->ProcessMessages();
                });
            }
            form->CancelButton->SetCaption(MessageText("Cancel"));
            form->CancelButton->SetModalResult(mrCancel);
            form->Show();
            break;
        }
        case omWait: {
            auto* form = dynamic_cast<TVpStatusForm*>(OverrideForm);
            if (!form || !FSystemOptions.Contains(soWaitForOK)) break;
            form->CancelButton->SetCaption(MessageText("Ok"));
            form->CancelButton->SetModalResult(mrOk);
            // Cleared first, so that an earlier close does not end the wait at once.
            form->FormClosed = false;
            while (!form->FormClosed && form->GetVisible() && Application) Application->HandleMessage();
            break;
        }
        case omFree:
            delete OverrideForm;
            OverrideForm = nullptr;
            break;
    }
}

void TVrSystem::PreviewStep(TVrSystem*, TOverrideMode OverrideMode, TForm*& OverrideForm) {
    switch (OverrideMode) {
        case omCreate: {
            auto* form = new TVeroPreviewForm(this);
            form->SetCaption(FTitlePreview);
            form->SetWidth(FSystemPreview->GetFormWidth());
            form->SetHeight(FSystemPreview->GetFormHeight());
            form->SetWindowState(FSystemPreview->GetFormState());
            form->ReportSystem = this;
            form->AfterPreviewPrintEvent = FOnAfterPreviewPrint;
            OverrideForm = form;
            break;
        }
        case omShow: {
            auto* form = dynamic_cast<TVeroPreviewForm*>(OverrideForm);
            if (!form) break;
            TVrRenderPreview* preview = form->GetRenderPreview();
            TVrRenderPrinter* printer = form->GetRenderPrinter();
            // The preview window can also print, so both of its renderers need the strings and the
            // image event. The casts give the list one common element type.
            for (TVPRender* render : {static_cast<TVPRender*>(preview), static_cast<TVPRender*>(printer)}) {
                render->GetMacroStrings()->Assign(FReportStrings.get());
                render->SetOnDecodeImage(FOnDecodeImage);
            }
            const TSystemPreview& s = *FSystemPreview;
            preview->SetGridHoriz(s.GetGridHoriz());
            preview->SetGridPen(s.GetGridPen());
            preview->SetGridVert(s.GetGridVert());
            preview->SetMarginMethod(s.GetMarginMethod());
            preview->SetMarginPercent(s.GetMarginPercent());
            preview->SetShadowDepth(s.GetShadowDepth());
            preview->SetMonochrome(s.GetMonochrome());
            preview->SetPageInc(s.GetPageInc());
            preview->SetRulerType(s.GetRulerType());
            preview->SetZoomFactor(s.GetZoomFactor());
            preview->SetZoomInc(s.GetZoomInc());
            // Runs after the settings are copied, so a handler can override them, and before the
            // pages are loaded.
            if (FOnPreviewSetup) FOnPreviewSetup(preview);
            // The window gets both the name and the stream; the stream still belongs to the run or
            // its owner and has to last as long as the window reads it.
            form->InputFileName = FSystemFiler->GetFileName();
            form->InputStream = FSystemFiler->GetStream();
            form->InitFromStream();
            if (FSystemOptions.Contains(soPreviewModal)) {
                form->ShowModal();
            } else {
                form->Show();
            }
            break;
        }
        case omWait: {
            // A modal window has already waited in the show step. A modeless one holds the run
            // here until it is hidden.
            if (FSystemOptions.Contains(soPreviewModal) || !OverrideForm) break;
            while (OverrideForm->GetVisible()) {
                // Looks about four times a second, so a click may take up to 250 ms to be handled.
                // The form must stay alive during the loop, which keeps asking it whether it is
                // visible.
                Sleep(250);
                if (Application) Application->ProcessMessages();
            }
            break;
        }
        case omFree:
            // Closes the page file before the window goes and before CleanUp tries to delete a
            // temporary one, since Windows normally refuses to delete a file that is still open.
            if (auto* form = dynamic_cast<TVeroPreviewForm*>(OverrideForm);
                form && (FSystemFiler->GetStreamMode() == smFile || FSystemFiler->GetStreamMode() == smTempFile))
                form->GetRenderPreview()->CloseInput();
            delete OverrideForm;
            OverrideForm = nullptr;
            break;
    }
}
