#pragma once
// The operating-system seam of sound: ALSA on Linux (posix/), the system's sound player on
// Windows (windows/). Without an audio device the output stays silent.
#include <memory>

#include "gui/logic/AudioOutput.h"

namespace Tarvelin {

std::unique_ptr<AudioOutput> openSystemAudio();

}  // namespace Tarvelin
