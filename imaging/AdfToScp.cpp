// An ADF file turned into the SCP image of the disk the ADF writer would make of it. Each track
// side is the writer's MFM image with index alignment, starting at the index:
//
//   bytes   DD      HD
//   image   11978   23946   AA AA, the sectors, AA x 7, 2F or FF (codec/AdfTrackImage.h)
//   filler  522     1054    AA: the rest of a revolution of 200 ms
//   total   12500   25000   100000 cells of 2 us, or 200000 of 1 us
//
// Three such revolutions in a row become flux: each 1 bit ends an interval of the cells since
// the 1 before, counted in 25 ns ticks (80 a cell for DD, 40 for HD), and an interval belongs
// to the revolution it ends in. The SCP writer stores them as a capture of the disk would be.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/ReplacingFile.h"
#include "codec/AdfTrackImage.h"
#include "imagefile/AdfFileRules.h"
#include "imagefile/ImageFile.h"
#include "imagefile/ScpWriter.h"
#include "imaging/FluxConversion.h"

namespace Tarvelin {
namespace {

constexpr int MaxTracks = 82 * DiskHeads;
constexpr size_t DdRevolutionBytes = 12500, HdRevolutionBytes = 25000;
constexpr uint32_t DdCellTicks = 80, HdCellTicks = 40;

class FileSink : public ScpSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        if (offset > uint64_t(std::numeric_limits<long>::max())) return false;
        return std::fseek(file_, long(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }

private:
    std::FILE* file_;
};

void appendInterval(ScpRevolution& revolution, uint64_t ticks) {
    if (ticks % ScpValueCarry == 0) ++ticks;  // a trailing 0 would join the next interval
    revolution.duration += uint32_t(ticks);
    for (; ticks >= ScpValueCarry; ticks -= ScpValueCarry) revolution.values.push_back(0);
    revolution.values.push_back(uint16_t(ticks));
}

// The three revolutions of one revolution's bits played three times.
void revolutionsOf(std::span<const uint8_t> bits, uint32_t cellTicks, std::array<ScpRevolution, 3>& revolutions) {
    for (ScpRevolution& r : revolutions) {
        r.values.clear();
        r.duration = 0;
    }
    uint64_t cells = 0;
    for (ScpRevolution& revolution : revolutions) {
        for (uint8_t byte : bits) {
            for (int bit = 7; bit >= 0; --bit) {
                ++cells;
                if (((byte >> bit) & 1) == 0) continue;
                appendInterval(revolution, cells * cellTicks);
                cells = 0;
            }
        }
    }
}

}  // namespace

ConversionResult readAdfInput(const std::wstring& input, DensityChoice density, std::vector<uint8_t>& image, bool& hd) {
    switch (readImageFile(input, image)) {
        case ImageFileProblem::None: break;
        case ImageFileProblem::CannotOpen: return ConversionResult::InputOpenError;
        case ImageFileProblem::CannotRead: return ConversionResult::InputReadError;
        default: return ConversionResult::BadCompressedImage;
    }
    if (isExtendedAdf(image)) return ConversionResult::ExtendedADF;
    if (isUnknownAdfSize(image.size())) return ConversionResult::UnknownAdfSize;
    hd = image.size() > LargestDdAdfBytes;
    if ((density == DensityChoice::HD && !hd) || (density == DensityChoice::DD && hd))
        return ConversionResult::DensityMismatch;
    return ConversionResult::Success;
}

AdfToScpOutcome convertAdfToScp(const std::wstring& input, const std::wstring& output, DensityChoice density) {
    AdfToScpOutcome out;
    std::vector<uint8_t> adf;
    out.result = readAdfInput(input, density, adf, out.hd);
    if (out.result != ConversionResult::Success) return out;
    const uint64_t size = adf.size();
    const TrackGeometry& geometry = geometryFor(out.hd);
    out.tracks = int(std::min<uint64_t>(size / geometry.adfTrackBytes, MaxTracks));
    const bool wholeTracks = size > 0 && size % geometry.adfTrackBytes == 0;
    if (out.tracks == 0) {
        out.result = ConversionResult::IncompleteFile;
        return out;
    }
    const int cylinders = (out.tracks + 1) / 2;
    out.map = SectorMap(out.hd, cylinders);

    ReplacingFile file;
    if (!file.create(output)) {
        out.result = ConversionResult::OutputCreateError;
        return out;
    }
    FileSink sink(file.stream());
    ScpImageWriter writer(sink, cylinders, out.hd);
    AdfTrackImage image(out.hd);
    std::vector<uint8_t> trackData(geometry.adfTrackBytes);
    std::vector<uint8_t> revolution(out.hd ? HdRevolutionBytes : DdRevolutionBytes, 0xAA);
    std::array<ScpRevolution, 3> revolutions;
    bool written = writer.begin();
    for (int t = 0; t < out.tracks && written; ++t) {
        std::copy_n(adf.begin() + long(size_t(t) * trackData.size()), trackData.size(), trackData.begin());
        image.build(t / 2, t % 2 ? DiskSurface::Upper : DiskSurface::Lower, trackData);
        std::copy_n(image.sendData(true), image.sendLength(true), revolution.begin());
        revolutionsOf(revolution, out.hd ? HdCellTicks : DdCellTicks, revolutions);
        written = writer.writeTrack(t, revolutions);
        TrackRecord& record = out.map.track(t);
        record.done = true;
        record.sectors.fill(SectorState::Good);
    }
    if (!written || !writer.finish() || !file.keep()) {
        out.result = ConversionResult::OutputWriteError;
        return out;
    }
    out.result = wholeTracks ? ConversionResult::Success : ConversionResult::IncompleteFile;
    return out;
}

}  // namespace Tarvelin
