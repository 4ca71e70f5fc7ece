// Picture controls of a report page. TVeroBaseImage finds a picture when it prints (from a data
// field of a data view, or from the file FileLink names), fits it into its bounds by MatchSide and
// hands it to the engine; without a picture it prints a grey crossed box, and a null field prints
// nothing. TVeroGraphicImage keeps a stored picture (Image) that a loaded one replaces for one
// print. TVeroBitmap works with BMP (and PNG) pictures, TVeroMetaFile with EMF and placeable WMF
// metafiles; metafile bytes that form no metafile are kept and print the crossed box.
//
// A picture whose pixel width or height is 0 counts as no picture (the fit divides by them).
//
// The stored picture is written as the defined binary property "Image": the graphic's own bytes
// (a BMP file for a bitmap, the metafile's bytes as read).
#pragma once

#include <cstdint>
#include <memory>

#include "report/model/VrClass.h"

class TGraphic;
class TStream;
class TVeroBaseDataView;
struct TRect;

enum TMatchSide : uint8_t { msWidth, msHeight, msBoth, msInside };

class TVeroBaseImage : public TVeroControl {
    KELBOR_CLASS(TVeroBaseImage, TVeroControl)
public:
    explicit TVeroBaseImage(TComponent* AOwner);
    ~TVeroBaseImage() override;
    // Published: MatchSide, FileLink, DataField, DataView (bounds inherited).
    static void DeclareProperties(TPropTableBuilder& table);

    void Print(TBaseReport* engine) override;
    void Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Replaces the loaded picture by the one the stream holds from its position on; data that
    // forms no picture leaves none.
    virtual void LoadImageFromStream(TStream& stream) = 0;
    virtual bool HasImage() const = 0;
    virtual void ReleaseImage() = 0;
    virtual int32_t ImageWidth() const = 0;
    virtual int32_t ImageHeight() const = 0;
    virtual void DrawImage(TCanvas* canvas, const TRect& rect) = 0;
    // Draws the picture into the rectangle (inches).
    virtual void PrintImage(TBaseReport* engine, double x1, double y1, double x2, double y2) = 0;
    virtual AnsiString ImageName() const;
    virtual AnsiString ImageFilter() const;

    // Loads the named file when it exists; a missing file loads nothing.
    void LoadImageFromFile(const AnsiString& fileName);

    TMatchSide GetMatchSide() const { return FMatchSide; }
    void SetMatchSide(TMatchSide value) { FMatchSide = value <= msInside ? value : msWidth; }
    const AnsiString& GetFileLink() const { return FFileLink; }
    // Stored without leading and trailing blanks and control characters.
    void SetFileLink(const AnsiString& value);
    const AnsiString& GetDataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }
    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);

private:
    // Loads the picture of the data field or the file; false when a null field asks for nothing.
    bool FindPicture();

    TMatchSide FMatchSide = msWidth;
    AnsiString FFileLink;
    AnsiString FDataField;
    TVeroBaseDataView* FDataView = nullptr;
};

class TVeroGraphicImage : public TVeroBaseImage {
    KELBOR_CLASS(TVeroGraphicImage, TVeroBaseImage)
public:
    explicit TVeroGraphicImage(TComponent* AOwner);
    ~TVeroGraphicImage() override;
    static void DeclareProperties(TPropTableBuilder&) {}
    void DefineProperties(TFiler& filer) override;

    void LoadImageFromStream(TStream& stream) override;
    void ReleaseImage() override;
    int32_t ImageWidth() const override;
    int32_t ImageHeight() const override;
    void DrawImage(TCanvas* canvas, const TRect& rect) override;

    // A new empty graphic of the class's kind.
    virtual std::unique_ptr<TGraphic> CreateGraphic() const = 0;
    // The loaded picture when there is one, else the stored Image.
    TGraphic* CurrentGraphic() const { return FLoaded ? FLoaded.get() : FImage.get(); }
    TGraphic* GetImage() const { return FImage.get(); }
    // Replaces the stored picture by a new one of the class's kind holding a copy of `value`.
    void SetImage(const TGraphic* value);

protected:
    // Called by the constructors of the concrete classes.
    void CreateStoredImage();

private:
    std::unique_ptr<TGraphic> FImage;
    std::unique_ptr<TGraphic> FLoaded;
};

class TVeroBitmap : public TVeroGraphicImage {
    KELBOR_CLASS(TVeroBitmap, TVeroGraphicImage)
public:
    explicit TVeroBitmap(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    // The current picture is a bitmap with pixels.
    bool HasImage() const override;
    void PrintImage(TBaseReport* engine, double x1, double y1, double x2, double y2) override;
    AnsiString ImageName() const override;
    AnsiString ImageFilter() const override;
    std::unique_ptr<TGraphic> CreateGraphic() const override;
};

class TVeroMetaFile : public TVeroGraphicImage {
    KELBOR_CLASS(TVeroMetaFile, TVeroGraphicImage)
public:
    explicit TVeroMetaFile(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    // The current picture is a metafile the graphics layer recognises.
    bool HasImage() const override;
    void PrintImage(TBaseReport* engine, double x1, double y1, double x2, double y2) override;
    AnsiString ImageName() const override;
    AnsiString ImageFilter() const override;
    std::unique_ptr<TGraphic> CreateGraphic() const override;
};

// Registers TVeroBitmap and TVeroMetaFile (idempotent).
void RegisterVeroCsImageClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroCsImage();
