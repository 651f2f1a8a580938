#pragma once
// The operating-system seam of the console: key presses from standard input and Ctrl-C.
// console/posix/Terminal.cpp serves POSIX terminals; a Windows source sits in console/windows/.
namespace Tarvelin::platform {

// One key press as ConsoleIO::readKey gives it. From a terminal: without echo and without
// Enter, a key that sends an escape sequence counted as one ConsoleKey::Other, and the
// terminal's own settings back afterwards (also when a signal ends the program). From other
// input: its next byte, line ends skipped.
int readKeyPress();

// Between these two the first Ctrl-C (or SIGTERM, SIGHUP) only asks the job to stop; a second
// ends the program.
void beginStoppableJob();
void endStoppableJob();
bool stopRequested();
// Whether standard output, and standard error, are a terminal (rather than a file or a pipe).
bool outputIsTerminal();
bool errorsAreTerminal();

// While the port is being connected, Ctrl-C ends the program at once, as outside a job.
void setConnecting(bool connecting);

}  // namespace Tarvelin::platform
