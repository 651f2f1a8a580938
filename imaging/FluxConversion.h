#pragma once
// Converting between flux images and sector images without a board: an SCP file decoded into
// an ADF with the same sector finder the disk reader uses, and an ADF file turned into the
// flux the ADF writer would put on a disk, stored as an SCP file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/BadSectorFiller.h"
#include "codec/SectorMap.h"
#include "imagefile/ScpReader.h"

namespace Tarvelin {

enum class ConversionResult {
    Success,
    PartialSuccess,     // bad or missing sectors, or tracks the image lacks
    InputOpenError,
    InputReadError,     // the file ends early or a read fails
    BadScpFile,         // not an SCP flux image of a floppy with both sides
    ExtendedADF,
    DensityMismatch,    // the ADF's size does not fit the density asked for
    IncompleteFile,     // the ADF is empty or ends part way through a track
    UnknownAdfSize,     // larger than a DD ADF, yet not an HD ADF's size: its density is unknown
    OutputCreateError,
    OutputWriteError,
    BadCompressedImage,  // an .adz input that is not a sound gzip image (imagefile/ImageFile.h)
};

enum class DensityChoice { FromImage, DD, HD };

struct ScpFacts {
    int tracksInImage = 0;      // tracks with a block
    int unreadableTracks = 0;   // blocks that are cut off or do not belong to their track
    int revolutions = 0;        // per track, from the header
    uint32_t tickNs = 0;
    bool hd = false;
    bool densityFromFlux = false;  // found from the intervals, not asked for
    int leftOutFrom = -1;          // cylinders of the image without sectors, left out of the ADF
    int leftOutTo = -1;
};

struct ScpToAdfOutcome {
    ConversionResult result = ConversionResult::Success;
    ScpFacts facts;
    SectorMap map;
    std::vector<uint8_t> adf;  // the image, cylinders x 2 x sectors x 512 bytes
};

// Decodes every track of the image with codec/TrackFluxDecoder.h: a clean track costs one
// pass over its first revolution; a track that needs it is tried with every revolution (each
// joined to itself) and several clocks, and each sector takes the copy the revolutions agree on.
ScpToAdfOutcome scpToAdf(ScpSource& source, DensityChoice density);

// scpToAdf of one file, the sectors never found in it zeros or the bad-sector filler.
ScpToAdfOutcome decodeScpFile(const std::wstring& input, DensityChoice density, MissingFill fill = MissingFill::Zeros);

// scpToAdf from one file into another, the output written only when there is an image; the
// sectors never found in it are zeros or the bad-sector filler.
ScpToAdfOutcome convertScpToAdf(const std::wstring& input, const std::wstring& output, DensityChoice density,
                                MissingFill fill = MissingFill::Zeros);

struct AdfToScpOutcome {
    ConversionResult result = ConversionResult::Success;
    bool hd = false;
    int tracks = 0;  // whole tracks of the ADF, each written as three revolutions
    SectorMap map;
};

// The ADF image a conversion starts from (an .adz file inflated), with its density from its
// size: Success, or InputOpenError, InputReadError, BadCompressedImage, ExtendedADF,
// UnknownAdfSize or DensityMismatch (a size that does not fit the density asked for).
ConversionResult readAdfInput(const std::wstring& input, DensityChoice density, std::vector<uint8_t>& image, bool& hd);

// Track by track: the MFM image the ADF writer sends with index alignment, from the index on,
// filled with 0xAA to one revolution at 300 rpm (100000 cells of 2 us, or 200000 of 1 us),
// turned into flux and written three times.
AdfToScpOutcome convertAdfToScp(const std::wstring& input, const std::wstring& output, DensityChoice density);

struct AdfCopyOutcome {
    ConversionResult result = ConversionResult::Success;
    bool hd = false;
    size_t bytes = 0;  // of the image, the same in both files
};

// An ADF image into an .adz file or back (the output's name says which), its bytes unchanged:
// after the input rules of readAdfInput, an image that is empty or ends part way through a track
// is still copied whole, and IncompleteFile says so.
AdfCopyOutcome copyAdfImage(const std::wstring& input, const std::wstring& output, DensityChoice density);

}  // namespace Tarvelin
