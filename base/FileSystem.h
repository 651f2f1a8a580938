#pragma once
// The file system seam. Files the user names arrive here as the program's wide strings and
// are opened, looked at, replaced and removed by that name; one source per platform
// (base/posix/ today), so no job turns a name into bytes of its own.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace Tarvelin {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// Closes on destruction without a check: call closeFile where the outcome matters.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

enum class FileAccess {
    ReadExisting,  // an existing regular file, for reading; a directory, device or pipe fails
    CreateNew,     // a file that does not exist yet, for reading and writing
    Overwrite,     // created or emptied, for writing, whatever the name is (a pipe, a device)
};

// Empty when the file cannot be opened as asked. Never waits for the other end of a pipe when
// reading.
FileHandle openFile(const std::wstring& name, FileAccess access);

// Closes the file; false when buffered data could not be written or the close failed.
bool closeFile(FileHandle file);

enum class FileKind { Missing, Regular, Directory, Other };

struct FileFacts {
    FileKind kind = FileKind::Missing;  // what the name leads to, links followed
    bool writable = false;              // the user may write the file
    std::wstring realName;              // the file itself when the name is a link, else the name
};

FileFacts lookAtFile(const std::wstring& name);

// Puts the file `from` in the place of `to` in one step. The permission bits of the file it
// replaces (and its owner, where that is allowed) carry over.
bool replaceFile(const std::wstring& from, const std::wstring& to);

bool removeFile(const std::wstring& name);

// Reads out.size() bytes of an open file from offset on, past its stream's buffer and without
// moving its position, so that several threads may read one file at once; false unless every
// byte was read.
bool readFileAt(std::FILE* file, uint64_t offset, std::span<uint8_t> out);

}  // namespace Tarvelin
