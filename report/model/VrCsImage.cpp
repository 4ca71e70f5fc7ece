/*
 * Finds a control's picture, fits it into the bounds and sends it to the print engine. Print asks
 * FindPicture to load a file or the bytes of a data field through LoadImageFromStream, then reads
 * the size and calls the concrete class's PrintImage. A loaded picture lives in FLoaded beside the
 * stored FImage; CurrentGraphic prefers the loaded one until ReleaseImage drops it at the end of
 * the print. The concrete classes supply the graphic's kind, the test for a usable picture and the
 * engine call.
 */
#include "report/model/VrCsImage.h"

#include <cstring>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Metafile.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrDefine.h"
#include "report/output/VpBase.h"
#include "report/output/VpDefine.h"

namespace {
// The bytes from the stream's position to its end.
std::vector<uint8_t> RestOf(TStream& stream) {
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (left <= 0) return {};
    // ReadBuffer is given a 32-bit count, so a larger size would be cut by the cast below.
    // EInvalidGraphic lets the callers handle it like any other bad picture data.
    if (left > INT32_MAX) throw EInvalidGraphic("The picture is too large.");
    std::vector<uint8_t> data(static_cast<size_t>(left));
    stream.ReadBuffer(data.data(), static_cast<int32_t>(left));
    return data;
}

// Calls ReleaseImage when a print is over, also after an error.
struct TReleaseImage {
    // A reference, so the guard must not outlive the control; Print keeps it on its own stack.
    TVeroBaseImage& Image;
    ~TReleaseImage() { Image.ReleaseImage(); }
};
}  // namespace

// ---- TVeroBaseImage ----

TVeroBaseImage::TVeroBaseImage(TComponent* AOwner) : TVeroControl(AOwner) {
    SetWidth(3.0);
    SetHeight(3.0);
}

TVeroBaseImage::~TVeroBaseImage() = default;

void TVeroBaseImage::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroBaseImage> d(table);
    // The names stand in the order of TMatchSide's values, so a new value needs its name at the
    // same place.
    d.Enum("MatchSide", &TVeroBaseImage::GetMatchSide, &TVeroBaseImage::SetMatchSide,
           {"msWidth", "msHeight", "msBoth", "msInside"})
        .Default(msWidth);
    d.String("FileLink", &TVeroBaseImage::GetFileLink, &TVeroBaseImage::SetFileLink);
    d.String("DataField", &TVeroBaseImage::GetDataField, &TVeroBaseImage::SetDataField);
    d.Object("DataView", &TVeroBaseImage::GetDataView, &TVeroBaseImage::SetDataView);
}

AnsiString TVeroBaseImage::ImageName() const { return MessageText("Image"); }

AnsiString TVeroBaseImage::ImageFilter() const { return MessageText("All Files") + " (*.*)|*.*"; }

void TVeroBaseImage::SetFileLink(const AnsiString& value) {
    const AnsiString trimmed = Trim(value);
    if (trimmed != FFileLink) FFileLink = trimmed;
}

// The view is not owned. The free notification moves along with the pointer, so that Notification
// can clear it when the view is destroyed.
void TVeroBaseImage::SetDataView(TVeroBaseDataView* value) {
    if (value == FDataView) return;
    if (FDataView != nullptr) FDataView->RemoveFreeNotification(this);
    FDataView = value;
    if (FDataView != nullptr) FDataView->FreeNotification(this);
}

void TVeroBaseImage::Notification(TComponent* component, TOperation operation) {
    TVeroControl::Notification(component, operation);
    if (operation == opRemove && component == FDataView) FDataView = nullptr;
}

void TVeroBaseImage::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroControl::Changing(oldComponent, newComponent);
    // Without the null test, a null oldComponent would match an unset FDataView and attach
    // newComponent to a control that had no view.
    if (oldComponent == nullptr || oldComponent != FDataView) return;
    SetDataView(newComponent != nullptr && newComponent->InheritsFrom(TVeroBaseDataView::StaticClass())
                    ? static_cast<TVeroBaseDataView*>(newComponent)
                    : nullptr);
}

void TVeroBaseImage::LoadImageFromFile(const AnsiString& fileName) {
    // Returning here leaves FLoaded alone, so a stored picture stays current when the linked file
    // is missing.
    if (fileName.empty() || !FileExists(fileName)) return;
    TFileStream stream(fileName, fmOpenRead);
    LoadImageFromStream(stream);
}

