// An .adz file as the image reader unpacks it: any bytes at all, with a limit on the unpacked
// size that the first byte chooses (64 bytes to 128 KB, so the fuzzer reaches it).
//
// Holds: the answer is one of the reader's; the data is empty unless it is Ok and then no
// longer than the limit; what unpacked, packed again, unpacks to the same; and a sound file
// without its last byte is cut off.
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "base/Gzip.h"

using namespace Tarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t largest = size_t(64) << (data[0] % 12);
    const std::span<const uint8_t> file(data + 1, size - 1);

    std::vector<uint8_t> out;
    const GunzipResult result = gunzip(file, largest, out);
    FUZZ_CHECK(result == GunzipResult::Ok || result == GunzipResult::Empty || result == GunzipResult::NotGzip ||
               result == GunzipResult::CutOff || result == GunzipResult::Damaged || result == GunzipResult::BadChecksum ||
               result == GunzipResult::TrailingData || result == GunzipResult::TooLarge ||
               result == GunzipResult::InflateFailed);
    FUZZ_CHECK(result == GunzipResult::Ok || out.empty());
    FUZZ_CHECK(out.size() <= largest);
    FUZZ_CHECK((result == GunzipResult::Empty) == file.empty());
    if (result != GunzipResult::Ok) return 0;

    std::vector<uint8_t> again;
    FUZZ_CHECK(gunzip(gzipped(out), largest, again) == GunzipResult::Ok);
    FUZZ_CHECK(again == out);
    // The last member's trailer is the file's last 8 bytes: without one of them it is cut off.
    std::vector<uint8_t> shorter;
    FUZZ_CHECK(gunzip(file.first(file.size() - 1), largest, shorter) == GunzipResult::CutOff);
    return 0;
}
