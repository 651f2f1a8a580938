// Windows plays a WAVE image from memory itself: the sound is turned back into one and
// handed to sndPlaySoundW, which plays it asynchronously from a copy the output keeps.
#include "gui/SystemAudio.h"

#include <windows.h>
#include <mmsystem.h>

#include "gui/logic/WaveSound.h"

namespace Tarvelin {
namespace {

class SystemSoundOutput : public AudioOutput {
public:
    ~SystemSoundOutput() override { sndPlaySoundW(nullptr, 0); }  // stops before the copy goes

    void play(PcmSound sound) override {
        sndPlaySoundW(nullptr, 0);
        wave_ = encodeWave(sound);
        sndPlaySoundW(reinterpret_cast<LPCWSTR>(wave_.data()), SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
    }

private:
    std::vector<uint8_t> wave_;
};

}  // namespace

std::unique_ptr<AudioOutput> openSystemAudio() { return std::make_unique<SystemSoundOutput>(); }

}  // namespace Tarvelin
