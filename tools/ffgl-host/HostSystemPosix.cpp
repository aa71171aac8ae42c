/*
 * POSIX versions of the host's system services. Arguments are argv as it is, and the terminal
 * checks use isatty and TIOCGWINSZ. Stop requests are signals: a handler stores the first signal
 * number in one global, and stopRequest turns that number into text.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/ffgl-host/HostSystem.h"

namespace ffglhost {

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

int stderrColumns() {
    winsize size{};
    // Returns 0 both for a stream that is not a terminal and for a failed size query.
    if (isatty(STDERR_FILENO) == 0 || ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

namespace {

// The first caught signal number, 0 until then. Being volatile sig_atomic_t lets the handler's
// write be read from normal code.
volatile sig_atomic_t gStopSignal = 0;

void noteStopSignal(int signal) {
    // Only the first signal is kept, so a later SIGPIPE does not hide an earlier Ctrl-C.
    if (gStopSignal == 0) gStopSignal = signal;
}

}  // namespace

void catchStopRequests() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a blocking write or read returns EINTR, so the command gets back to its loop.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaction(signal, &action, nullptr);
}

const char* stopRequest() {
    switch (gStopSignal) {
        case 0:
            return nullptr;
        case SIGINT:
            return "Ctrl-C (SIGINT)";
        case SIGTERM:
            return "SIGTERM";
        case SIGPIPE:
            return "a closed pipe (SIGPIPE)";
        default:
            return "a signal";
    }
}

std::optional<std::string> environmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void setEnvironmentValue(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void clearEnvironmentValue(const std::string& name) { unsetenv(name.c_str()); }

}  // namespace ffglhost
