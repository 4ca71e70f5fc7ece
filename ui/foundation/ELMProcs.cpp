// Rectangles, numbers and folders.
#include <algorithm>
#include <cmath>

#include "platform/os/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMProcs.h"

// Moves the edges by signed deltas, so growing a rectangle takes negative DL and DT with positive
// DR and DB.
void ELMInflateRectExt(TRect& R, int32_t DL, int32_t DT, int32_t DR, int32_t DB) {
    R.Left += DL;
    R.Top += DT;
    R.Right += DR;
    R.Bottom += DB;
}

void ELMRectSize(const TRect& R, int32_t& W, int32_t& H) {
    W = R.Width();
    H = R.Height();
}

bool ELMRectInRect(const TRect& Inner, const TRect& Outer) {
    // A rectangle that shares Outer's right or bottom edge fails: with Outer 0..10, an Inner
    // ending at 10 is not inside.
    return PtInRect(Outer, TPoint{Inner.Left, Inner.Top}) && PtInRect(Outer, TPoint{Inner.Right, Inner.Bottom});
}

void ELMFitRect(const TRect& Source, const TRect& Dest, TRect& R) {
    // R is overwritten before the sizes are read, so it must be a different object from Source and
    // Dest. An empty Source leaves this zero-size result and avoids a division by zero.
    R = TRect{Dest.Left, Dest.Top, Dest.Left, Dest.Top};
    if (Source.Width() <= 0 || Source.Height() <= 0) return;
    // The smaller ratio keeps both sides within Dest: 200x100 into 100x100 scales by 0.5 to
    // 100x50.
    const double scale = std::min(double(Dest.Width()) / Source.Width(), double(Dest.Height()) / Source.Height());
    R.Right = Dest.Left + static_cast<int32_t>(std::lround(Source.Width() * scale));
    R.Bottom = Dest.Top + static_cast<int32_t>(std::lround(Source.Height() * scale));
}

TRect ELMRotatedRectBounds(const TRect& R, int32_t Angle) {
    if (Angle == 0) return R;
    const double a = Angle * M_PI / 180.0;
    const double w = R.Width(), h = R.Height();
    // Absolute values keep the extents positive in every quadrant; 100x50 at 90 degrees becomes
    // 50x100.
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return TRect{0, 0, static_cast<int32_t>(std::lround(w * c + h * s)),
                 static_cast<int32_t>(std::lround(w * s + h * c))};
}

int32_t ELMMaxOf(const std::vector<int32_t>& Values) {
    // An empty list gives 0, which a caller can't tell from a real 0.
    return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end());
}

int32_t ELMMinOf(const std::vector<int32_t>& Values) {
    return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

long double ELMMinOfExt(const std::vector<long double>& Values) {
    return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

int32_t ELMIncrement(int32_t& I) { return ++I; }

void ELMGetPrefixPath(TELMPathPrefix Prefix, bool WithBackslash, AnsiString& Path) {
    switch (Prefix) {
        case ppWindows:
        case ppSystem: Path = GetSettingsFolder(); break;
        case ppProgram: Path = GetProgramFolder(); break;
        // Path is input as well here: the caller's own folder stays and just its trailing
        // separator is adjusted below.
        case ppFixed: break;
    }
    Path = WithBackslash ? IncludeTrailingPathDelimiter(Path) : ExcludeTrailingPathDelimiter(Path);
}

AnsiString ELMProgramPath() { return IncludeTrailingPathDelimiter(GetProgramFolder()); }
