#pragma once
// The files one job reads and writes, gathered before it starts so that none of them lands on
// another: a report over its own image, a map over the input, a table over one of a batch's
// images. Files are compared by what the file system says (base/FileIdentity.h), not by their
// spelling. A job lists every file it names, and every folder it fills with names of its own
// choosing together with a rule for those names; other jobs add their rows the same way.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/FileIdentity.h"

namespace Tarvelin {

struct PlannedFile {
    std::wstring name;  // as the user gave it
    std::string what;   // what it is to the job, for the line that names a clash ("the report")
};

struct FileClash {
    PlannedFile first, second;
    bool inFolder = false;  // second is a folder: first would be taken for one of its files
};

class FilePlan {
public:
    // A file the job reads or writes; an empty name (an option not given) is left out.
    void addFile(const std::wstring& name, std::string what);
    // A folder the job writes files into under names it chooses; takesName says which names
    // there may be one of them.
    void addFolder(const std::wstring& name, std::string what,
                   std::function<bool(const std::wstring& nameInFolder)> takesName);

    // The first two that are one file, or a file that is in a folder under a name the folder's
    // job may give one of its own; none when every file is a file of its own.
    std::optional<FileClash> firstClash() const;

private:
    struct Entry {
        PlannedFile file;
        FileIdentity identity;
        std::function<bool(const std::wstring&)> takesName;  // set for folders
    };
    std::vector<Entry> entries_;
};

}  // namespace Tarvelin
