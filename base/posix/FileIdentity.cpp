// Files by device and inode. A name that leads nowhere yet is its folder's identity and the
// name's last part, compared byte for byte as the file system does.
#include "base/FileIdentity.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/WideText.h"

namespace Tarvelin {
namespace {

bool idOf(const std::string& path, FileId& id) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return false;
    id = {uint64_t(facts.st_dev), uint64_t(facts.st_ino)};
    return true;
}

// The folder part and the last part of a path; "a.adf" is in ".", "/a.adf" in "/".
void split(std::string path, std::string& folder, std::string& last) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    last = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileIdentity identifyFile(const std::wstring& name) {
    FileIdentity identity;
    const std::string path = toUtf8(name);
    if (path.empty()) return identity;
    std::string folder, last;
    if (idOf(path, identity.file)) {
        // Through a link, the file is in its target's folder.
        std::string real = path;
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
        split(real, folder, last);
        identity.state = FileIdentity::State::Existing;
        idOf(folder, identity.folder);
        identity.name = fromUtf8(last);
        return identity;
    }
    // Nothing there yet, or a link that leads nowhere: a write makes the file in the name's
    // own folder.
    split(path, folder, last);
    struct stat facts {};
    if (last.empty() || last == "." || last == ".." || ::stat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return identity;
    identity.state = FileIdentity::State::New;
    identity.folder = {uint64_t(facts.st_dev), uint64_t(facts.st_ino)};
    identity.name = fromUtf8(last);
    return identity;
}

}  // namespace Tarvelin
