// ffgl-host: a headless FFGL 2.1 host for Linux and Windows. `info` describes a plugin, `render`
// drives it frame by frame into PNG files or a video, `bench` times its frames, `validate` checks
// it as hosts rely on it.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ffgl-host/CommandLine.h"
#include "tools/ffgl-host/HostSystem.h"

namespace {

using ffglhost::CommandLine;

int run(const std::vector<std::string>& args) {
    CommandLine line = ffglhost::parseCommandLine(args);
    switch (line.action) {
        case CommandLine::Action::Version:
            std::cout << ffglhost::versionText();
            return ffglhost::kExitOk;
        case CommandLine::Action::Help:
            std::cout << ffglhost::usageText(line.command);
            return ffglhost::kExitOk;
        case CommandLine::Action::UsageError:
            // The one line that says what is wrong stays in sight: the usage is a --help away.
            if (line.error.empty()) {
                std::cerr << ffglhost::usageText(line.command);
            } else {
                std::cerr << "ffgl-host" << (line.command.empty() ? "" : " " + line.command) << ": " << line.error
                          << "\n"
                          << ffglhost::usageHint(line.command);
            }
            return ffglhost::kExitUsage;
        case CommandLine::Action::Run:
            break;
    }
    // Progress goes to stderr: rewritten in place on a terminal, plain lines in a log.
    const ffglhost::ProgressStyle progress =
        ffglhost::stderrIsTerminal() ? ffglhost::ProgressStyle::Terminal : ffglhost::ProgressStyle::Lines;
    if (line.command == "validate") return ffglhost::runValidate(line.validate, std::cout, std::cerr);
    std::string error;
    bool ok = false;
    if (line.command == "info") {
        ok = ffglhost::runInfo(line.info, std::cout, error);
    } else if (line.command == "bench") {
        line.bench.progress = progress;
        line.bench.progressColumns = ffglhost::stderrColumns();
        ok = ffglhost::runBench(line.bench, std::cout, std::cerr, error);
    } else {
        line.render.progress = progress;
        line.render.progressColumns = ffglhost::stderrColumns();
        // Ctrl-C and the like end the render between two frames, keeping what it finished.
        ffglhost::catchStopRequests();
        ok = ffglhost::runRender(line.render, std::cerr, error);
    }
    if (!ok) {
        std::cerr << "ffgl-host " << line.command << ": " << error << "\n";
        return ffglhost::kExitFailure;
    }
    return ffglhost::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = ffglhost::programArguments(argc, argv);
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::cerr << "ffgl-host: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "ffgl-host: unexpected failure\n";
    }
    return ffglhost::kExitFailure;
}
