#pragma once
// The test-facing side of the fake CAPS image library (libfakecaps.so). Tests load the
// library themselves (dlopen) to reach these functions and to keep its state alive while the
// system loads and unloads it through its own binding.
//
// The fake's "images" are text descriptions (FakeCapsImage.h writes them), opened by
// CAPSLockImage by file name or by CAPSLockImageMemory from a buffer:
//
//   fakecaps 1                                     first line
//   range <lowCyl> <highCyl> <lowHead> <highHead>  what CAPSGetImageInfo reports
//   adf <overlap> <path>                           AmigaDOS tracks for every cylinder and head of
//                                                  the range, built from the ADF file's sectors
//                                                  (track cyl * 2 + head) by the virtual board's
//                                                  own track builder
//   track <cyl> <head> <lengthBits> <overlap>      starts (or replaces) a track; the lines up to
//                                                  the next "track" belong to it
//   bits <hex>                                     the bit buffer; a track without it has none
//   timing <u32> <u32> ...                         timing entries, one per byte
//   weak <start> <size>                            one weak area, in bits from the index
//   fail <call> <code> [<cyl> <head> [<index>]]    the call answers code, for that track and
//                                                  weak area when given
// A track that is not described has no buffer and a length of 0. Lines starting with '#'
// are comments.
//
// The library checks its callers as the real one would fail them: calls before CAPSInit,
// unknown ids, CAPSLockTrack without the record-type flag or with a record type other than
// 2, unlocking a track that is not locked. Each such call is a misuse, counted and logged.
#include <cstddef>
#include <cstdint>

extern "C" {
// Forgets every image, the call log, the counts and the forced answers.
using FakeCaps_Reset_t = void (*)();
// From now on the named entry point answers code and does nothing else (CAPSAddImage returns
// code as its id): how a test makes CAPSInit or CAPSAddImage fail.
using FakeCaps_ForceResult_t = void (*)(const char* entryPoint, int32_t code);
// Number of calls of one entry point since the last reset, e.g. "CAPSLockTrack".
using FakeCaps_CallCount_t = unsigned (*)(const char* entryPoint);
// The call log, one "CAPSName arg arg" line per call ("! why" after a misuse); copies at
// most capacity - 1 characters and a NUL, returns the full length.
using FakeCaps_CallLog_t = size_t (*)(char* out, size_t capacity);
using FakeCaps_Misuses_t = unsigned (*)();
// Images added and not removed; images locked and not unlocked; tracks locked now.
using FakeCaps_ImagesInUse_t = int (*)();
using FakeCaps_LockedImages_t = int (*)();
using FakeCaps_LockedTracks_t = int (*)();
}
