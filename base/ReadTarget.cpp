#include "base/ReadTarget.h"

#include <cerrno>

#include "base/FileSystem.h"

namespace Tarvelin {

std::wstring interruptedNameFor(const std::wstring& realName) {
    const size_t dot = realName.rfind(L'.');
    const size_t slash = realName.find_last_of(L"/\\");
    const bool hasDot = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
    const std::wstring stem = hasDot ? realName.substr(0, dot) : realName;
    const std::wstring extension = hasDot ? realName.substr(dot) : std::wstring();
    std::wstring name = stem + L".interrupted" + extension;
    for (int attempt = 2; lookAtFile(name).kind != FileKind::Missing && attempt < 1000; ++attempt)
        name = stem + L".interrupted-" + std::to_wstring(attempt) + extension;
    return name;
}

ReadTarget::ReadTarget(const std::wstring& fileName) : fileName_(fileName), writeName_(fileName) {
    const FileFacts before = lookAtFile(fileName);
    besideOld_ = before.kind == FileKind::Regular && before.writable;
    if (!besideOld_) return;
    realName_ = before.realName;
    writeName_ = interruptedNameFor(realName_);
}

ReadTarget::Placed ReadTarget::place(bool wroteImage, bool stopped) const {
    Placed placed;
    if (!wroteImage) return placed;
    if (!besideOld_) {
        placed.image = fileName_;
    } else if (stopped) {
        placed.image = writeName_;
        placed.keptOld = true;
    } else if (replaceFile(writeName_, realName_)) {
        placed.image = fileName_;
    } else {
        placed.error = errno;
        removeFile(writeName_);
        placed.replaceFailed = true;
    }
    return placed;
}

}  // namespace Tarvelin
