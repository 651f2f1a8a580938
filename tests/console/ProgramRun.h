#pragma once
// Runs a built program with its standard input from /dev/null and collects its standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace Tarvelin::testing {

struct ProgramRun {
    std::string output;
    int exitCode = -1;  // -1 when the program did not exit normally
};

struct ProgramOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the program
    std::string workingDirectory;                                   // empty: the test's own
    long long fileSizeLimit = -1;  // largest file the program may write, in bytes (a full disk)
    unsigned timeoutSeconds = 0;   // the program is killed after this long; 0: no limit
};

inline ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                             const ProgramOptions& options = {}) {
    ProgramRun run;
    // Everything the child needs is made before the fork: the test has threads running, and
    // between fork and exec only async-signal-safe calls are allowed.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        bool replaced = false;
        for (const auto& [name, value] : options.environment) replaced |= entry.rfind(name + "=", 0) == 0;
        if (!replaced) environment.push_back(entry);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    pid_t child = fork();
    if (child == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        if (options.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.timeoutSeconds > 0) alarm(options.timeoutSeconds);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace Tarvelin::testing
