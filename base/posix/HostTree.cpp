// The host tree on Linux and the other POSIX systems. Every name is opened relative to its
// folder's descriptor, and never through a link (O_NOFOLLOW), so a link planted inside the tree
// while it is written cannot lead anywhere else, and no path grows past the system's limit
// however deep the folders go.
#include "base/HostTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/WideText.h"

namespace Tarvelin {

// Builds a tree of folders and files below one top folder, which must be new or empty. A
// successful open has to come first: it starts a fresh Parts with the top as node 0. makeFolder
// then hands out numbers that index nodes, and the later calls take these as parents. descriptorOf
// turns a number into an open descriptor and leaves the folders on the way open for the next call.
// writeFile fills a file under a passing name and renames it once it is complete.
struct HostTree::Parts {
    struct Node {
        Folder parent;
        std::string name;
    };
    std::wstring topName;
    int top = -1;
    std::vector<Node> nodes;                    // [0] is the top
    std::vector<std::pair<Folder, int>> chain;  // the folders open below the top, outwards in
    unsigned serial = 0;

    ~Parts() {
        for (const auto& [folder, fd] : chain) ::close(fd);
        if (top >= 0) ::close(top);
    }

    // The descriptor of a folder: the open chain is reused as far as it leads the same way.
    int descriptorOf(Folder folder, std::string& reason) {
        // The result belongs to the chain and lasts until the next call, so callers must neither
        // close nor keep it. With a and a/b open, asking for a/c keeps a, closes b and opens c
        // from a's descriptor.
        std::vector<Folder> path;
        for (Folder f = folder; f != Top; f = nodes[size_t(f)].parent) path.insert(path.begin(), f);
        size_t same = 0;
        while (same < path.size() && same < chain.size() && chain[same].first == path[same]) ++same;
        while (chain.size() > same) {
            ::close(chain.back().second);
            chain.pop_back();
        }
        for (size_t i = same; i < path.size(); ++i) {
            const int parent = chain.empty() ? top : chain.back().second;
            const int fd = ::openat(parent, nodes[size_t(path[i])].name.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The folders opened before the failure stay in the chain, which still describes a
            // true path for the next call.
            if (fd < 0) {
                reason = std::strerror(errno);
                return -1;
            }
            chain.emplace_back(path[i], fd);
        }
        return chain.empty() ? top : chain.back().second;
    }
};

namespace {

bool isEmptyFolder(int fd) {
    // closedir closes the descriptor it was given, so the listing runs on a copy and the caller's
    // fd stays open.
    const int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt the call before it takes a byte; that is no failure. A short
        // write goes on from done: after 4 of 10 bytes, the next call offers the last 6.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

timespec timeOf(const HostTime& t) {
    timespec value{};
    if (!t.known) {
        // UTIME_OMIT makes futimens leave that time as it is, whatever tv_sec holds.
        value.tv_nsec = UTIME_OMIT;
        return value;
    }
    value.tv_sec = time_t(t.seconds);
    value.tv_nsec = long(t.nanoseconds);
    return value;
}

}  // namespace

HostTree::HostTree() : parts_(std::make_unique<Parts>()) {}
HostTree::~HostTree() = default;

HostNameRules HostTree::rules() { return HostNameRules::Posix; }

bool HostTree::canOpen(const std::wstring& folder, std::string& reason) {
    const std::string path = toUtf8(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const bool empty = isEmptyFolder(fd);
        ::close(fd);
        if (!empty) reason = "the folder exists and is not empty";
        return empty;
    }
    // ENOENT alone leads on to the parent's check; any other error means the name cannot be used.
    if (errno != ENOENT) {
        reason = errno == ENOTDIR ? "it exists and is not a folder" : std::strerror(errno);
        return false;
    }
    // Missing: its parent must be a folder that can be written.
    const size_t slash = path.find_last_of('/');
    // "out" gives ".", "/out" gives "/", and "/home/out" gives "/home".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool HostTree::open(const std::wstring& folder, std::string& reason) {
    const std::string path = toUtf8(folder);
    // Making the folder first and looking afterwards tells a new folder from an old one in a
    // single step; only an old one needs the emptiness check.
    const bool made = ::mkdir(path.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    // The top itself may be a link, as the caller chose it; O_NOFOLLOW applies to the names below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ENOTDIR ? "it exists and is not a folder" : std::strerror(errno);
        return false;
    }
    if (!made && !isEmptyFolder(fd)) {
        ::close(fd);
        reason = "the folder exists and is not empty";
        return false;
    }
    // Replacing Parts closes the descriptors of an earlier tree and ends the meaning of its folder
    // numbers. A failed open returns before this and leaves that tree as it was.
    parts_ = std::make_unique<Parts>();
    parts_->topName = folder;
    parts_->top = fd;
    parts_->nodes.push_back({Top, {}});
    return true;
}

HostTree::Folder HostTree::makeFolder(Folder parent, const std::string& name, std::string& reason) {
    const int fd = parts_->descriptorOf(parent, reason);
    if (fd < 0) return -1;
    // A name that is already there fails with EEXIST, so two folders are not merged. The new
    // folder is opened later, when descriptorOf first needs it.
    if (::mkdirat(fd, name.c_str(), 0777) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    parts_->nodes.push_back({parent, name});
    return Folder(parts_->nodes.size() - 1);
}

bool HostTree::writeFile(Folder parent, const std::string& name, std::span<const uint8_t> bytes,
                         const HostTime& modified, std::string& reason) {
    const int dir = parts_->descriptorOf(parent, reason);
    if (dir < 0) return false;
    std::string passing;
    int fd = -1;
    while (fd < 0) {
        passing = ".morvane-" + std::to_string(++parts_->serial) + ".part";
        // The file's own name may look like a passing one: for ".morvane-1.part" number 1 is
        // skipped and 2 is used.
        if (passing == name) continue;
        fd = ::openat(dir, passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // A passing name already taken just moves on to the next number; other errors end the call
        // before anything was made.
        if (fd < 0 && errno != EEXIST) {
            reason = std::strerror(errno);
            return false;
        }
    }
    const timespec times[2] = {{0, UTIME_NOW}, timeOf(modified)};
    bool written = writeAll(fd, bytes);
    int error = errno;
    // The time is set after the last write, which would otherwise change it again. error is saved
    // at the first failure because later calls overwrite errno.
    if (written && ::futimens(fd, times) != 0) written = false, error = errno;
    if (::close(fd) != 0 && written) written = false, error = errno;
    struct stat existing {};
    // renameat would silently replace a file of that name, so an existing one is refused first.
    // Links are not followed, so even one that leads nowhere counts as existing.
    if (written && ::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) written = false, error = EEXIST;
    if (written && ::renameat(dir, passing.c_str(), dir, name.c_str()) != 0) written = false, error = errno;
    if (!written) {
        ::unlinkat(dir, passing.c_str(), 0);
        // A write that takes no bytes need not set errno, so a zero is reported as EIO.
        reason = std::strerror(error != 0 ? error : EIO);
    }
    return written;
}

// Adding entries to a folder changes its modification time, so this belongs after the folder's
// contents are written.
bool HostTree::setFolderTime(Folder folder, const HostTime& modified, std::string& reason) {
    const int fd = parts_->descriptorOf(folder, reason);
    if (fd < 0) return false;
    const timespec times[2] = {{0, UTIME_NOW}, timeOf(modified)};
    if (::futimens(fd, times) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

std::wstring HostTree::pathOf(Folder parent, const std::string& name) const {
    std::string path = name;
    // Climbs from the parent to the top, putting each name in front: b inside a with "f" gives
    // "a/b/f".
    for (Folder f = parent; f != Top; f = parts_->nodes[size_t(f)].parent) path = parts_->nodes[size_t(f)].name + "/" + path;
    std::wstring top = parts_->topName;
    if (!top.empty() && top.back() != L'/') top += L'/';
    return top + fromUtf8(path);
}

}  // namespace Tarvelin
