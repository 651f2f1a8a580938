// The board link against a board whose every reply comes from the fuzz input: the opening
// handshake, then a few commands, drive, settings and transfer operations alike, then the close.
// The board is the scripted D2XX device (ScriptedD2xx.h), bound by the serial layer through its
// ordinary library override, so the link runs exactly as on an FTDI adapter.
//
// Input, read with FuzzedDataProvider: from the end the set-up (handshake, CTS behaviour, a
// write that fails) and the operations with their arguments; from the front each operation's
// data bytes; what is left in the middle is the board's script.
//
// Holds: every operation ends in one of the link's results and leaves no stream running; no
// operation lasts longer in board time (the time-outs it waited out, its pauses) than
// BoardTimeLimitMs; a track read refused for its length sends nothing, and so does a stop
// with no stream; an opened link reports a version the handshake can give; the link closes
// its device on destruction.
#include <fuzzer/FuzzedDataProvider.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ScriptedD2xx.h"
#include "base/TrackGeometry.h"
#include "base/WideText.h"
#include "board/ArduinoLink.h"
#include "serial/FtdiLibrary.h"
#include "transfer/FluxWrite.h"
#include "transfer/TrackRead.h"
#include "transfer/TrackWrite.h"

using namespace Tarvelin;

namespace {

// The longest an operation may keep the PC waiting on a board that answers badly or not at
// all. The slowest legitimate case is the handshake against a board whose reads fail at once:
// twice 122 empty polls of 260 ms and 1 ms, and the reset between, about 64 s (a real port
// also stops each attempt after 8 s of clock time, which a scripted board never reaches).
constexpr uint64_t BoardTimeLimitMs = 90'000;

// While set, the link's pauses count as board time instead of passing: a scripted board has
// its answer ready at once, and a real pause would cost the fuzzer a hundred runs a second.
bool pausesAreBoardTime = false;

struct Operation {
    uint8_t code;
    uint8_t a;
    uint16_t b;
    std::vector<uint8_t> data;
};

bool isLinkResult(LinkResult r) { return int(r) >= int(LinkResult::Ok) && int(r) <= int(LinkResult::MediaMismatch); }

uint64_t boardTimeMs() {
    ScriptedD2xxStats stats{};
    ScriptedD2xx_Stats(&stats);
    return stats.boardTimeMs;
}

uint64_t bytesWritten() {
    ScriptedD2xxStats stats{};
    ScriptedD2xx_Stats(&stats);
    return stats.bytesWritten;
}

// The version texts a scripted handshake can give, newest features last.
struct Handshake {
    const char* version;
    bool featureQuery;
};
constexpr Handshake Handshakes[] = {
    {"1V1.7", false}, {"1V1.8", false}, {"1V1,8", false}, {"1V1.9", true}, {"1V1,9", true}, {"1V2.0", true},
};
constexpr size_t HandshakeKinds = sizeof Handshakes / sizeof Handshakes[0];

void appendDelivery(std::vector<uint8_t>& script, std::initializer_list<uint8_t> bytes) {
    script.push_back(uint8_t(bytes.size()));
    script.insert(script.end(), bytes);
}

std::vector<uint32_t> intervalsFrom(const std::vector<uint8_t>& data) {
    // Around double density: 2 us to 10 us, and the odd glitch.
    std::vector<uint32_t> intervals;
    for (uint8_t b : data) intervals.push_back(b < 8 ? b * 200u : 2000u + b * 32u);
    return intervals;
}

LinkResult runOperation(ArduinoLink& link, const Operation& op, const std::wstring& portName) {
    const bool flag = (op.a & 1) != 0;
    bool answer = false;
    uint8_t value = 0;
    float rpm = 0;
    switch (op.code % 32) {
        case 0: return link.enableReading(flag, (op.a & 2) != 0);
        case 1: return link.enableWriting(flag);
        case 2: return link.findTrack0();
        case 3: return link.selectTrack(int(int8_t(op.a)), op.b & 1);
        case 4: return link.selectSurface(flag ? DiskSurface::Upper : DiskSurface::Lower);
        case 5: return link.checkForDisk();
        case 6: return link.checkIfWriteProtected();
        case 7: return link.checkDiskDensity(answer);
        case 8: return link.setDiskDensity(flag);
        case 9: return link.measureRPM(rpm);
        case 10: return link.eraseTrack();
        case 11: return link.testIndexPulse();
        case 12: return link.testDataPulse();
        case 13: return link.checkBoardIsPlus(answer);
        case 14: return link.testSerialSpeed();
        case 15: return link.testCTS();
        case 16: return link.readEEPROM(op.a, value);
        case 17: return link.writeEEPROM(op.a, uint8_t(op.b));
        case 18: return link.readBoardSetting(int(int8_t(op.a)), answer);
        case 19: return link.writeBoardSetting(int(int8_t(op.a)), (op.b & 1) != 0);
        case 20: return link.readPlusSetting(answer);
        case 21: return link.writePlusSetting(flag);
        case 22: return link.runCommand(op.a, uint8_t(op.b), (op.b & 0x100) ? &value : nullptr);
        case 23:
        case 24: {
            // The density's own length most of the time, otherwise any length up to a little
            // past the largest.
            const size_t length = (op.a & 3) != 0 ? geometryFor(link.isHD()).trackBytes : op.b % 30000;
            std::vector<uint8_t> track(length);
            const uint64_t before = bytesWritten();
            const LinkResult result = readCurrentTrack(link, track, uint8_t(op.a >> 2));
            if (result == LinkResult::MediaMismatch) FUZZ_CHECK(bytesWritten() == before);
            return result;
        }
        case 25: return writeCurrentTrack(link, op.data, op.a);
        case 26: return writeCurrentTrackPrecomp(link, op.data, op.a, (op.b & 1) != 0);
        case 27: return sendTrackData(link, op.data, op.a, (op.b & 1) != 0);
        case 28: return eraseTrackFlux(link);
        case 29: {
            const std::vector<uint32_t> intervals = intervalsFrom(op.data);
            FluxWriteRequest request;
            request.intervals = intervals;
            request.indexOffset = uint32_t(op.b) * 1000;
            request.fitToRevolution = flag;
            request.indexAligned = uint8_t(op.a >> 1);
            request.rpm = 290.0f + float(op.a % 21);
            return writeTrackFlux(link, request);
        }
        case 30: {
            const uint64_t before = bytesWritten();
            link.stopStream();
            // No stream runs between operations, so there is nothing to stop.
            FUZZ_CHECK(bytesWritten() == before);
            return link.lastResult();
        }
        default: return link.openPort(portName, flag);
    }
}

}  // namespace

