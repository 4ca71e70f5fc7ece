// Pixel operations of the back effects on 24-bit and 32-bit bitmaps (the device format counts as
// 32-bit). Each reads rectangle R of Source and writes the result at At in Target, which may be
// Source itself. A source of another format is copied to the target unchanged; a target of
// another format than the source takes the source's format.
#pragma once

#include <cstdint>

#include "platform/gfx/GdiTypes.h"
#include "platform/rtl/Exceptions.h"

class TBitmap;

KELBOR_DECLARE_EXCEPTION(EELMWrongPixelFormat, Exception);

// Whether the bitmap is 24-bit or 32-bit.
bool ELMIsTrueColor(const TBitmap& Bitmap);
// Raises EELMWrongPixelFormat "Wrong PixelFormat in <Role> bitmap!" unless 24-bit or 32-bit.
void ELMCheckPixelFormat(const TBitmap& Bitmap, const char* Role);

// Rows swapped top to bottom.
void ELMPixelFlipVertical(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At);
// Each row's pixels in reverse order.
void ELMPixelFlipHorizontal(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At);
// Grey round(0.3 red) + round(0.59 green) + round(0.11 blue), each rounded half to even.
void ELMPixelGrayScale(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At);
// Every colour byte complemented.
void ELMPixelInvert(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At);
// Amount (-255..255) added to each colour byte, clamped to 0..255.
void ELMPixelBrightness(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At, int32_t Amount);
// Each colour byte of Target = Source2 + round(Strength * (Source1 - Source2)), over the area all
// three share. Raises EELMWrongPixelFormat naming the role ("Source 1", "Source 2", "Target") of
// a bitmap that is not 24-bit or 32-bit.
void ELMPixelBlend(TBitmap& Source1, TBitmap& Source2, TBitmap& Target, float Strength);
