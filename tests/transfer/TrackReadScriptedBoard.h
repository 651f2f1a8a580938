#pragma once
// A board whose answers a test scripts byte by byte, over a pseudo-terminal. It answers the
// connection handshake itself (firmware 1.9, density detection) and "-" (motor off, as every
// close sends it) with "1", and hands every other byte the PC sends after the handshake to
// the test's handler, which runs on the board's thread and may read, poll and send.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Handshake.h"
#include "tests/support/PtyPeer.h"

namespace Tarvelin::testing {

class ScriptedBoard : public testsupport::PtyPeer {
public:
    using Handler = std::function<void(ScriptedBoard&, uint8_t)>;

    // version is the firmware's "major.minor"; from 1.9 on the PC also asks for the features.
    explicit ScriptedBoard(Handler handler, std::string version = "1.9")
        : handler_(std::move(handler)), handshake_("V" + version) {
        serve([this] { loop(); });
    }
    ~ScriptedBoard() override { stopServing(); }

    std::wstring portName() const { return widePath(); }

    // Every byte the PC sent after the handshake.
    std::vector<uint8_t> received() { return receivedBytes(); }

private:
    void loop() {
        for (int b; (b = readByte(PtyPeer::Forever)) >= 0;) {
            if (b == '-') {
                send("1");
            } else if (!handshake_.done()) {
                send(handshake_.answer(uint8_t(b)));
                if (handshake_.done()) setRecording(true);
            } else {
                handler_(*this, uint8_t(b));
            }
        }
    }

    Handler handler_;
    testsupport::Handshake handshake_;
};

}  // namespace Tarvelin::testing
