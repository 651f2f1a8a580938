#include "base/ReadTarget.h"

#include <cerrno>

#include "base/FileSystem.h"

namespace Tarvelin {

namespace {

// The name with a mark before its ending: disk.adf and ".interrupted" give disk.interrupted.adf.
std::wstring marked(const std::wstring& name, const std::wstring& mark) {
    const size_t dot = name.rfind(L'.');
    const size_t slash = name.find_last_of(L"/\\");
    const bool hasDot = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
    return hasDot ? name.substr(0, dot) + mark + name.substr(dot) : name + mark;
}

}  // namespace

std::vector<std::wstring> interruptedNamesFor(const std::vector<std::wstring>& names) {
    constexpr int LastMark = 999;
    std::vector<std::wstring> result;
    for (int k = 1; k <= LastMark; ++k) {
        const std::wstring mark = k == 1 ? L".interrupted" : L".interrupted-" + std::to_wstring(k);
        result.clear();
        bool free = true;
        for (const std::wstring& name : names) {
            result.push_back(name.empty() ? name : marked(name, mark));
            free = free && (name.empty() || lookAtFile(result.back()).kind == FileKind::Missing);
        }
        if (free) break;
    }
    return result;
}

ReadTarget::ReadTarget(const std::wstring& fileName, const std::vector<std::wstring>& companions)
    : fileName_(fileName), writeName_(fileName), companionsBeside_(companions) {
    const FileFacts before = lookAtFile(fileName);
    besideOld_ = before.kind == FileKind::Regular && before.writable;
    if (!besideOld_) return;
    realName_ = before.realName;
    std::vector<std::wstring> names{realName_};
    names.insert(names.end(), companions.begin(), companions.end());
    names = interruptedNamesFor(names);
    writeName_ = names[0];
    companionsBeside_.assign(names.begin() + 1, names.end());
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
