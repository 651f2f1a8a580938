// Saving a volume's files, in process: the rescue of a full HD disk of 200 OFS files in 7
// directories (sound, and with its root block lost, so every file is found by its header), and
// of a hostile DD image whose every block is a header whose tables lead to every other one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "amigados/VolumeRescue.h"
#include "tests/support/AmigaImageWriter.h"

namespace {

using namespace Tarvelin;
using Writer = Tarvelin::testing::AmigaImageWriter;

Writer::Bytes fullDisk() {
    Writer w({false, true, true, true, "Full HD"});
    uint32_t dir = w.root();
    for (int i = 0; i < 200; ++i) {
        if (i % 30 == 0) dir = w.addDirectory(w.root(), "dir" + std::to_string(i));
        w.addFile(dir, "file" + std::to_string(i), Writer::Bytes(3000 + size_t(i) * 7, uint8_t(i)));
    }
    return w.image();
}

Writer::Bytes hostileDisk() {
    Writer::Bytes image(1760 * 512, 0);
    image[0] = 'D', image[1] = 'O', image[2] = 'S', image[3] = 1;
    for (uint32_t n = 2; n < 1760; ++n) {
        if (n == 880) continue;
        Writer::setWordIn(image, n, 0, 2);
        Writer::setWordIn(image, n, 1, n);
        for (int slot = 0; slot < 72; ++slot) Writer::setWordIn(image, n, 6 + slot, 2 + (n * 7 + uint32_t(slot)) % 1758);
        Writer::setWordIn(image, n, 124, n + 1 < 1760 ? n + 1 : 2);
        Writer::setWordIn(image, n, 81, 0xFFFFFFFFu);
        image[size_t(n) * 512 + 432] = 1;
        image[size_t(n) * 512 + 433] = uint8_t('a' + n % 26);
        Writer::setWordSummed(image, n, 127, n % 3 ? 2 : uint32_t(-3));
    }
    return image;
}

void rescue(benchmark::State& state, const Writer::Bytes& image, std::vector<uint32_t> damaged) {
    size_t entries = 0;
    for (auto _ : state) {
        const RescuedVolume volume = rescueVolume(image, damaged, {});
        entries = volume.entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}

void BM_FullHdDisk(benchmark::State& state) { rescue(state, fullDisk(), {}); }
void BM_FullHdDiskRootLost(benchmark::State& state) {
    Writer::Bytes image = fullDisk();
    std::fill_n(image.begin() + 1760 * 512, 512, uint8_t(0));
    rescue(state, image, {1760});
}
void BM_HostileDisk(benchmark::State& state) { rescue(state, hostileDisk(), {}); }

BENCHMARK(BM_FullHdDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullHdDiskRootLost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileDisk)->Unit(benchmark::kMillisecond);

}  // namespace
