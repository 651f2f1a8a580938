/*
 * Moves whole disk images between memory and disk, with the file's name alone deciding whether
 * gzip is involved. Reading goes through readUpTo with a size cap; a plain file lands directly in
 * the caller's vector, while a compressed one is gathered first, then unpacked, and its gunzip
 * result is turned into an ImageFileProblem. ImageFileWriter goes the other way: create, any
 * number of writes, then keep or discard, with gzip_ holding a value only for a compressed target.
 */
#include "imagefile/ImageFile.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "base/FileSystem.h"
#include "base/Sha256.h"

namespace Tarvelin {
namespace {

// Stored blocks, the worst deflate can do, add 5 bytes to every 64 KB: a file this much larger
// than the largest image holds no image.
constexpr size_t LargestCompressedBytes = LargestImageFileBytes + LargestImageFileBytes / 4;

struct ProblemText {
    ImageFileProblem problem;
    const char* text;
};

// The size must match the rows: a spare row would be zero-filled, that is None with a null text,
// and imageFileProblemText would build a string from that null.
constexpr std::array<ProblemText, 10> ProblemTexts{{
    {ImageFileProblem::CannotOpen, "cannot be opened"},
    {ImageFileProblem::CannotRead, "cannot be read"},
    {ImageFileProblem::Empty, "is empty"},
    {ImageFileProblem::NotGzip, "is not gzip-compressed, as an .adz file must be"},
    {ImageFileProblem::CutOff, "is cut off: it ends inside its compressed data"},
    {ImageFileProblem::Damaged, "is damaged: its compressed data cannot be unpacked"},
    {ImageFileProblem::BadChecksum, "is damaged: what it unpacks to does not match the checksum it carries"},
    {ImageFileProblem::TrailingData, "holds other data after its compressed image"},
    {ImageFileProblem::TooLarge, "is no ADF image: it unpacks to more than 2 MB"},
    {ImageFileProblem::CannotUnpack, "cannot be unpacked: out of memory"},
}};

ImageFileProblem problemOf(GunzipResult result) {
    switch (result) {
        case GunzipResult::Ok: return ImageFileProblem::None;
        case GunzipResult::Empty: return ImageFileProblem::Empty;
        case GunzipResult::NotGzip: return ImageFileProblem::NotGzip;
        case GunzipResult::CutOff: return ImageFileProblem::CutOff;
        case GunzipResult::Damaged: return ImageFileProblem::Damaged;
        case GunzipResult::BadChecksum: return ImageFileProblem::BadChecksum;
        case GunzipResult::TrailingData: return ImageFileProblem::TrailingData;
        case GunzipResult::TooLarge: return ImageFileProblem::TooLarge;
        case GunzipResult::InflateFailed: break;
    }
    return ImageFileProblem::CannotUnpack;
}

// At most `largest` bytes and one more, to see a file that is longer.
ImageFileProblem readUpTo(const std::wstring& name, size_t largest, std::vector<uint8_t>& bytes) {
    FileHandle file = openFile(name, FileAccess::ReadExisting);
    if (!file) return ImageFileProblem::CannotOpen;
    // For a plain image this asks for 2097153 bytes; the second resize cuts the vector to what was
    // read. A short count can mean the end of the file or an error, which ferror tells apart.
    bytes.resize(largest + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (std::ferror(file.get())) {
        bytes.clear();
        return ImageFileProblem::CannotRead;
    }
    return ImageFileProblem::None;
}

bool isAdzEnding(wchar_t a, wchar_t d, wchar_t z) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
    return lower(a) == L'a' && lower(d) == L'd' && lower(z) == L'z';
}

}  // namespace

bool isCompressedImageName(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    // "disk.adz" has its dot at 4 and a size of 8, which leaves the 4 wanted. The length test
    // comes first because it keeps the three indexes inside the name.
    return dot != std::wstring::npos && name.size() - dot == 4 && isAdzEnding(name[dot + 1], name[dot + 2], name[dot + 3]);
}

ImageFileProblem readImageFile(const std::wstring& name, std::vector<uint8_t>& image) {
    image.clear();
    // An empty plain file gives None with no bytes; Empty is reported for compressed files only.
    if (!isCompressedImageName(name)) return readUpTo(name, LargestImageFileBytes, image);
    std::vector<uint8_t> packed;
    if (const ImageFileProblem problem = readUpTo(name, LargestCompressedBytes, packed); problem != ImageFileProblem::None)
        return problem;
    // The one byte read past the limit shows here, before any unpacking: 2621441 bytes or more are
    // refused.
    if (packed.size() > LargestCompressedBytes) return ImageFileProblem::TooLarge;
    return problemOf(gunzip(packed, LargestImageFileBytes, image));
}

bool isCompressionProblem(ImageFileProblem problem) {
    // Names the problems that are not about compression, so an enumerator added later counts as a
    // compression problem unless it is listed here.
    return problem != ImageFileProblem::None && problem != ImageFileProblem::CannotOpen &&
           problem != ImageFileProblem::CannotRead;
}

std::string imageFileProblemText(ImageFileProblem problem) {
    for (const ProblemText& row : ProblemTexts)
        if (row.problem == problem) return row.text;
    return "cannot be read";
}

std::string imageSha256Hex(const std::wstring& name) {
    // A plain file is hashed by name and not through readImageFile, whose cap would cut a larger
    // file short and give the hash of only its start.
    if (!isCompressedImageName(name)) return fileSha256Hex(name);
    std::vector<uint8_t> image;
    if (readImageFile(name, image) != ImageFileProblem::None) return {};
    return sha256Hex(image.data(), image.size());
}

bool ImageFileWriter::create(const std::wstring& target) {
    discard();
    // A writer can be used again: without this reset, a plain target after a compressed one would
    // still be deflated. zlib is checked before the file is created, so a failed start makes no
    // new file.
    gzip_.reset();
    if (isCompressedImageName(target)) {
        gzip_.emplace();
        if (!gzip_->ready()) return false;
    }
    return file_.create(target);
}

bool ImageFileWriter::write(std::span<const uint8_t> bytes) {
    std::FILE* stream = file_.stream();
    if (!stream) return false;
    if (!gzip_) return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    packed_.clear();
    // Deflate may hold input back and yield nothing yet; writing zero bytes then returns 0, which
    // equals the size and counts as success.
    return gzip_->add(bytes, packed_) && std::fwrite(packed_.data(), 1, packed_.size(), stream) == packed_.size();
}

bool ImageFileWriter::keep() {
    if (gzip_) {
        std::FILE* stream = file_.stream();
        packed_.clear();
        // The end of the gzip member has to reach the stream before file_.keep puts the file in
        // place.
        if (!stream || !gzip_->finish(packed_) ||
            std::fwrite(packed_.data(), 1, packed_.size(), stream) != packed_.size()) {
            // Saved because the calls inside discard may change errno.
            const int error = errno;
            discard();
            errno = error;
            return false;
        }
    }
    return file_.keep();
}

void ImageFileWriter::discard() { file_.discard(); }

}  // namespace Tarvelin
