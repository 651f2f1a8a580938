#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "console/ConsoleJobs.h"
#include "base/WideText.h"

namespace {

// Arguments arrive in the user's locale. Valid UTF-8 is taken as such even under the C locale;
// anything else goes through the locale's own conversion.
std::wstring wideArgument(const char* argument) {
    std::string narrow(argument);
    std::wstring wide = Tarvelin::fromUtf8(narrow);
    if (Tarvelin::toUtf8(wide) == narrow) return wide;
    std::mbstate_t state{};
    const char* source = argument;
    size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1)) return std::wstring(narrow.begin(), narrow.end());
    wide.resize(length);
    source = argument;
    state = std::mbstate_t{};
    std::mbsrtowcs(wide.data(), &source, length, &state);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::vector<std::wstring> args;
    for (int i = 0; i < argc; ++i) args.push_back(wideArgument(argv[i]));
    Tarvelin::DiskImager imager;
    return static_cast<int>(Tarvelin::runMorvane(args, imager, Tarvelin::standardConsole()));
}
