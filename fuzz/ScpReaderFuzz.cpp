// An SCP file as the SCP writer reads it: header, offset table, then every track of the header's
// range in the job's order. The file is the fuzz input.
//
// Holds: every step ends in Success, ReadError or BadFile; no allocation while reading
// is larger than what the file could hold (an interval of 4 bytes for each 2-byte value, a
// few kilobytes of fixed tables); every interval is a whole number of ticks, at least one.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "imagefile/ScpReader.h"

using namespace Tarvelin;

namespace {

bool watching = false;
size_t largestAllocation = 0;

void onMalloc(const volatile void*, size_t size) {
    if (watching && size > largestAllocation) largestAllocation = size;
}
void onFree(const volatile void*) {}

bool isReaderResult(ScpReadResult r) {
    return r == ScpReadResult::Success || r == ScpReadResult::ReadError || r == ScpReadResult::BadFile;
}

constexpr size_t FixedTablesBytes = 4096;  // the offset table and up to 255 revolution entries

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScpMemorySource source(std::span<const uint8_t>(data, size));
    ScpReader reader(source);
    std::vector<uint32_t> intervals;
    largestAllocation = 0;
    watching = true;

    ScpReadResult result = reader.readHeader();
    FUZZ_CHECK(isReaderResult(result));
    if (result == ScpReadResult::Success) {
        // The job goes on only past a good header; the reader must not care either way.
        const ScpReadResult checked = reader.checkHeader();
        FUZZ_CHECK(checked == ScpReadResult::Success || checked == ScpReadResult::BadFile);
        result = reader.readOffsetTable();
        FUZZ_CHECK(isReaderResult(result));
    }
    if (result == ScpReadResult::Success) {
        const uint32_t tick = reader.header().tickNs();
        for (int t = reader.header().firstTrack; t <= reader.header().lastTrack; ++t) {
            const ScpReadResult track = reader.readTrackIntervals(t, intervals);
            FUZZ_CHECK(isReaderResult(track));
            if (track != ScpReadResult::Success) {
                FUZZ_CHECK(intervals.empty());
                continue;
            }
            FUZZ_CHECK(intervals.size() <= size / 2);
            for (uint32_t ns : intervals) FUZZ_CHECK(ns >= tick && (ns % tick == 0 || ns == UINT32_MAX));
        }
    }

    watching = false;
    FUZZ_CHECK(largestAllocation <= 2 * size + FixedTablesBytes);
    return 0;
}
