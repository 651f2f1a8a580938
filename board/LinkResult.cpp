/*
 * Turns a result code and the command it came from into the sentence shown to the user. The lookup
 * goes from special to general: a short list of result and command pairs is searched first, then a
 * table indexed by the result's number, whose row may ask for the command's name to be put in the
 * middle. Both indexed tables depend on the enum numbering in the header, so a new or moved enum
 * value needs the same change here.
 */
#include "board/LinkResult.h"

#include <array>
#include <string_view>

namespace Tarvelin {
namespace {

// Indexed by the number of LinkCommand, so the order must match the enum: EEPROMRead is 19 and
// finds "EEPROM Read". The names are message text and need not be spelled like the enumerators.
constexpr std::array<std::string_view, 23> CommandNames = {
    "OpenPort",       "GetVersion",       "EnableWrite",     "Rewind",
    "DisableMotor",   "EnableMotor",      "GotoTrack",       "SelectSurface",
    "ReadTrack",      "WriteTrack",       "RunDiagnostics",  "SetCapacity",
    "ReadTrackStream", "CheckDiskInDrive", "CheckDiskWriteProtected", "EraseTrack",
    "NoClickCheck",   "CheckDensity",     "MeasureRPM",      "EEPROM Read",
    "EEPROM Write",   "Write Flux",       "Erase Flux",
};

// A text is either fixed, or a prefix and suffix around the command's name.
struct ResultText {
    // The whole message when fixed, otherwise the part before the name. The views point at string
    // literals, which live as long as the program.
    std::string_view text;
    std::string_view afterName;
    bool namesCommand;
};

constexpr ResultText fixed(std::string_view text) { return {text, {}, false}; }
// The command's name is joined on with nothing added, so the spaces around it must be part of the
// two pieces.
constexpr ResultText named(std::string_view before, std::string_view after) { return {before, after, true}; }

// Row n belongs to the LinkResult of value n. An entry put in the middle shifts every later
// message, and a count larger than the rows given leaves empty texts at the end without a compile
// error.
constexpr std::array<ResultText, 29> ResultTexts = {
    fixed("Last command completed successfully."),
    fixed("The specified COM port is currently in use by another application."),
    fixed("The specified COM port was not found."),
    fixed("An unknown error occured attempting to open access to the specified COM port."),
    fixed("The operating system denied access to the specified COM port."),
    fixed("We were unable to configure the COM port using the SetCommConfig() command."),
    fixed("The COM port does not support the 2M baud rate required by this application."),
    fixed("An error occured attempting to read the version of the sketch running on the Arduino."),
    fixed("The Arduino returned an unexpected string when version was requested.  This could be a baud rate "
          "mismatch or incorrect loaded sketch."),
    fixed("The Arduino is running an older version of the firmware/sketch.  Please re-upload."),
    named("Error sending the command ", " to the Arduino."),
    named("Unable to send a parameter while executing the ", " command."),
    named("Error reading response from the Arduino while running command ", "."),
    fixed("The Arduino could not receive the data quick enough to write to disk. Try connecting via USB2 and not "
          "using a USB hub.\n\nIf this still does not work, turn off precomp if you are using it."),
    fixed("The Arduino received data faster than it could handle. This could either be a fault with the CTS "
          "connection or the USB/serial interface is faulty"),
    fixed("The Arduino received bad data from the PC. This could indicate poor connectivity, bad baud rate "
          "matching or damaged cables."),
    named("Arduino responded with an error running the ", " command."),
    fixed("An error occured attempting to go to a track number that was out of allowed range."),
    fixed("Arduino reported an error seeking to a specific track."),
    fixed("Unable to write to the disk.  The disk is write protected."),
    named("An unknown response was was received from the Arduino while executing the ", " command."),
    fixed("Error sending track data to be written to disk.  This could be a COM timeout."),
    fixed("Error receiving status from Arduino after a track write operation."),
    fixed("No disk in drive"),
    fixed("CTS diagnostic not available, command GetCommModemStatus failed to execute."),
    fixed("The USB->Serial converter being used isn't suitable and doesnt run consistantly fast enough.  Please "
          "ensure you use a genuine FTDI adapter."),
    fixed("Diagnostics reports the CTS line is not connected correctly or is not behaving correctly."),
    fixed("Arduino was unable to find track 0.  This could be a wiring fault or power supply failure."),
    fixed("An attempt to read or write had an incorrect amount of data given the DD/HD media used"),
};

// Results whose text depends on the command that failed.
struct CommandSpecificText {
    LinkResult result;
    LinkCommand command;
    std::string_view text;
};

// The count must equal the rows given: a spare row would be zero-filled, match Ok with OpenPort
// (both 0) and return an empty text.
constexpr std::array<CommandSpecificText, 5> CommandSpecificTexts = {{
    {LinkResult::SendFailed, LinkCommand::GotoTrack, "Unable to send the complete select track command to the Arduino."},
    {LinkResult::ReadResponseFailed, LinkCommand::GotoTrack,
     "Unable to read response from Arduino after requesting to go to a specific track"},
    {LinkResult::ReadResponseFailed, LinkCommand::ReadTrack, "Gave up trying to read a full track from the disk."},
    {LinkResult::ReadResponseFailed, LinkCommand::WriteTrack, "Unable to read response to requesting to write a track."},
    {LinkResult::MediaMismatch, LinkCommand::WriteFlux, "Write Flux only supports DD disks and data"},
}};

}  // namespace

std::string commandName(LinkCommand command) {
    // A negative value becomes a huge unsigned number here, so the single upper check covers both
    // ends.
    auto index = static_cast<size_t>(command);
    if (index >= CommandNames.size()) return "Unknown";
    return std::string(CommandNames[index]);
}

std::string linkResultText(LinkResult result, LinkCommand command) {
    // This must run before the general table, which has a row for these results too. SendFailed
    // with GotoTrack stops here, while SendFailed with EEPROMRead goes on to row 10 and gives
    // "Error sending the command EEPROM Read to the Arduino."
    for (const CommandSpecificText& special : CommandSpecificTexts)
        if (special.result == result && special.command == command) return std::string(special.text);
    auto index = static_cast<size_t>(result);
    if (index >= ResultTexts.size()) return "Unknown error.";
    const ResultText& entry = ResultTexts[index];
    if (!entry.namesCommand) return std::string(entry.text);
    return std::string(entry.text) + commandName(command) + std::string(entry.afterName);
}

std::string noBoardAnsweredText(const std::string& portName) {
    // The space travels with the name, so an empty name leaves "The port opened" with a single
    // space.
    return "The port " + (portName.empty() ? std::string() : portName + " ") +
           "opened, but no board answered on it: is this the board's port, and is the board powered?";
}

}  // namespace Tarvelin
