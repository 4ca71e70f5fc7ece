// The horizontal alignment of a caption, shared by controls and components that draw text.
#pragma once

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
