/*
 * Gathers a job's files and folders with the identity each had when it was added, then compares
 * them pair by pair for the first clash. Since identities are taken in addFile and addFolder,
 * firstClash does not see what changes on disk afterwards.
 */
#include "base/FilePlan.h"

#include <utility>

namespace Tarvelin {

void FilePlan::addFile(const std::wstring& name, std::string what) {
    if (!name.empty()) entries_.push_back({{name, std::move(what)}, identifyFile(name), {}});
}

void FilePlan::addFolder(const std::wstring& name, std::string what,
                         std::function<bool(const std::wstring& nameInFolder)> takesName) {
    if (!name.empty()) entries_.push_back({{name, std::move(what)}, identifyFile(name), std::move(takesName)});
}

std::optional<FileClash> FilePlan::firstClash() const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        for (size_t j = i + 1; j < entries_.size(); ++j) {
            const Entry& a = entries_[i];
            const Entry& b = entries_[j];
            if (sameFile(a.identity, b.identity)) return FileClash{a.file, b.file};
            // Tried both ways round, as either entry may be the folder; one without takesName
            // counts as a file.
            for (const auto& [file, folder] : {std::pair{&a, &b}, std::pair{&b, &a}})
                if (folder->takesName && !file->takesName && isInFolder(file->identity, folder->identity) &&
                    folder->takesName(file->identity.name))
                    return FileClash{file->file, folder->file, true};
        }
    }
    return std::nullopt;
}

}  // namespace Tarvelin
