/*
 * Compares identities taken earlier by identifyFile, field by field, without asking the file
 * system again.
 */
#include "base/FileIdentity.h"

namespace Tarvelin {

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    using State = FileIdentity::State;
    if (a.state != b.state || a.state == State::Unknown) return false;
    if (a.state == State::Existing) return a.file == b.file;
    // Both are New here, so neither has an id of its own yet.
    return a.folder == b.folder && a.name == b.name;
}

bool isInFolder(const FileIdentity& file, const FileIdentity& folder) {
    return file.state != FileIdentity::State::Unknown && folder.state == FileIdentity::State::Existing &&
           file.folder == folder.file;
}

}  // namespace Tarvelin
