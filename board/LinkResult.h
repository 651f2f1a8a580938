#pragma once
// Result codes of every board-link operation and the operation last attempted.
#include <string>

namespace Tarvelin {

enum class LinkResult : int {
    Ok = 0,
    PortInUse = 1,
    PortNotFound = 2,
    PortError = 3,
    PortAccessDenied = 4,
    PortConfigFailed = 5,
    BaudRateUnsupported = 6,
    VersionReadFailed = 7,
    VersionUnexpected = 8,
    OldFirmware = 9,
    SendFailed = 10,
    SendParameterFailed = 11,
    ReadResponseFailed = 12,
    WriteTimeout = 13,
    SerialOverrun = 14,
    BoardReceivedBadData = 15,
    ErrorResponse = 16,
    TrackRangeError = 17,
    SeekFailed = 18,
    DiskWriteProtected = 19,
    UnknownResponse = 20,
    TrackDataSendFailed = 21,
    WriteStatusFailed = 22,
    NoDiskInDrive = 23,
    CtsUnavailable = 24,
    SerialAdapterTooSlow = 25,
    CtsFault = 26,
    TrackZeroNotFound = 27,
    MediaMismatch = 28,
};

enum class LinkCommand : int {
    OpenPort = 0,
    GetVersion = 1,
    EnableWrite = 2,
    Rewind = 3,
    DisableMotor = 4,
    EnableMotor = 5,
    GotoTrack = 6,
    SelectSurface = 7,
    ReadTrack = 8,
    WriteTrack = 9,
    RunDiagnostics = 10,
    SetCapacity = 11,
    ReadTrackStream = 12,
    CheckDiskInDrive = 13,
    CheckDiskWriteProtected = 14,
    EraseTrack = 15,
    NoClickCheck = 16,
    CheckDensity = 17,
    MeasureRPM = 18,
    EEPROMRead = 19,
    EEPROMWrite = 20,
    WriteFlux = 21,
    EraseFlux = 22,
};

// The name used in messages; "Unknown" outside the table.
std::string commandName(LinkCommand command);
// The message for a result, with the command's name filled in where the text names it.
std::string linkResultText(LinkResult result, LinkCommand command);
// The line after an opening that failed because nothing answered on a port that did open;
// portName, when given, is named in it.
std::string noBoardAnsweredText(const std::string& portName = {});

}  // namespace Tarvelin
