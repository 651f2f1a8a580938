#include "sim/Firmware.h"

#include "sim/Eeprom.h"

#include <string>

namespace sim {

void Firmware::run() {
    uint8_t command = 0;
    while (line_.readByte(command) == Line::Read::Byte) {
        config_ = state_.snapshot();
        LineFaults lf;
        lf.silenceAfterBytes = config_.link.silenceAfterBytes;
        lf.corruptEveryNth = config_.link.corruptEveryNth;
        lf.realtime = config_.realtime;
        line_.setFaults(lf);
        if (config_.link.silent) continue;
        serve(command);
        std::lock_guard lock(state_.mutex);
        ++state_.commandsServed;
    }
}

void Firmware::serve(uint8_t command) {
    switch (command) {
    case '?': answerVersion(); break;
    case '@': answerFeatures(); break;
    case 'x':  // stop of a stream that is not running
    case 'R':  // part of the synchronisation burst; no answer of its own
        break;
    default: refuse(); break;
    }
}

void Firmware::answerVersion() {
    const LinkFaults& link = config_.link;
    if (link.streamGarbage) {
        // A board at the wrong speed: strays until the PC says something else.
        uint8_t stray[64];
        for (int i = 0; i < 64; ++i) stray[i] = uint8_t(0x80 | (i * 37));
        while (!line_.inputWaiting() && line_.send(stray, sizeof stray)) {
        }
        return;
    }
    std::string reply = link.noiseBeforeVersion + "1";
    if (!link.versionOverride.empty()) {
        reply += link.versionOverride;
    } else {
        const FirmwareSpec& fw = config_.firmware;
        reply += 'V';
        reply += char('0' + fw.major);
        reply += fw.commaSeparator ? ',' : '.';
        reply += char('0' + fw.minor);
    }
    line_.send(reply);
}

void Firmware::answerFeatures() {
    const FirmwareSpec& fw = config_.firmware;
    if (!fw.atLeast(1, 9)) return refuse();
    uint8_t features = fw.features;
    if (fw.featuresFollowEeprom) {
        std::lock_guard lock(state_.mutex);
        features = featuresFromEeprom(features, state_.eeprom);
    }
    uint8_t reply[4] = {'1', features, fw.spare, uint8_t(fw.build)};
    int extra = fw.featureReplyBytes < 0 ? 0 : (fw.featureReplyBytes > 3 ? 3 : fw.featureReplyBytes);
    line_.send(reply, size_t(1 + extra));
}

void Firmware::refuse() { line_.sendByte('0'); }

}  // namespace sim
