#pragma once
// An output file that takes the place of the file the user named only when the job that
// writes it has something to keep. It is written beside the target under another name and
// renamed over the target at the end, so a job that fails before it has written anything
// leaves the old file as it was. A target that is a device or a pipe is written directly.
#include <cstdio>
#include <string>

#include "base/FileSystem.h"

namespace Tarvelin {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // discards what was not kept
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the new file for reading and writing. False when it cannot be made: the target is
    // a directory or a file the user may not write, or nothing can be created beside it.
    bool create(const std::wstring& target);
    // The stream to write to while the file is open, else null.
    std::FILE* stream() const { return file_.get(); }
    // Closes the new file and puts it in the target's place. False when the close or the
    // rename failed; the target is then as it was.
    bool keep();
    // Closes and removes the new file; the target stays as it was.
    void discard();
    // The system's error number of the last create or keep that failed, 0 when none did.
    int error() const { return error_; }

private:
    FileHandle file_;
    std::wstring target_;   // the file that is replaced (a link's own file, not the link)
    std::wstring written_;  // the name the new file has until it is kept
    bool direct_ = false;   // writing to the target itself
    int error_ = 0;
};

}  // namespace Tarvelin
