#pragma once
// Sector image files as every job reads and writes them: plain, or gzip-compressed when the
// name ends in ".adz" (any case; the text after the last "." of the whole name, as every image
// kind is told), the way Amiga disk images are mostly kept. The jobs see the image's own bytes
// either way. An .adz file is inflated whole before anything is done with it, so a damaged or
// cut-off one is refused before a board or another file is touched; one is written through a
// ReplacingFile, so it takes its name only once complete.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Gzip.h"
#include "base/ReplacingFile.h"

namespace Tarvelin {

// More than an HD image of 84 cylinders (1892352 bytes), the most cylinders a drive reaches.
inline constexpr size_t LargestImageFileBytes = 2 * 1024 * 1024;

bool isCompressedImageName(const std::wstring& name);

enum class ImageFileProblem {
    None,
    CannotOpen,    // missing, not a regular file, or not the user's to read
    CannotRead,
    // Only of .adz files:
    Empty,
    NotGzip,
    CutOff,
    Damaged,
    BadChecksum,
    TrailingData,
    TooLarge,      // unpacks to more than LargestImageFileBytes
    CannotUnpack,  // out of memory
};

// The image a file holds, whole: a plain file as it is (one larger than LargestImageFileBytes
// no further than one byte past that, which every size rule refuses), an .adz file inflated.
// image is empty unless the problem is None.
ImageFileProblem readImageFile(const std::wstring& name, std::vector<uint8_t>& image);

// True for the problems only a compressed file has (its contents are no sound gzip image).
bool isCompressionProblem(ImageFileProblem problem);

// What is wrong, as words that follow the file's name: "is cut off: ...".
std::string imageFileProblemText(ImageFileProblem problem);

// Lower-case hex SHA-256 of the image a file holds: of a plain file's bytes, of the ADF inside an
// .adz file, so a report stays true of its image however it is compressed. Empty when it cannot
// be read.
std::string imageSha256Hex(const std::wstring& name);

// An image file being written: the bytes given go into a ReplacingFile, deflated on the way
// when the target's name ends in .adz. The gzip member is finished by keep; what was written
// before a crash inflates as far as it got, and keeps its .partial name.
class ImageFileWriter {
public:
    // False when the file cannot be made (ReplacingFile::create), or zlib cannot start.
    bool create(const std::wstring& target);
    bool write(std::span<const uint8_t> bytes);
    // Finishes the compressed data and puts the file in the target's place; false when that
    // failed, the target then as it was.
    bool keep();
    void discard();
    // The system's error number of the last create or keep that failed.
    int error() const { return file_.error(); }

private:
    ReplacingFile file_;
    std::optional<GzipWriter> gzip_;
    std::vector<uint8_t> packed_;
};

}  // namespace Tarvelin
