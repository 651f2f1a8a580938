#pragma once
// Names from another system (an Amiga disk) as names of files on this one, changed as little as
// the host needs and never into anything but one name inside its folder:
//
//   both          "/" becomes "_"; "." and ".." become "_" and "__"; an empty name "_"
//   Windows also  \ : * ? " < > | and control characters become "_", so do trailing dots and
//                 spaces; a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
//                 extension) gets "_" after it: "CON_", "aux_.txt"
//
// Within one folder two names that differ only in case are one name (on the Amiga, and on the
// hosts that fold case); the later one gets "~2", "~3" ... before its extension.
#include <set>
#include <string>

namespace Tarvelin {

enum class HostNameRules { Posix, Windows };

// utf8Name: one name, UTF-8.
std::string safeHostName(const std::string& utf8Name, HostNameRules rules);

// The names given in one folder so far.
class HostFolderNames {
public:
    // The name itself when no name equal up to case was given, else the first free one with
    // "~N" before its extension. The name returned is taken.
    std::string take(const std::string& name);

private:
    std::set<std::string> folded_;
};

// Upper case of ASCII and of the Latin-1 letters, the rest as it is.
std::string foldedName(const std::string& utf8Name);

}  // namespace Tarvelin
