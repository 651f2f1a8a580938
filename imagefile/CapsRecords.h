#pragma once
// The CAPS image library's interface as the system binds it at run time: the records it
// fills, declared with 1-byte packing as the library declares them (pointers are therefore
// not aligned), and the types of its fourteen entry points. All C linkage, cdecl on 32-bit
// Windows.
//
// CapsImageInfo, 72 bytes on every platform (all u32):
//    0  type   4  release   8  revision
//   12  lowest cylinder    16  highest cylinder    20  lowest head    24  highest head
//   28  creation time (7 x u32)                    56  platforms (4 x u32, 0 ends)
//
// CapsTrackInfoT2, 60 bytes on 64-bit (52 on 32-bit). The caller stores 2 in type first;
// the library zeroes the record and fills it:
//                     64-bit  32-bit
//   type               0       0     track type | 0x80000000 when weak
//   cylinder, head     4, 8    4, 8
//   sector count      12      12
//   sector size       16      16     always 0
//   track buffer      20      20     u8*, cells MSB first from the index; null = unformatted
//   track length      28      24     in bits (with flag 0x1000)
//   timing length     32      28     number of timing entries
//   timing buffer     36      32     u32* one entry per track byte, low 16 bits, 1000 nominal
//   overlap           44      36     s32 write splice in bits from the index (flag 0x0800)
//   start bit         48      40
//   weak seed         52      44
//   weak count        56      48     weak areas, read one by one with CAPSGetInfo
//
// CapsDataInfo, 12 bytes: type 0, start bit 4, size in bits 8.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define MORVANE_CAPS_CALL __cdecl
#else
#define MORVANE_CAPS_CALL
#endif

namespace Tarvelin::caps {

#pragma pack(push, 1)

struct CapsDateTimeExt {
    uint32_t year, month, day, hour, minute, second, tick;
};

struct CapsImageInfo {
    uint32_t type;
    uint32_t release;
    uint32_t revision;
    uint32_t lowestCylinder;
    uint32_t highestCylinder;
    uint32_t lowestHead;
    uint32_t highestHead;
    CapsDateTimeExt created;
    uint32_t platforms[4];
};

struct CapsTrackInfoT2 {
    uint32_t type;
    uint32_t cylinder;
    uint32_t head;
    uint32_t sectorCount;
    uint32_t sectorSize;
    uint8_t* trackBuffer;
    uint32_t trackLength;
    uint32_t timingLength;
    uint32_t* timingBuffer;
    int32_t overlap;
    uint32_t startBit;
    uint32_t weakSeed;
    uint32_t weakCount;
};

struct CapsDataInfo {
    uint32_t type;
    uint32_t start;
    uint32_t size;
};

#pragma pack(pop)

static_assert(sizeof(CapsDateTimeExt) == 28);
static_assert(sizeof(CapsImageInfo) == 72);
static_assert(offsetof(CapsImageInfo, lowestCylinder) == 12 && offsetof(CapsImageInfo, highestHead) == 24);
static_assert(offsetof(CapsImageInfo, created) == 28 && offsetof(CapsImageInfo, platforms) == 56);
static_assert(sizeof(CapsDataInfo) == 12 && offsetof(CapsDataInfo, start) == 4 && offsetof(CapsDataInfo, size) == 8);
static_assert(offsetof(CapsTrackInfoT2, trackBuffer) == 20);
static_assert(offsetof(CapsTrackInfoT2, trackLength) == 20 + sizeof(void*));
static_assert(offsetof(CapsTrackInfoT2, timingBuffer) == 28 + sizeof(void*));
static_assert(offsetof(CapsTrackInfoT2, overlap) == 28 + 2 * sizeof(void*));
static_assert(offsetof(CapsTrackInfoT2, weakCount) == 40 + 2 * sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(CapsTrackInfoT2) == 60);
static_assert(sizeof(void*) != 4 || sizeof(CapsTrackInfoT2) == 52);

// Load and lock flags: variable density timing, fresh weak data on each lock, caller-given
// record type, overlap and track length in bits.
inline constexpr uint32_t LockFlags = 0x1B04;
inline constexpr uint32_t TrackInfoType2 = 2;
inline constexpr uint32_t InfoWeakArea = 2;  // CAPSGetInfo: one weak area as CapsDataInfo
inline constexpr int32_t Ok = 0;

using CAPSInit_t = int32_t(MORVANE_CAPS_CALL*)();
using CAPSExit_t = int32_t(MORVANE_CAPS_CALL*)();
using CAPSAddImage_t = int32_t(MORVANE_CAPS_CALL*)();
using CAPSRemImage_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id);
using CAPSLockImage_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id, char* fileName);
using CAPSUnlockImage_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id);
using CAPSLoadImage_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id, uint32_t flags);
using CAPSGetImageInfo_t = int32_t(MORVANE_CAPS_CALL*)(CapsImageInfo* info, int32_t id);
using CAPSLockTrack_t = int32_t(MORVANE_CAPS_CALL*)(void* info, int32_t id, uint32_t cylinder, uint32_t head,
                                                    uint32_t flags);
using CAPSUnlockTrack_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id, uint32_t cylinder, uint32_t head);
using CAPSUnlockAllTracks_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id);
using CAPSGetPlatformName_t = char*(MORVANE_CAPS_CALL*)(uint32_t platform);
using CAPSLockImageMemory_t = int32_t(MORVANE_CAPS_CALL*)(int32_t id, uint8_t* buffer, uint32_t length,
                                                          uint32_t flags);
using CAPSGetInfo_t = int32_t(MORVANE_CAPS_CALL*)(void* info, int32_t id, uint32_t cylinder, uint32_t head,
                                                  uint32_t infoType, uint32_t infoId);

}  // namespace Tarvelin::caps
