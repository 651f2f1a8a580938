#pragma once
// What the Windows tests share: a scratch folder, whole files by wide name, the virtual boards
// that scripts/windows-test serves as COM ports, and running Morvane.exe.
//
// The boards run natively beside Wine; the script names them in the environment:
//   MORVANE_TEST_READ_PORT   a board whose disk is the fixture dd-random.scp (only read)
//   MORVANE_TEST_WRITE_PORT  a board with a blank disk, for writing
//   MORVANE_TEST_FIXTURES    the fixtures folder as a Windows path
// Tests that need one are skipped when it is not named.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace Tarvelin::testing {

using Bytes = std::vector<uint8_t>;

inline std::optional<std::wstring> environmentText(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    if (length == 0 || length >= needed) return std::nullopt;
    value.resize(length);
    return value;
}

inline std::wstring fixture(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

// A fresh folder under the system's temporary folder, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, base);
        for (unsigned attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
            std::wstring candidate = std::wstring(base) + L"morvane-test-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(GetTickCount() + attempt);
            if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
        }
    }
    ~ScratchFolder() { removeTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    static void removeTree(const std::wstring& folder) {
        if (folder.empty()) return;
        WIN32_FIND_DATAW entry{};
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring full = folder + L"\\" + name;
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

inline std::optional<Bytes> readWholeFile(const std::wstring& name) {
    std::FILE* file = _wfopen(name.c_str(), L"rb");
    if (!file) return std::nullopt;
    Bytes bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

inline bool writeWholeFile(const std::wstring& name, const std::string& bytes) {
    std::FILE* file = _wfopen(name.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The folder of the running test program; Morvane.exe is built beside it.
inline std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

struct ProgramRun {
    std::string output;
    DWORD exitCode = 0xFFFFFFFF;
};

// Runs Morvane.exe with the arguments (quoted as the C run time reads them back), standard input
// from NUL and standard output into a file; gives up after timeoutMs.
inline ProgramRun runMorvane(const std::vector<std::wstring>& arguments, const ScratchFolder& scratch,
                             DWORD timeoutMs = 120000) {
    const std::wstring program = programFolder() + L"\\Morvane.exe";
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring outputName = scratch / L"morvane-output.txt";
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE output = CreateFileW(outputName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    ProgramRun run;
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(input);
    CloseHandle(output);
    if (const std::optional<Bytes> text = readWholeFile(outputName)) run.output.assign(text->begin(), text->end());
    return run;
}

}  // namespace Tarvelin::testing
