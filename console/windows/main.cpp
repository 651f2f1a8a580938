// The console program on Windows: the command line arrives as UTF-16 (wmain), so every name the
// user typed reaches the wide API unchanged.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/ConsoleJobs.h"

namespace {

// Output and errors are the same bytes as elsewhere: UTF-8 (a console shows it as such while the
// program runs) and line ends as the texts spell them, without the C run time's "\n" to "\r\n".
class Utf8Output {
public:
    Utf8Output() : previousCodePage_(GetConsoleOutputCP()) {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        if (previousCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Output() {
        std::fflush(stdout);
        std::fflush(stderr);
        if (previousCodePage_ != 0) SetConsoleOutputCP(previousCodePage_);
    }
    Utf8Output(const Utf8Output&) = delete;
    Utf8Output& operator=(const Utf8Output&) = delete;

private:
    UINT previousCodePage_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const Utf8Output output;
    const std::vector<std::wstring> args(argv, argv + argc);
    Tarvelin::DiskImager imager;
    return static_cast<int>(Tarvelin::runMorvane(args, imager, Tarvelin::standardConsole()));
}