// The link's pauses are std::this_thread::sleep_for, which waits in nanosleep.
extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (pausesAreBoardTime) {
        ScriptedD2xx_Pause(uint64_t(request->tv_sec) * 1000 + uint64_t(request->tv_nsec + 999'999) / 1'000'000);
        return 0;
    }
    const int failed = clock_nanosleep(CLOCK_REALTIME, 0, request, remaining);
    if (failed == 0) return 0;
    errno = failed;
    return -1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv(FtdiLibrary::LibraryOverrideVariable, MORVANE_FUZZ_D2XX, 1);
    // Held for the whole run, so the library is bound once, not for every link.
    FtdiLibrary::acquire();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    FuzzedDataProvider provider(input, size);
    const uint8_t setup = provider.ConsumeIntegral<uint8_t>();
    const uint8_t features = provider.ConsumeIntegral<uint8_t>();
    const uint8_t spare = provider.ConsumeIntegral<uint8_t>();
    const uint8_t build = provider.ConsumeIntegral<uint8_t>();
    const uint8_t failing = provider.ConsumeIntegral<uint8_t>();
    std::vector<Operation> operations(provider.ConsumeIntegralInRange<size_t>(1, 4));
    for (Operation& op : operations) {
        op.code = provider.ConsumeIntegral<uint8_t>();
        op.a = provider.ConsumeIntegral<uint8_t>();
        op.b = provider.ConsumeIntegral<uint16_t>();
        op.data.resize(provider.ConsumeIntegralInRange<size_t>(0, 2048));
    }
    for (Operation& op : operations) op.data = provider.ConsumeBytes<uint8_t>(op.data.size());

    // Handshakes 0 to 5 come from the table, the rest from the script itself.
    std::vector<uint8_t> script;
    const size_t handshake = setup % 8;
    if (handshake < HandshakeKinds) {
        const char* v = Handshakes[handshake].version;
        appendDelivery(script, {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), uint8_t(v[4])});
        if (Handshakes[handshake].featureQuery) appendDelivery(script, {'1', features, spare, build});
    }
    const std::vector<uint8_t> replies = provider.ConsumeRemainingBytes<uint8_t>();
    script.insert(script.end(), replies.begin(), replies.end());

    ScriptedD2xxRun run{};
    run.script = script.data();
    run.size = script.size();
    run.failingWrite = failing < 64 ? failing : 0;
    run.cts = ScriptedD2xxCts((setup >> 3) & 3);
    ScriptedD2xx_Start(&run);
    const bool flowControl = (setup & 0x20) == 0;
    const std::wstring portName = fromUtf8(ScriptedD2xxPortName);

    pausesAreBoardTime = true;
    {
        ArduinoLink link;
        uint64_t start = boardTimeMs();
        const LinkResult opened = link.openPort(portName, flowControl);
        FUZZ_CHECK(isLinkResult(opened));
        FUZZ_CHECK(boardTimeMs() - start <= BoardTimeLimitMs);
        if (opened == LinkResult::Ok) {
            const FirmwareInfo& firmware = link.firmwareInfo();
            FUZZ_CHECK(firmware.major >= 1 && firmware.major <= 9 && firmware.minor <= 9);
        }
        for (const Operation& op : operations) {
            start = boardTimeMs();
            const LinkResult result = runOperation(link, op, portName);
            FUZZ_CHECK(isLinkResult(result));
            FUZZ_CHECK(!link.lastResultText().empty());
            FUZZ_CHECK(!link.streamRunning());
            FUZZ_CHECK(boardTimeMs() - start <= BoardTimeLimitMs);
        }
    }
    pausesAreBoardTime = false;

    ScriptedD2xxStats stats{};
    ScriptedD2xx_Stats(&stats);
    FUZZ_CHECK(stats.openHandles == 0);
    return 0;
}
