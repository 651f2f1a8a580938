#pragma once
// A pseudo-terminal pair in raw mode: the board keeps the master, the PC opens the slave's path.
#include <string>

namespace sim {

struct PtyPair {
    int master = -1;     // non-blocking; the board's end of the wire
    int slaveHold = -1;  // kept open so the PC can close and reopen without a hang-up
    std::string path;    // e.g. /dev/pts/7
};

bool openPty(PtyPair& pair, std::string* error);
void closePty(PtyPair& pair);

}  // namespace sim
