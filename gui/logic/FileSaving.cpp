/*
 * Saves the files inside a disk image that was just read into a folder on the computer. One
 * function tells whether the image holds a volume worth offering, one settles the folder, and the
 * last extracts the files and words the closing box.
 */
#include "gui/logic/FileSaving.h"

#include <vector>

#include "amigados/AmigaVolume.h"
#include "base/FileSystem.h"
#include "base/WideText.h"
#include "imagefile/ImageFile.h"
#include "report/FileExtraction.h"

namespace Tarvelin {
namespace {

// "disks/game.adf" gives "game". A name that starts with its only dot keeps it, and a path ending
// in a slash gives "files".
std::wstring stemOf(const std::wstring& imageName) {
    const size_t slash = imageName.find_last_of(L"/\\");
    std::wstring base = slash == std::wstring::npos ? imageName : imageName.substr(slash + 1);
    const size_t dot = base.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) base.erase(dot);
    return base.empty() ? L"files" : base;
}

}  // namespace

bool imageHoldsVolume(const std::wstring& imageName) {
    std::vector<uint8_t> image;
    // The size is checked before the volume is parsed, so an oversized image is turned down first.
    return readImageFile(imageName, image) == ImageFileProblem::None && image.size() <= LargestImageFileBytes &&
           readAmigaVolume(image).dos;
}

std::wstring filesFolderIn(const std::wstring& chosen, const std::wstring& imageName) {
    std::string reason;
    if (canExtractInto(chosen, reason)) return chosen;
    const wchar_t separator = chosen.find(L'\\') != std::wstring::npos ? L'\\' : L'/';
    const std::wstring in = chosen.empty() || chosen.back() == L'/' || chosen.back() == L'\\' ? chosen : chosen + separator;
    // Tries "game", "game-2", "game-3" and so on until nothing has that name; at k = 1000 the
    // search stops regardless.
    for (int k = 1;; ++k) {
        const std::wstring candidate = in + stemOf(imageName) + (k == 1 ? L"" : L"-" + std::to_wstring(k));
        if (lookAtFile(candidate).kind == FileKind::Missing || k > 999) return candidate;
    }
}

MessageBoxText saveFilesOfRead(const std::wstring& imageName, const SectorMap& map, const std::wstring& folder) {
    ExtractionRequest request;
    request.folder = folder;
    request.imageName = toUtf8(imageName);
    const ExtractionResult result = extractImageFiles(imageName, &map, request);
    std::string text = extractionText(result, folder);
    if (!result.reason.empty()) text += "\nThe files cannot all be saved: " + result.failedName + ": " + result.reason + "\n";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // 0 means all saved, 3 saved with damage; other values count as not saved.
    const int status = result.exitStatus();
    return {fromUtf8(text), status == 0 ? L"Files Saved" : status == 3 ? L"Files Saved with Damage" : L"Files Not Saved",
            status == 0 ? MessageIcon::Information : MessageIcon::Warning, MessageButtons::Ok};
}

}  // namespace Tarvelin
