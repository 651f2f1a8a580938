// The track write exchange and the flux erase.
//
//   PC                                   board
//   ">" (plain DD, HD codes) or "}" (DD nibbles)
//                                        "1" accepted
//                                        "Y" ready, or "N" write protected
//   DD only: length high, length low
//   index-align byte (1: start at the index pulse)
//                                        "!"
//   data bytes, all in one write (CTS paces us)
//                                        status: "1" done, "X" timeout, "Y" bad data, "Z" overrun
//
//   "w" (flux erase)                     "1", then "N" (write protected) or another byte, then "1"
#include <new>
#include <vector>

#include "transfer/TrackEncoders.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

constexpr size_t MaxSentLength = 0xFFFF;  // the length travels as 16 bits

LinkResult writeStatus(uint8_t status) {
    switch (status) {
        case '1': return LinkResult::Ok;
        case 'X': return LinkResult::WriteTimeout;
        case 'Y': return LinkResult::BoardReceivedBadData;
        case 'Z': return LinkResult::SerialOverrun;
        default: return LinkResult::UnknownResponse;
    }
}

LinkResult sendHdTrack(ArduinoLink& link, std::span<const uint8_t> mfm, uint8_t indexAlign) {
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::HdTrackWrite)) return LinkResult::OldFirmware;
    std::vector<uint8_t> codes;
    try {
        if (!encodeHdCodes(mfm, codes)) return link.storeResult(LinkResult::SendParameterFailed);
    } catch (const std::bad_alloc&) {
        return link.storeResult(LinkResult::SendParameterFailed);
    }
    return sendTrackData(link, codes, indexAlign, false);
}

}  // namespace

LinkResult sendTrackData(ArduinoLink& link, std::span<const uint8_t> data, uint8_t indexAlign, bool nibbles) {
    link.setLastCommand(LinkCommand::WriteTrack);
    const size_t length = data.size();
    if (nibbles && !firmwareHas(link.firmwareInfo(), FirmwareGate::PrecompTrackWrite)) return LinkResult::OldFirmware;
    const bool hd = link.isHD();
    // A longer double-density track would send a wrapped length and leave the board
    // waiting for bytes that never come; refuse it before anything is sent.
    if (!hd && length > MaxSentLength) return link.storeResult(LinkResult::SendParameterFailed);

    const LinkResult accepted = link.runCommand(!hd && nibbles ? '}' : '>');
    if (accepted != LinkResult::Ok) return accepted;

    uint8_t reply = 0;
    if (!link.readByte(reply)) return link.storeResult(LinkResult::ReadResponseFailed);
    if (reply == 'N') return link.storeResult(LinkResult::DiskWriteProtected);
    if (reply != 'Y') return link.storeResult(LinkResult::UnknownResponse);

    if (!hd) {
        if (!link.sendByte(static_cast<uint8_t>(length >> 8)) || !link.sendByte(static_cast<uint8_t>(length)))
            return link.storeResult(LinkResult::SendParameterFailed);
    }
    if (!link.sendByte(indexAlign)) return link.storeResult(LinkResult::SendParameterFailed);

    if (!link.readByte(reply)) return link.storeResult(LinkResult::ReadResponseFailed);
    if (reply != '!') return link.storeResult(LinkResult::UnknownResponse);

    if (!link.sendBytes(data)) return link.storeResult(LinkResult::TrackDataSendFailed);

    if (!link.readByte(reply)) return link.storeResult(LinkResult::WriteStatusFailed);
    return link.storeResult(writeStatus(reply));
}

LinkResult writeCurrentTrack(ArduinoLink& link, std::span<const uint8_t> mfm, uint8_t indexAlign) {
    link.setLastCommand(LinkCommand::WriteTrack);
    if (link.isHD()) return sendHdTrack(link, mfm, indexAlign);
    return sendTrackData(link, mfm, indexAlign, false);
}

LinkResult writeCurrentTrackPrecomp(ArduinoLink& link, std::span<const uint8_t> mfm, uint8_t indexAlign,
                                    bool usePrecomp) {
    link.setLastCommand(LinkCommand::WriteTrack);
    if (link.isHD()) return sendHdTrack(link, mfm, indexAlign);
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::PrecompTrackWrite)) return LinkResult::OldFirmware;
    std::vector<uint8_t> nibbles;
    try {
        if (!encodeDdNibbles(mfm, usePrecomp, nibbles)) return link.storeResult(LinkResult::SendParameterFailed);
    } catch (const std::bad_alloc&) {
        return link.storeResult(LinkResult::SendParameterFailed);
    }
    return sendTrackData(link, nibbles, indexAlign, true);
}

LinkResult eraseTrackFlux(ArduinoLink& link) {
    link.setLastCommand(LinkCommand::EraseFlux);
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::FluxErase)) return link.storeResult(LinkResult::OldFirmware);
    return link.runErase('w');
}

}  // namespace Tarvelin
