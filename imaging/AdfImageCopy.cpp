// An ADF image compressed into an .adz file, or unpacked from one: the image itself passes
// unchanged, and the output replaces an existing file only once it is complete.
#include "imagefile/ImageFile.h"
#include "imaging/FluxConversion.h"

namespace Tarvelin {

AdfCopyOutcome copyAdfImage(const std::wstring& input, const std::wstring& output, DensityChoice density) {
    AdfCopyOutcome out;
    std::vector<uint8_t> image;
    out.result = readAdfInput(input, density, image, out.hd);
    if (out.result != ConversionResult::Success) return out;
    out.bytes = image.size();

    ImageFileWriter file;
    if (!file.create(output)) {
        out.result = ConversionResult::OutputCreateError;
        return out;
    }
    if (!file.write(image) || !file.keep()) {
        file.discard();
        out.result = ConversionResult::OutputWriteError;
        return out;
    }
    const size_t trackBytes = geometryFor(out.hd).adfTrackBytes;
    if (image.empty() || image.size() % trackBytes != 0) out.result = ConversionResult::IncompleteFile;
    return out;
}

}  // namespace Tarvelin
