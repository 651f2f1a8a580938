#pragma once
// The connection handshake as a board answers it: "?" gives "1" and the version text
// ("V1.9"); from firmware 1.9 on, "@" then gives "1" and the three feature bytes. Bytes
// before the expected one are ignored.
#include <cstdint>
#include <string>

namespace testsupport {

class Handshake {
public:
    explicit Handshake(std::string versionText, std::string features = std::string("\x08\x00\x16", 3))
        : version_(std::move(versionText)), features_(std::move(features)) {}

    bool done() const { return stage_ == Stage::Done; }
    // The reply to a byte while the handshake is not done.
    std::string answer(uint8_t byte) {
        if (stage_ == Stage::Sync && byte == '?') {
            stage_ = hasFeatureQuery() ? Stage::Features : Stage::Done;
            return "1" + version_;
        }
        if (stage_ == Stage::Features && byte == '@') {
            stage_ = Stage::Done;
            return "1" + features_;
        }
        return {};
    }

private:
    bool hasFeatureQuery() const {
        const int major = version_[1] - '0', minor = version_[3] - '0';
        return major > 1 || (major == 1 && minor >= 9);
    }

    enum class Stage { Sync, Features, Done };
    std::string version_;
    std::string features_;
    Stage stage_ = Stage::Sync;
};

}  // namespace testsupport
