#pragma once
// Naming the application that holds a port the board link could not open.
#include <optional>
#include <string>
#include <vector>

namespace Tarvelin {

struct PortHolderSearch {
    // Executable names in the order they were found.
    std::vector<std::wstring> executables;
    // True when each of them holds the port itself (found through its open files), false when
    // they are simply the machine's running processes: then only the known holders count.
    bool holdersOnly = false;
};

// The first known holder in the list by its own name ("HxCFloppyEmulator", "Ultimaker Cura");
// otherwise, when the list names real holders, the first one by its executable; else nothing.
std::optional<std::wstring> portHolderName(const PortHolderSearch& search);

// The text of the "port in use" message box.
std::wstring portInUseMessage(const std::optional<std::wstring>& holder);

}  // namespace Tarvelin
