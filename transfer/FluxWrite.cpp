// The flux write exchange:
//
//   PC                                   board
//   "W"                                  "1" accepted
//                                        "Y" ready, or "N" write protected
//   header: index offset in 62.5 ns ticks, 24 bits little-endian, then the index-aligned byte
//   data: first byte, five bytes per group of eight values, the filler group
//                                        status: "1" or "I" done, "X" timeout, "Y" bad data,
//                                        "Z" overrun
#include "transfer/FluxWrite.h"

#include <new>

#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

LinkResult fluxWriteStatus(uint8_t status) {
    switch (status) {
        case '1':
        case 'I': return LinkResult::Ok;
        case 'X': return LinkResult::WriteTimeout;
        case 'Y': return LinkResult::BoardReceivedBadData;
        case 'Z': return LinkResult::SerialOverrun;
        default: return LinkResult::UnknownResponse;
    }
}

}  // namespace

LinkResult writeTrackFlux(ArduinoLink& link, const FluxWriteRequest& request) {
    link.setLastCommand(LinkCommand::WriteFlux);
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::FluxWrite)) return link.storeResult(LinkResult::OldFirmware);
    if (link.isHD()) return link.storeResult(LinkResult::MediaMismatch);

    FluxWriteBytes bytes;
    FluxWritePlan plan = FluxWritePlan::Erase;
    try {
        plan = encodeFluxWrite(request, bytes);
    } catch (const std::bad_alloc&) {
        return link.storeResult(LinkResult::SendParameterFailed);
    }
    switch (plan) {
        case FluxWritePlan::Erase: return eraseTrackFlux(link);
        case FluxWritePlan::NotDoubleDensity:
        case FluxWritePlan::TooLong: return link.storeResult(LinkResult::MediaMismatch);
        case FluxWritePlan::Write: break;
    }

    const LinkResult accepted = link.runCommand('W');
    if (accepted != LinkResult::Ok) return accepted;
    uint8_t reply = 0;
    if (!link.readByte(reply)) return link.storeResult(LinkResult::ReadResponseFailed);
    if (reply == 'N') return link.storeResult(LinkResult::DiskWriteProtected);
    if (reply != 'Y') return link.storeResult(LinkResult::UnknownResponse);

    if (!link.sendBytes(bytes.header) || !link.sendBytes(bytes.data))
        return link.storeResult(LinkResult::TrackDataSendFailed);
    if (!link.readByte(reply)) return link.storeResult(LinkResult::WriteStatusFailed);
    return link.storeResult(fluxWriteStatus(reply));
}

}  // namespace Tarvelin
