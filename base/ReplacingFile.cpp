#include "base/ReplacingFile.h"

#include <cerrno>
#include <utility>

namespace Tarvelin {
namespace {

// Names tried beside the target when an earlier run left its new file behind.
constexpr int NameAttempts = 100;

// For disk.adf the first attempt gives disk.adf.partial, the second disk.adf.partial-2.
std::wstring newFileName(const std::wstring& target, int attempt) {
    std::wstring name = target + L".partial";
    if (attempt > 1) name += L"-" + std::to_wstring(attempt);
    return name;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
    if (file_) discard();
}

bool ReplacingFile::create(const std::wstring& target) {
    discard();
    error_ = 0;
    const FileFacts facts = lookAtFile(target);
    switch (facts.kind) {
        case FileKind::Directory: error_ = EISDIR; return false;
        case FileKind::Other:
            direct_ = true;
            target_ = written_ = target;
            file_ = openFile(target, FileAccess::Overwrite);
            if (!file_) error_ = errno;
            return file_ != nullptr;
        case FileKind::Regular:
            if (!facts.writable) {
                error_ = EACCES;
                return false;
            }
            break;
        case FileKind::Missing: break;
    }
    direct_ = false;
    target_ = facts.realName;
    for (int attempt = 1; attempt <= NameAttempts && !file_; ++attempt) {
        written_ = newFileName(target_, attempt);
        file_ = openFile(written_, FileAccess::CreateNew);
        if (!file_) error_ = errno;
        // Only a name already taken is worth another try.
        if (!file_ && lookAtFile(written_).kind == FileKind::Missing) break;
    }
    if (!file_) written_.clear();
    return file_ != nullptr;
}

bool ReplacingFile::keep() {
    if (!file_) return false;
    errno = 0;
    const bool closed = closeFile(std::move(file_));
    if (!closed) error_ = errno;
    if (direct_) return closed;
    const bool replaced = closed && replaceFile(written_, target_);
    if (closed && !replaced) error_ = errno;
    if (!replaced) removeFile(written_);
    written_.clear();
    return replaced;
}

void ReplacingFile::discard() {
    if (!file_) return;
    file_.reset();
    if (!direct_) removeFile(written_);
    written_.clear();
}

}  // namespace Tarvelin