// True means that Print should go on, not that a picture was loaded; the stored picture or the
// crossed box may still follow.
bool TVeroBaseImage::FindPicture() {
    if (FDataView == nullptr || FDataField.empty()) {
        LoadImageFromFile(FFileLink);
        return true;
    }
    TVeroDataField* field = FDataView->FieldByName(FDataField);
    // An unknown field name does not fall back to FileLink.
    if (field == nullptr) return true;
    if (field->IsNull()) return false;
    // Only the low seven bits are compared, so a set top bit does not keep a string field from
    // being read as a file name.
    if ((field->DataType() & 0x7F) == dtString) {
        LoadImageFromFile(ExpandFileName(field->AsString()));
        return true;
    }
    const uint8_t* bytes = field->AsBlob();
    const int32_t size = field->DataSize();
    TMemoryStream data;
    if (bytes != nullptr && size > 0) data.WriteBuffer(bytes, size);
    // RestOf reads from the current position, which stands at the end after the write.
    data.SetPosition(0);
    LoadImageFromStream(data);
    return true;
}

void TVeroBaseImage::Print(TBaseReport* engine) {
    if (!IsVisible() || engine == nullptr) return;
    TReleaseImage release{*this};
    if (!FindPicture()) return;
    double x1 = XU2I(PageLeft()), y1 = YU2I(PageTop()), x2 = XU2I(PageRight()), y2 = YU2I(PageBottom());
    // Held as doubles, so the divisions below keep their fractions.
    const double w = HasImage() ? ImageWidth() : 0, h = HasImage() ? ImageHeight() : 0;
    if (w > 0 && h > 0) {
        TMatchSide side = FMatchSide;
        // Compares the two aspect ratios by cross-multiplying. A 200 by 100 picture in a 3 by 3
        // box gives 600 > 300, so the width is filled and the height becomes 100 * 3 / 200 = 1.5.
        // A 100 by 200 picture gives 300 > 600, which is false, so the height is filled and the
        // width becomes 1.5.
        if (side == msInside) side = w * (y2 - y1) > h * (x2 - x1) ? msWidth : msHeight;
        // The top left corner stays fixed. Plain msWidth or msHeight may run past the bottom or
        // right bound, while msBoth keeps all four edges and so may distort the picture.
        if (side == msWidth)
            y2 = y1 + h * (x2 - x1) / w;
        else if (side == msHeight)
            x2 = x1 + w * (y2 - y1) / h;
        PrintImage(engine, x1, y1, x2, y2);
        return;
    }
    engine->SetPen(TColor(0x808080), psSolid, 1, pmCopy);
    engine->SetBrush(TColor(0), bsClear, nullptr);
    engine->Rectangle(x1, y1, x2, y2);
    engine->MoveTo(x1, y1);
    engine->LineTo(x2, y2);
    engine->MoveTo(x1, y2);
    engine->LineTo(x2, y1);
}

// ---- TVeroGraphicImage ----

TVeroGraphicImage::TVeroGraphicImage(TComponent* AOwner) : TVeroBaseImage(AOwner) {}

TVeroGraphicImage::~TVeroGraphicImage() = default;

void TVeroGraphicImage::DefineProperties(TFiler& filer) {
    TVeroBaseImage::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Image",
        [this](TStream& stream) {
            // The bytes are decoded into a separate graphic, so FImage stays untouched while they
            // are read. Empty data stores an empty graphic.
            std::unique_ptr<TGraphic> image = CreateGraphic();
            const std::vector<uint8_t> data = RestOf(stream);
            try {
                if (!data.empty()) image->LoadFromBytes(data);
            } catch (const EInvalidGraphic& e) {
                RaiseVeroError("Invalid picture data: " + AnsiString(e.what()));
            }
            FImage = std::move(image);
        },
        [this](TStream& stream) { FImage->SaveToStream(stream); }, FImage != nullptr && !FImage->Empty());
}

// Drops only the loaded picture; CurrentGraphic then returns the stored one again.
void TVeroGraphicImage::ReleaseImage() { FLoaded.reset(); }

// CreateGraphic is pure virtual in this class, so the constructor here cannot reach the override;
// the concrete constructors make this call instead.
void TVeroGraphicImage::CreateStoredImage() { FImage = CreateGraphic(); }

