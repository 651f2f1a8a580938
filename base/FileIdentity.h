#pragma once
// Which file a name leads to, as the file system tells it rather than as the name is spelt:
// "./a.adf", "a.adf", a link to it and a hard link are one file, and on Windows so are "A.ADF"
// and "a.adf". One source per platform (base/posix/, base/windows/).
//
// A file that exists is known by its own identity (device and inode, or volume and file
// index). A file that does not exist yet is known by the folder it would be made in and its
// name there; the name is kept as the system compares names (folded to upper case on Windows).
#include <cstdint>
#include <string>

namespace Tarvelin {

struct FileId {
    uint64_t volume = 0;
    uint64_t index = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdentity {
    enum class State {
        Unknown,   // neither the file nor the folder it would be in can be found
        Existing,  // the name leads to a file (or folder, device ...) that is there
        New,       // nothing is there yet; its folder is
    };
    State state = State::Unknown;
    FileId file;          // Existing: the file itself (a link's target)
    FileId folder;        // Existing and New: the folder it is (or would be) in
    std::wstring name;    // its name in that folder, as the system compares names
};

FileIdentity identifyFile(const std::wstring& name);

// True when both lead to one file, or would once made. Unknown is never the same as anything.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// True when the file is (or would be) directly in the folder.
bool isInFolder(const FileIdentity& file, const FileIdentity& folder);

}  // namespace Tarvelin
