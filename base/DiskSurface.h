#pragma once

namespace Tarvelin {

// A side of the disk. Whole-disk jobs visit the lower side of a cylinder before the upper.
enum class DiskSurface : int {
    Upper = 0,  // head 1, odd Amiga track numbers, selected with "["
    Lower = 1,  // head 0, even Amiga track numbers, selected with "]"
};

inline int headOf(DiskSurface side) { return side == DiskSurface::Upper ? 1 : 0; }

}  // namespace Tarvelin
