// A shown headless form holding a scroll box, for the preview renderer's tests (kept apart from
// the report headers, as ModalDriver.h explains).
#pragma once

#include <cstdint>

class TScrollBox;
class TForm;

class TPreviewHost {
public:
    // Starts a headless session and shows a form with a `width` x `height` scroll box.
    TPreviewHost(int32_t width, int32_t height);
    ~TPreviewHost();
    TPreviewHost(const TPreviewHost&) = delete;
    TPreviewHost& operator=(const TPreviewHost&) = delete;

    TScrollBox* Box() const { return FBox; }
    void FreeBox();
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    bool VertBarShown() const;
    int32_t HorzRange() const;
    int32_t VertRange() const;
    // The number of child controls of the box.
    int32_t BoxChildren() const;
    int Cursor() const;
    void Pump();

private:
    TForm* FForm = nullptr;
    TScrollBox* FBox = nullptr;
};
