/*
 * Loads an image into memory, decoding it first when it is SCP, then has the bytes examined
 * together with a sector map to fill in look with the volume's name and what the damage hit.
 */
#include "gui/logic/ImageVolume.h"

#include "imagefile/ImageFile.h"
#include "imaging/FluxConversion.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {
namespace {

// An ADF or .adz image.
bool readAdf(const std::wstring& name, std::vector<uint8_t>& image) {
    return readImageFile(name, image) == ImageFileProblem::None && image.size() <= LargestImageFileBytes;
}

bool decodeScp(const std::wstring& name, std::vector<uint8_t>& image, SectorMap& map) {
    ScpToAdfOutcome out = decodeScpFile(name, DensityChoice::FromImage);
    if (out.result != ConversionResult::Success && out.result != ConversionResult::PartialSuccess) return false;
    image = std::move(out.adf);
    map = std::move(out.map);
    return true;
}

}  // namespace

bool lookAtReadImage(const std::wstring& name, bool scp, const SectorMap& map, ImageLook& look) {
    std::vector<uint8_t> image;
    // A copy, because decodeScp puts the image's own map in its place; the size worked out below
    // must come from the map that matches the bytes.
    SectorMap decodedMap = map;
    if (!(scp ? decodeScp(name, image, decodedMap) : readAdf(name, image))) return false;
    // An aborted read wrote the tracks before the stop; the map has the rest not read.
    const size_t whole = size_t(decodedMap.trackCount()) * geometryFor(decodedMap.hd()).adfTrackBytes;
    if (image.size() < whole) image.resize(whole, 0);
    const VolumeLook volume = lookAtImageBytes(image, &decodedMap);
    if (!volume.volume.dos) return true;
    look.dos = true;
    // An AmigaDOS disk may have an unreadable root: dos is then true while the name stays empty.
    if (volume.volume.rootReadable) look.volume = volume.volume.volumeName;
    look.hit = partsHit(volume);
    return true;
}

}  // namespace Tarvelin
