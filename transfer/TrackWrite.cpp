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

#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

constexpr size_t MaxSentLength = 0xFFFF;  // the length travels as 16 bits

bool writeByte(ArduinoLink& link, uint8_t byte) { return link.serial().write(&byte, 1) == 1; }

LinkResult writeStatus(uint8_t status) {
    switch (status) {
        case '1': return LinkResult::Ok;
        case 'X': return LinkResult::WriteTimeout;
        case 'Y': return LinkResult::BoardReceivedBadData;
        case 'Z': return LinkResult::SerialOverrun;
        default: return LinkResult::UnknownResponse;
    }
}

LinkResult sendHdTrack(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign) {
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::HdTrackWrite)) return LinkResult::OldFirmware;
    std::vector<uint8_t> codes;
    try {
        if (!encodeHdCodes(data, length, codes)) return link.store(LinkResult::SendParameterFailed);
    } catch (const std::bad_alloc&) {
        return link.store(LinkResult::SendParameterFailed);
    }
    return sendTrackData(link, codes.data(), codes.size(), indexAlign, false);
}

}  // namespace

LinkResult sendTrackData(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign, bool nibbles) {
    link.setLastCommand(LinkCommand::WriteTrack);
    if (nibbles && !firmwareHas(link.firmwareInfo(), FirmwareGate::PrecompTrackWrite)) return LinkResult::OldFirmware;
    const bool hd = link.isHD();
    // A longer double-density track would send a wrapped length and leave the board
    // waiting for bytes that never come; refuse it before anything is sent.
    if (!hd && length > MaxSentLength) return link.store(LinkResult::SendParameterFailed);

    const LinkResult accepted = link.runCommand(!hd && nibbles ? '}' : '>');
    if (accepted != LinkResult::Ok) return accepted;

    uint8_t reply = 0;
    if (!link.readByte(reply)) return link.store(LinkResult::ReadResponseFailed);
    if (reply == 'N') return link.store(LinkResult::DiskWriteProtected);
    if (reply != 'Y') return link.store(LinkResult::UnknownResponse);

    if (!hd) {
        if (!writeByte(link, static_cast<uint8_t>(length >> 8)) || !writeByte(link, static_cast<uint8_t>(length)))
            return link.store(LinkResult::SendParameterFailed);
    }
    if (!writeByte(link, indexAlign)) return link.store(LinkResult::SendParameterFailed);

    if (!link.readByte(reply)) return link.store(LinkResult::ReadResponseFailed);
    if (reply != '!') return link.store(LinkResult::UnknownResponse);

    if (link.serial().write(data, length) != length) return link.store(LinkResult::TrackDataSendFailed);

    if (!link.readByte(reply)) return link.store(LinkResult::WriteStatusFailed);
    return link.store(writeStatus(reply));
}

LinkResult writeCurrentTrack(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign) {
    link.setLastCommand(LinkCommand::WriteTrack);
    if (link.isHD()) return sendHdTrack(link, data, length, indexAlign);
    return sendTrackData(link, data, length, indexAlign, false);
}

LinkResult writeCurrentTrackPrecomp(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign,
                                    bool usePrecomp) {
    link.setLastCommand(LinkCommand::WriteTrack);
    if (link.isHD()) return sendHdTrack(link, data, length, indexAlign);
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::PrecompTrackWrite)) return LinkResult::OldFirmware;
    std::vector<uint8_t> nibbles;
    try {
        if (!encodeDdNibbles(data, length, usePrecomp, nibbles)) return link.store(LinkResult::SendParameterFailed);
    } catch (const std::bad_alloc&) {
        return link.store(LinkResult::SendParameterFailed);
    }
    return sendTrackData(link, nibbles.data(), nibbles.size(), indexAlign, true);
}

LinkResult eraseTrackFlux(ArduinoLink& link) {
    link.setLastCommand(LinkCommand::EraseFlux);
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::FluxErase)) return link.store(LinkResult::OldFirmware);
    return link.runErase('w');
}

}  // namespace Tarvelin
