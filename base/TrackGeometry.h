#pragma once
// The two Amiga disk densities and the sizes that follow from them. Every "DD or HD?"
// question of the core is answered here. Plain constants only, so it includes nothing.

namespace Tarvelin {

using ByteCount = decltype(sizeof(0));

inline constexpr int DdSectorsPerTrack = 11;
inline constexpr int HdSectorsPerTrack = 22;
inline constexpr int MaxSectorsPerTrack = HdSectorsPerTrack;
inline constexpr ByteCount SectorDataBytes = 512;
inline constexpr ByteCount DdTrackBytes = 13888;  // MFM bytes the board sends for one track
inline constexpr ByteCount HdTrackBytes = 27776;

inline constexpr int HighestCylinder = 81;    // the board seeks to cylinders 0 to 81
inline constexpr int StandardCylinders = 80;  // an ordinary disk and ADF: cylinders 0 to 79
inline constexpr int DiskHeads = 2;

struct TrackGeometry {
    int sectorsPerTrack;
    ByteCount trackBytes;     // one track as read from the board, in MFM bytes
    ByteCount adfTrackBytes;  // one track of an ADF file: sectorsPerTrack x 512
};

inline constexpr TrackGeometry DdGeometry{DdSectorsPerTrack, DdTrackBytes, DdSectorsPerTrack * SectorDataBytes};
inline constexpr TrackGeometry HdGeometry{HdSectorsPerTrack, HdTrackBytes, HdSectorsPerTrack * SectorDataBytes};

inline constexpr const TrackGeometry& geometryFor(bool hd) { return hd ? HdGeometry : DdGeometry; }

}  // namespace Tarvelin
