// An SCP file decoded into an ADF image, the converter's whole path from the header to the
// sector map. The file is the fuzz input.
//
// Holds: the result is a success, a partial success or a clear refusal of the file; a decoded
// image has 80 or 82 cylinders, every sector of the map has a state and the image's size fits
// the map; the memory held at any moment stays within a fixed bound for each decoding thread,
// whatever the file claims (revolution counts, revolutions sharing one area).
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "imaging/FluxConversion.h"

using namespace Tarvelin;

namespace {

std::atomic<bool> watching{false};
std::atomic<int64_t> live{0}, peak{0};

void onMalloc(const volatile void*, size_t size) {
    if (!watching) return;
    const int64_t now = live += int64_t(size);
    for (int64_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
}
void onFree(const volatile void* p) {
    if (watching && p) live -= int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

// Per thread: a track's flux held twice (as read and as decoded), its cells and MFM bits.
constexpr int64_t PerThreadBytes = 96ll << 20;
constexpr int64_t Threads = 8;
constexpr int64_t ImageBytes = 4ll << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    live = 0;
    peak = 0;
    watching = true;
    ScpMemorySource source(std::span<const uint8_t>(data, size));
    const ScpToAdfOutcome out = scpToAdf(source, DensityChoice::FromImage);
    watching = false;

    const ConversionResult r = out.result;
    FUZZ_CHECK(r == ConversionResult::Success || r == ConversionResult::PartialSuccess ||
               r == ConversionResult::InputReadError || r == ConversionResult::BadScpFile);
    if (r == ConversionResult::Success || r == ConversionResult::PartialSuccess) {
        const SectorMap& map = out.map;
        FUZZ_CHECK(map.cylinders() == 80 || map.cylinders() == 82);
        FUZZ_CHECK(out.adf.size() == size_t(map.trackCount()) * size_t(map.sectorsPerTrack()) * 512);
        const SectorTotals totals = map.totals();
        FUZZ_CHECK(totals.notRead == 0);
        FUZZ_CHECK((r == ConversionResult::Success) == (totals.bad + totals.missing == 0));
    }
    FUZZ_CHECK(peak <= Threads * PerThreadBytes + ImageBytes);
    return 0;
}