void TVeroGraphicImage::LoadImageFromStream(TStream& stream) {
    ReleaseImage();
    // FLoaded is set before it is filled and is then what CurrentGraphic returns, so each failure
    // below must release it.
    FLoaded = CreateGraphic();
    try {
        const std::vector<uint8_t> data = RestOf(stream);
        FLoaded->LoadFromBytes(data);
    } catch (const EInvalidGraphic&) {
        // Data that forms no picture leaves none.
        ReleaseImage();
        return;
    } catch (...) {
        ReleaseImage();
        throw;
    }
    // HasImage looks at FLoaded here. Bytes that load but give no usable picture are dropped,
    // which makes the stored picture current.
    if (!HasImage()) ReleaseImage();
}

int32_t TVeroGraphicImage::ImageWidth() const {
    const TGraphic* graphic = CurrentGraphic();
    return graphic != nullptr ? graphic->GetWidth() : 0;
}

int32_t TVeroGraphicImage::ImageHeight() const {
    const TGraphic* graphic = CurrentGraphic();
    return graphic != nullptr ? graphic->GetHeight() : 0;
}

void TVeroGraphicImage::DrawImage(TCanvas* canvas, const TRect& rect) {
    if (TGraphic* graphic = CurrentGraphic(); graphic != nullptr && canvas != nullptr) graphic->Draw(canvas, rect);
}

// The copy travels as bytes and replaces FImage only once it has loaded, so an exception keeps the
// old picture. A null or empty value stores an empty graphic.
void TVeroGraphicImage::SetImage(const TGraphic* value) {
    std::unique_ptr<TGraphic> image = CreateGraphic();
    if (value != nullptr && !value->Empty()) image->LoadFromBytes(value->SaveToBytes());
    FImage = std::move(image);
}

// ---- TVeroBitmap ----

TVeroBitmap::TVeroBitmap(TComponent* AOwner) : TVeroGraphicImage(AOwner) { CreateStoredImage(); }

bool TVeroBitmap::HasImage() const {
    const auto* bitmap = dynamic_cast<const TBitmap*>(CurrentGraphic());
    return bitmap != nullptr && bitmap->Surface() != nullptr;
}

void TVeroBitmap::PrintImage(TBaseReport* engine, double x1, double y1, double x2, double y2) {
    // The cast relies on CreateGraphic, which makes both the stored and the loaded graphic a
    // TBitmap.
    engine->PrintBitmapRect(x1, y1, x2, y2, static_cast<TBitmap*>(CurrentGraphic()));
}

AnsiString TVeroBitmap::ImageName() const { return MessageText("Bitmap"); }

AnsiString TVeroBitmap::ImageFilter() const { return MessageText("Bitmap Files") + " (*.bmp)|*.bmp"; }

std::unique_ptr<TGraphic> TVeroBitmap::CreateGraphic() const { return std::make_unique<TBitmap>(); }

// ---- TVeroMetaFile ----

TVeroMetaFile::TVeroMetaFile(TComponent* AOwner) : TVeroGraphicImage(AOwner) { CreateStoredImage(); }

void TVeroMetaFile::PrintImage(TBaseReport* engine, double x1, double y1, double x2, double y2) {
    // StretchDraw takes a TRect, so the inch positions are converted first, unlike in TVeroBitmap,
    // which passes them on as they are.
    const TRect rect{engine->XI2D(x1), engine->YI2D(y1), engine->XI2D(x2), engine->YI2D(y2)};
    engine->StretchDraw(rect, CurrentGraphic());
}

bool TVeroMetaFile::HasImage() const {
    const auto* metafile = dynamic_cast<const TMetafile*>(CurrentGraphic());
    return metafile != nullptr && metafile->GetFormat() != mfNone;
}

AnsiString TVeroMetaFile::ImageName() const { return MessageText("MetaFile"); }

AnsiString TVeroMetaFile::ImageFilter() const { return MessageText("MetaFile Files") + "(*.emf;*.wmf)|*.emf;*.wmf"; }

std::unique_ptr<TGraphic> TVeroMetaFile::CreateGraphic() const { return std::make_unique<TMetafile>(); }

// ---- registration ----

void RegisterVeroCsImageClasses() {
    // The static's initialiser runs once, so later calls register nothing.
    static const bool done = [] {
        RegisterVeroClasses("VrCsStd", {TVeroBitmap::StaticClass(), TVeroMetaFile::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroCsImage() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroCsImageClasses);
        return true;
    }();
    (void)done;
}
