#pragma once
// Runs a built program and collects its standard output: to its end (runProgram, input from
// /dev/null or given in full), or while it runs, with keys typed on a terminal and signals sent (RunningProgram).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tarvelin::testing {

struct ProgramRun {
    std::string output;
    std::string errors;  // its standard error
    int exitCode = -1;  // -1 when the program did not exit normally
};

namespace detail {

// The argument vector of execv, made before fork: a child of a process with threads (the
// virtual board's) may not allocate.
inline std::vector<char*> argumentVector(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// In the child: standard input from inputFd, output into the pipe, SIGINT as a terminal gives
// it (a shell may have started the tests with it ignored), then the program.
[[noreturn]] inline void execProgram(char* const* argv, int inputFd, int outputFd) {
    dup2(inputFd, STDIN_FILENO);
    dup2(outputFd, STDOUT_FILENO);
    signal(SIGINT, SIG_DFL);
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace detail

struct ProgramOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the program
    std::string workingDirectory;                                   // empty: the test's own
    long long fileSizeLimit = -1;  // largest file the program may write, in bytes (a full disk)
    unsigned timeoutSeconds = 0;   // the program is killed after this long; 0: no limit
    std::string input;             // its standard input, at most a pipe's worth; empty: /dev/null
    int userId = -1;               // run as this user and group (from root); -1: as the test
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

    int pipeFds[2], errorFds[2];
    if (pipe(pipeFds) != 0) return run;
    if (pipe(errorFds) != 0) return run;
    // Typed input waits in a pipe of its own, written in full before the program starts.
    int inputFd = -1;
    if (options.input.empty()) {
        inputFd = open("/dev/null", O_RDONLY);
    } else {
        int inputFds[2];
        if (pipe(inputFds) != 0) return run;
        const bool written = write(inputFds[1], options.input.data(), options.input.size()) == ssize_t(options.input.size());
        close(inputFds[1]);
        if (!written) {
            close(inputFds[0]);
            return run;
        }
        inputFd = inputFds[0];
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(inputFd, STDIN_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(errorFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(errorFds[0]);
        signal(SIGINT, SIG_DFL);  // a shell may have started the tests with it ignored
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        if (options.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.timeoutSeconds > 0) alarm(options.timeoutSeconds);
        // As root every file is writable: a permission check only runs for another user.
        if (options.userId >= 0 && (setgid(gid_t(options.userId)) != 0 || setuid(uid_t(options.userId)) != 0))
            _exit(125);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    close(errorFds[1]);
    close(inputFd);
    // Both at once: a program blocked on a full pipe of one would never close the other.
    pollfd streams[2] = {{pipeFds[0], POLLIN, 0}, {errorFds[0], POLLIN, 0}};
    std::string* into[2] = {&run.output, &run.errors};
    for (int open = 2; open > 0;) {
        if (poll(streams, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, size_t(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// A program running with a pseudo-terminal as its standard input, so keys reach it as they do
// from a keyboard. Killed at the end of the test if it is still running.
class RunningProgram {
public:
    using Clock = std::chrono::steady_clock;

    RunningProgram(const std::string& path, const std::vector<std::string>& arguments) {
        int pipeFds[2];
        if (openpty(&terminal_, &keyboard_, nullptr, nullptr, nullptr) != 0 || pipe(pipeFds) != 0) return;
        std::vector<char*> argv = detail::argumentVector(path, arguments);
        child_ = fork();
        if (child_ == 0) {
            close(pipeFds[0]);
            close(terminal_);
            detail::execProgram(argv.data(), keyboard_, pipeFds[1]);
        }
        close(pipeFds[1]);
        output_ = pipeFds[0];
        fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~RunningProgram() {
        if (child_ > 0 && !finished_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
        if (terminal_ >= 0) close(terminal_);
        if (keyboard_ >= 0) close(keyboard_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return child_ > 0 && output_ >= 0; }

    // Everything printed so far.
    const std::string& output() {
        collect(0);
        return text_;
    }
    // Waits until the output holds text count times; false when it does not within timeout.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout, size_t count = 1) {
        const Clock::time_point until = Clock::now() + timeout;
        while (occurrences(text) < count) {
            if (Clock::now() >= until || !collect(20)) return occurrences(text) >= count;
        }
        return true;
    }
    size_t occurrences(const std::string& text) const {
        size_t found = 0;
        for (size_t at = text_.find(text); at != std::string::npos; at = text_.find(text, at + text.size())) ++found;
        return found;
    }
    // Keys typed on the terminal, all at once as a terminal sends them.
    void type(const std::string& keys) { (void)!write(terminal_, keys.data(), keys.size()); }
    void signal(int number) { kill(child_, number); }
    // The terminal's settings as the program left them.
    termios terminalSettings() const {
        termios settings{};
        tcgetattr(keyboard_, &settings);
        return settings;
    }
    // Waits for the end of the program; false when it is still running after timeout.
    bool waitForExit(std::chrono::milliseconds timeout) {
        const Clock::time_point until = Clock::now() + timeout;
        while (!finished_) {
            const pid_t done = waitpid(child_, &status_, WNOHANG);
            if (done == child_) {
                finished_ = true;
                break;
            }
            if (Clock::now() >= until) return false;
            collect(10);
        }
        while (collect(0)) {
        }
        return true;
    }
    bool exitedNormally() const { return finished_ && WIFEXITED(status_); }
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    int endingSignal() const { return finished_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

private:
    // Takes what the program printed, waiting up to waitMs for something; false at the end of
    // its output.
    bool collect(int waitMs) {
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got > 0) text_.append(buffer, static_cast<size_t>(got));
        return got != 0;
    }

    pid_t child_ = -1;
    int terminal_ = -1;
    int keyboard_ = -1;
    int output_ = -1;
    bool finished_ = false;
    int status_ = 0;
    std::string text_;
};

}  // namespace Tarvelin::testing
