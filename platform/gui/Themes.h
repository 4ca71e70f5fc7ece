// The theme library's stand-in: it reports itself not loaded and no theme active, so every
// caller takes its classic drawing path. The calls exist so that such code compiles unchanged.
#pragma once

#include <cstdint>

#include "platform/gui/Windows.h"

using HTHEME = intptr_t;
constexpr int32_t S_OK = 0;
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr uint32_t STAP_ALLOW_NONCLIENT = 1, STAP_ALLOW_CONTROLS = 2, STAP_ALLOW_WEBCONTENT = 4;

inline bool ThemeLibraryLoaded() { return false; }
inline bool IsThemeActive() { return false; }
inline bool IsAppThemed() { return false; }
inline HTHEME OpenThemeData(HWND, const char*) { return 0; }
inline int32_t CloseThemeData(HTHEME) { return E_FAIL; }
inline int32_t DrawThemeBackground(HTHEME, HDC, int32_t, int32_t, const TRect*, const TRect*) { return E_FAIL; }
inline int32_t DrawThemeParentBackground(HWND, HDC, const TRect*) { return E_FAIL; }
inline void SetThemeAppProperties(uint32_t) {}
inline uint32_t GetThemeAppProperties() { return 0; }
