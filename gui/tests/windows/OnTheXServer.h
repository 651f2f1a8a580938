#pragma once
// Under Wine the windows are X windows on a display that Linux programs reach too: these ask
// the X server and its window manager what the user sees.
#include <optional>
#include <string>

namespace morvane_test {

// Runs a shell command on the Linux side (xdotool, xprop) and gives its output; nothing when it
// did not finish within a few seconds or no shell could be started (Windows itself).
std::optional<std::string> outputOnX(const std::string& command);

// Keys or clicks through the X server, as the user's keyboard and mouse reach Wine (xdotool's
// words: "key Return", "type game.adf"): started, and left to arrive while the program runs on,
// as the user's do; each waits for the one before to have gone out. False where there is no X
// server.
bool sendOnX(const std::string& xdotoolArguments);

}  // namespace morvane_test
