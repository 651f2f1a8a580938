// What the link says about a failure: the result texts with the failed command's name, and
// the command names, against the published tables.
#include <gtest/gtest.h>

#include <vector>

#include "board/ArduinoLink.h"

namespace Tarvelin {
namespace {

// Checks the texts that a link gives for its last result and the names it gives for commands. A
// table of result, command and expected text is played through one ArduinoLink: each row sets the
// last command, stores the result and compares lastResultText(). A second test turns consecutive
// numbers into commands and compares commandName(), and a third looks at a link that was only just
// constructed. None of the tests calls openPort(), so no board is needed.
struct TextCase {
    LinkResult result;
    // Supplies the name that some texts contain, and picks between texts for some results.
    // ReadResponseFailed shows both uses: GotoTrack, ReadTrack and WriteTrack each have a sentence
    // of their own, while EnableMotor gets the general one with its name in it.
    LinkCommand command;
    // The whole text is expected, down to double spaces and the line breaks inside the
    // WriteTimeout message.
    const char* text;
};

TEST(LinkResultText, MatchesTheTableForEveryResult) {
    // Besides one row per plain text, SendFailed and MediaMismatch appear more than once because a
    // single command has its own sentence there: GotoTrack for the first, WriteFlux for the
    // second. The last three rows use cast numbers, so command 23 must be named "Unknown", and
    // results 29 and -1 must give "Unknown error." Nothing checks that the table is complete, so a
    // new result or a new special sentence needs its row added by hand.
    const std::vector<TextCase> cases = {
        {LinkResult::Ok, LinkCommand::EnableMotor, "Last command completed successfully."},
        {LinkResult::PortInUse, LinkCommand::EnableMotor, "The specified COM port is currently in use by another application."},
        {LinkResult::PortNotFound, LinkCommand::EnableMotor, "The specified COM port was not found."},
        {LinkResult::PortError, LinkCommand::EnableMotor, "An unknown error occured attempting to open access to the specified COM port."},
        {LinkResult::PortAccessDenied, LinkCommand::EnableMotor, "The operating system denied access to the specified COM port."},
        {LinkResult::PortConfigFailed, LinkCommand::EnableMotor, "We were unable to configure the COM port using the SetCommConfig() command."},
        {LinkResult::BaudRateUnsupported, LinkCommand::EnableMotor, "The COM port does not support the 2M baud rate required by this application."},
        {LinkResult::VersionReadFailed, LinkCommand::EnableMotor, "An error occured attempting to read the version of the sketch running on the Arduino."},
        {LinkResult::VersionUnexpected, LinkCommand::EnableMotor, "The Arduino returned an unexpected string when version was requested.  This could be a baud rate mismatch or incorrect loaded sketch."},
        {LinkResult::OldFirmware, LinkCommand::EnableMotor, "The Arduino is running an older version of the firmware/sketch.  Please re-upload."},
        {LinkResult::SendFailed, LinkCommand::GotoTrack, "Unable to send the complete select track command to the Arduino."},
        {LinkResult::SendFailed, LinkCommand::EnableMotor, "Error sending the command EnableMotor to the Arduino."},
        {LinkResult::SendParameterFailed, LinkCommand::EnableMotor, "Unable to send a parameter while executing the EnableMotor command."},
        {LinkResult::ReadResponseFailed, LinkCommand::GotoTrack, "Unable to read response from Arduino after requesting to go to a specific track"},
        {LinkResult::ReadResponseFailed, LinkCommand::ReadTrack, "Gave up trying to read a full track from the disk."},
        {LinkResult::ReadResponseFailed, LinkCommand::WriteTrack, "Unable to read response to requesting to write a track."},
        {LinkResult::ReadResponseFailed, LinkCommand::EnableMotor, "Error reading response from the Arduino while running command EnableMotor."},
        {LinkResult::WriteTimeout, LinkCommand::EnableMotor, "The Arduino could not receive the data quick enough to write to disk. Try connecting via USB2 and not using a USB hub.\n\nIf this still does not work, turn off precomp if you are using it."},
        {LinkResult::SerialOverrun, LinkCommand::EnableMotor, "The Arduino received data faster than it could handle. This could either be a fault with the CTS connection or the USB/serial interface is faulty"},
        {LinkResult::BoardReceivedBadData, LinkCommand::EnableMotor, "The Arduino received bad data from the PC. This could indicate poor connectivity, bad baud rate matching or damaged cables."},
        {LinkResult::ErrorResponse, LinkCommand::EnableMotor, "Arduino responded with an error running the EnableMotor command."},
        {LinkResult::TrackRangeError, LinkCommand::EnableMotor, "An error occured attempting to go to a track number that was out of allowed range."},
        {LinkResult::SeekFailed, LinkCommand::EnableMotor, "Arduino reported an error seeking to a specific track."},
        {LinkResult::DiskWriteProtected, LinkCommand::EnableMotor, "Unable to write to the disk.  The disk is write protected."},
        {LinkResult::UnknownResponse, LinkCommand::EnableMotor, "An unknown response was was received from the Arduino while executing the EnableMotor command."},
        {LinkResult::TrackDataSendFailed, LinkCommand::EnableMotor, "Error sending track data to be written to disk.  This could be a COM timeout."},
        {LinkResult::WriteStatusFailed, LinkCommand::EnableMotor, "Error receiving status from Arduino after a track write operation."},
        {LinkResult::NoDiskInDrive, LinkCommand::EnableMotor, "No disk in drive"},
        {LinkResult::CtsUnavailable, LinkCommand::EnableMotor, "CTS diagnostic not available, command GetCommModemStatus failed to execute."},
        {LinkResult::SerialAdapterTooSlow, LinkCommand::EnableMotor, "The USB->Serial converter being used isn't suitable and doesnt run consistantly fast enough.  Please ensure you use a genuine FTDI adapter."},
        {LinkResult::CtsFault, LinkCommand::EnableMotor, "Diagnostics reports the CTS line is not connected correctly or is not behaving correctly."},
        {LinkResult::TrackZeroNotFound, LinkCommand::EnableMotor, "Arduino was unable to find track 0.  This could be a wiring fault or power supply failure."},
        {LinkResult::MediaMismatch, LinkCommand::WriteFlux, "Write Flux only supports DD disks and data"},
        {LinkResult::MediaMismatch, LinkCommand::EnableMotor, "An attempt to read or write had an incorrect amount of data given the DD/HD media used"},
        // The name comes from the command, also where it differs from the enumerator.
        {LinkResult::ErrorResponse, LinkCommand::EEPROMRead, "Arduino responded with an error running the EEPROM Read command."},
        {LinkResult::SendFailed, LinkCommand::ReadTrack, "Error sending the command ReadTrack to the Arduino."},
        {LinkResult::UnknownResponse, static_cast<LinkCommand>(23),
         "An unknown response was was received from the Arduino while executing the Unknown command."},
        {static_cast<LinkResult>(29), LinkCommand::EnableMotor, "Unknown error."},
        {static_cast<LinkResult>(-1), LinkCommand::EnableMotor, "Unknown error."},
    };
    // One link serves all rows. That works because each pass replaces both the command and the
    // result before the text is read, so nothing of the previous row is left in the comparison.
    ArduinoLink link;
    for (const TextCase& c : cases) {
        // The text depends on the pair, so both values are set for each row, even where the
        // sentence names no command.
        link.setLastCommand(c.command);
        link.storeResult(c.result);
        // A mismatch doesn't end the loop, so one run lists all differing rows. The two numbers
        // identify the row, including those whose value was cast from a plain integer.
        EXPECT_EQ(link.lastResultText(), c.text) << "result " << static_cast<int>(c.result) << ", command "
                                                 << static_cast<int>(c.command);
    }
}

// Ties the numeric value of the commands to their names, since the position in the list is cast to
// LinkCommand. Moving an enumerator or inserting one in the middle shifts the names after it and
// fails here.
TEST(LinkCommandName, MatchesTheTable) {
    // The 23 entries stand for the values 0 to 22; EnableMotor is 5 and "EEPROM Read" is 19. The
    // last four names contain a space, so a name can't be derived from the spelling of its
    // enumerator.
    const std::vector<const char*> names = {
        "OpenPort",        "GetVersion",       "EnableWrite",  "Rewind",        "DisableMotor",
        "EnableMotor",     "GotoTrack",        "SelectSurface", "ReadTrack",    "WriteTrack",
        "RunDiagnostics",  "SetCapacity",      "ReadTrackStream", "CheckDiskInDrive", "CheckDiskWriteProtected",
        "EraseTrack",      "NoClickCheck",     "CheckDensity", "MeasureRPM",    "EEPROM Read",
        "EEPROM Write",    "Write Flux",       "Erase Flux",
    };
    // The index is added to the failure message, because it is the command's number and leads
    // straight to the entry that differs.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(commandName(static_cast<LinkCommand>(i)), names[i]) << i;
    // 23 is the first value after the list. A command appended to the enumeration would take this
    // number, and then this line, the list above and the cast row in the result table have to
    // change together.
    EXPECT_EQ(commandName(static_cast<LinkCommand>(23)), "Unknown");
    // The lower end needs its own check: a lookup that tests only the upper limit of a signed
    // value would let -1 through.
    EXPECT_EQ(commandName(static_cast<LinkCommand>(-1)), "Unknown");
}

// Fixes the state before any command has run: the text is already usable, and the last command is
// GetVersion with the result Ok although nothing was sent.
TEST(LinkResultText, NewLinkReportsSuccessForGetVersion) {
    ArduinoLink link;
    EXPECT_EQ(link.lastCommand(), LinkCommand::GetVersion);
    EXPECT_EQ(link.lastResult(), LinkResult::Ok);
    EXPECT_EQ(link.lastResultText(), "Last command completed successfully.");
    EXPECT_FALSE(link.isOpen());
}

}  // namespace
}  // namespace Tarvelin
