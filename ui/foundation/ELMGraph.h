// The drawing vocabulary shared by the library's settings objects, drawing procedures and
// controls; values in order from 0, one byte each.
#pragma once

#include <cstdint>

enum TELMThreeDStyle : uint8_t {
    tdNone,
    tdSunken,
    tdRaised,
    tdSunkenShadow,
    tdRaisedShadow,
    tdPColorSunken,
    tdPColorRaised,
    tdShadow,
    tdOutline,
    tdExtrude,
    tdExtrudeEnh
};
enum TELMThreeDOrientation : uint8_t { toBottomLeft, toBottomRight, toTopLeft, toTopRight };
enum TELMDisabledStyle : uint8_t { dsAuto, dsStandard, ds3d, dsNone };
// Degrees, 0 to 360.
using TELMAngle = uint16_t;
