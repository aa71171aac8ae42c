/*
 * Implements the process interface on POSIX. runChildProcess forks, points the child's standard
 * output at a pipe and execs the program, then reads the pipe with poll until the child closes it.
 * It kills the child after timeoutSeconds without output and reports how waitpid says it ended.
 * FileDescriptor closes the pipe ends on every return path. The other functions read the
 * executable path and resident memory from /proc/self and test or redirect standard error.
 */
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tools/ffgl-host/validate/ProcessPlatform.h"

namespace ffglhost {
namespace {

// A child killed by a signal is described by its number and the name strsignal gives. Any other
// ending is described by the status WEXITSTATUS extracts.
std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "signal " + std::to_string(signal) + " (" + (name ? name : "unknown") + ")";
    }
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : mDescriptor(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return mDescriptor; }
    // Setting -1 after closing means a second reset, or the destructor after a reset, closes
    // nothing again.
    void reset() {
        if (mDescriptor >= 0) close(mDescriptor);
        mDescriptor = -1;
    }

private:
    int mDescriptor;
};

}  // namespace

ChildRun runChildProcess(const std::vector<std::string>& arguments, int timeoutSeconds,
                         const std::function<void(const std::string&)>& onOutput) {
    ChildRun run;
    if (arguments.empty()) {
        run.how = "nothing to run";
        return run;
    }
    // Checking before forking lets a missing or non-executable program be reported with its errno,
    // not only as the child's exit code 127.
    if (access(arguments[0].c_str(), X_OK) != 0) {
        run.how = "cannot run " + arguments[0] + ": " + std::strerror(errno);
        return run;
    }
    int pipeEnds[2] = {-1, -1};
    if (pipe(pipeEnds) != 0) {
        run.how = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    // Both ends are owned from here, so every early return below closes them.
    FileDescriptor readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
    std::vector<char*> argv;
    // execv takes non-const char pointers. The strings in arguments stay alive until the exec, and
    // the list ends with the null execv requires.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Flushing every stdio buffer before fork keeps buffered output from being written twice, once
    // by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        run.how = std::string("cannot start a child process: ") + std::strerror(errno);
        return run;
    }
    // In the child, the write end becomes standard output and both pipe descriptors are closed, so
    // descriptor 1 is the only write end left. If execv fails, _exit(127) ends the child without
    // running exit handlers or flushing stdio buffers.
    if (pid == 0) {
        dup2(writeEnd.get(), STDOUT_FILENO);
        readEnd.reset();
        writeEnd.reset();
        execv(argv[0], argv.data());
        _exit(127);
    }
    writeEnd.reset();  // only the child writes now, so reading ends when it is gone
    run.started = true;
    // The limit is on silence: a child that writes (a call announced, a check done) is progressing.
    const auto allowed = std::chrono::seconds(timeoutSeconds);
    auto deadline = std::chrono::steady_clock::now() + allowed;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is recomputed on each pass, so a poll woken by a signal still ends at the
        // deadline.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd request{readEnd.get(), POLLIN, 0};
        // poll takes an int timeout, so the wait is capped at INT_MAX milliseconds. For example, a
        // 120 s limit that was just reset waits up to 120000 ms.
        const int ready = poll(&request, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        // A timed-out poll returns 0. The next pass then finds no time left and sets timedOut.
        if (ready == 0) continue;
        const ssize_t got = read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its end: it is done
        run.output.append(buffer, static_cast<std::size_t>(got));
        if (onOutput) onOutput(std::string(buffer, static_cast<std::size_t>(got)));
        // Any output restarts the full allowance, so the limit measures silence, not total run
        // time.
        deadline = std::chrono::steady_clock::now() + allowed;
    }
    // Closing the read end before waiting means a child that is still writing meets a closed pipe
    // instead of blocking while waitpid waits for it.
    readEnd.reset();
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    // waitpid is retried only when a signal interrupts it. The child is reaped here.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (timedOut) {
        run.timedOut = true;
        run.how = "no sign of progress for " + std::to_string(timeoutSeconds) + " s";
        return run;
    }
    run.finishedNormally = WIFEXITED(status);
    // exitCode stays 0 for a signal death; finishedNormally is what tells this apart from a real
    // exit code 0.
    run.exitCode = run.finishedNormally ? WEXITSTATUS(status) : 0;
    run.how = describeStatus(status);
    return run;
}

std::string currentExecutablePath() {
    char path[PATH_MAX];
    // readlink adds no terminating null, so the returned length bounds the string. One byte of the
    // buffer is kept spare.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    return std::string(path, static_cast<std::size_t>(length));
}

std::size_t residentMemoryBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    if (read != 2) return 0;
    // statm gives sizes in pages, and its second field is the resident size. For example, 25000
    // resident pages of 4096 bytes are 102400000 bytes.
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void becomeCheckChild() {
    // A crash already ends the process with its signal, which the parent reads from waitpid.
    // What the plugin writes to standard error reaches the parent with its standard output.
    std::fflush(stderr);
    // After this, descriptor 2 refers to the same pipe as descriptor 1, so what is written to
    // standard error reaches the parent's captured output.
    dup2(STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace ffglhost
