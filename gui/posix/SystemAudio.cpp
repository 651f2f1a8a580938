// ALSA's default playback device, fed from a thread of the output's own so that play returns
// at once. No device (or one that refuses the sound's format) means silence: every failure
// just ends the playing thread, and ALSA's own complaints on standard error are kept quiet.
#include "gui/SystemAudio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace Tarvelin {
namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned LatencyMicroseconds = 100000;

class AlsaOutput : public AudioOutput {
public:
    ~AlsaOutput() override { stop(); }

    void play(PcmSound sound) override {
        stop();
        stopping_.store(false);
        thread_ = std::thread([this, sound = std::move(sound)] { playToEnd(sound); });
    }

private:
    void stop() {
        stopping_.store(true);
        if (thread_.joinable()) thread_.join();
    }

    void playToEnd(const PcmSound& sound) {
        snd_pcm_t* pcm = nullptr;
        // Opened without waiting for a device that another program holds; written with waits.
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
        snd_pcm_nonblock(pcm, 0);
        const snd_pcm_format_t format = sound.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        constexpr int AllowResampling = 1;
        if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels, sound.sampleRate,
                               AllowResampling, LatencyMicroseconds) < 0) {
            snd_pcm_close(pcm);
            return;
        }
        const size_t frameBytes = sound.channels * (sound.bitsPerSample / 8);
        const size_t frames = frameBytes ? sound.frames.size() / frameBytes : 0;
        const size_t chunk = std::max<size_t>(1, sound.sampleRate / 20);  // a stop is heard within 50 ms
        size_t done = 0;
        while (done < frames && !stopping_.load()) {
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm, sound.frames.data() + done * frameBytes, std::min(chunk, frames - done));
            if (written < 0) {
                constexpr int Silently = 1;
                if (snd_pcm_recover(pcm, int(written), Silently) < 0) break;
                continue;
            }
            done += size_t(written);
        }
        if (stopping_.load()) snd_pcm_drop(pcm);
        else snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
    }

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> openSystemAudio() {
    snd_lib_error_set_handler(&quietAlsa);
    return std::make_unique<AlsaOutput>();
}

}  // namespace Tarvelin
