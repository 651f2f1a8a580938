#include <clocale>
#include <string>
#include <vector>

#include "console/ConsoleJobs.h"
#include "base/WideText.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::vector<std::wstring> args;
    // The arguments are taken as UTF-8 whatever the locale, and bytes that are not UTF-8 are
    // carried along unchanged: a file name must reach the file system as it was typed.
    for (int i = 0; i < argc; ++i) args.push_back(Tarvelin::fromUtf8(argv[i]));
    Tarvelin::DiskImager imager;
    return static_cast<int>(Tarvelin::runMorvane(args, imager, Tarvelin::standardConsole()));
}
