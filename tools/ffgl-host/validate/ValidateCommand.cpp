#include "tools/ffgl-host/validate/ValidateCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tools/ffgl-host/JobChecks.h"
#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ChildProtocol.h"
#include "tools/ffgl-host/validate/ProcessPlatform.h"
#include "tools/ffgl-host/validate/ValidationHost.h"
#include "tools/ffgl-host/validate/ValidationReport.h"

namespace ffglhost {
namespace {

constexpr int kMaxDimension = 4096;

std::string fullName(const CheckGroup& group, const Check& check) { return std::string(group.name) + "." + check.name; }

std::string sizeOption(const ValidateJob& job) { return std::to_string(job.width) + "x" + std::to_string(job.height); }

std::string reproduceCommand(const ValidateJob& job, const std::string& check) {
    return "ffgl-host validate " + job.pluginPath + " --only " + check + " --size " + sizeOption(job);
}

// In the child: runs the checks of one group from `firstCheck` on (or the one --only names),
// writing a begin and a result line for each.
int runGroupHere(const ValidateJob& job, std::ostream& out) {
    becomeCheckChild();
    const std::vector<CheckGroup>& groups = checkCatalogue();
    const auto named =
        std::find_if(groups.begin(), groups.end(), [&](const CheckGroup& g) { return job.runGroup == g.name; });
    if (named == groups.end()) return 2;
    const CheckGroup& group = *named;
    std::size_t onlyGroup = 0, onlyCheck = 0;
    const bool single = !job.only.empty() && findCheck(job.only, onlyGroup, onlyCheck);
    // Each audited call is announced first, so that a crash can be pinned on the call it happened in.
    CallAudit::observeCalls([&out](const std::string& what) { out << callLine(what) << std::flush; });
    ValidationHost host(job.pluginPath, job.width, job.height);
    std::string startFailure;
    try {
        host.start();
    } catch (const std::exception& e) {
        startFailure = e.what();
    }
    for (std::size_t c = static_cast<std::size_t>(job.firstCheck); c < group.checks.size(); ++c) {
        if (single && c != onlyCheck) continue;
        const std::string name = fullName(group, group.checks[c]);
        out << beginLine(name) << std::flush;
        CheckOutcome outcome;
        if (!startFailure.empty()) {
            outcome = CheckOutcome::fail(startFailure);
        } else {
            try {
                outcome = group.checks[c].run(host);
            } catch (const std::exception& e) {
                outcome = CheckOutcome::fail(e.what());
            }
        }
        out << resultLine(name, outcome) << std::flush;
    }
    return 0;
}

// Why a child process stopped before it reported every check it was given.
std::string describeEnd(const ChildRun& run, const ChildReport& report) {
    const std::string inCall = report.lastCall.empty() ? "" : " in " + report.lastCall;
    if (!run.started) return "the check's process did not start: " + run.how;
    if (report.results.empty() && report.unfinished.empty())
        return "the check's process ended before its first check: " + run.how;
    if (run.timedOut) return "the plugin hung the host: " + run.how + inCall;
    if (!run.finishedNormally) return "the plugin crashed the host: " + run.how + inCall;
    return "the host process ended in the middle of the check: " + run.how + inCall;
}

// In the parent: runs one group in child processes, starting again after the check a child died in.
void runGroupInChildren(const ValidateJob& job, const std::string& program, const CheckGroup& group,
                        std::vector<CheckResult>& results) {
    std::size_t next = 0;
    while (next < group.checks.size()) {
        std::vector<std::string> arguments = {program,    "validate",      job.pluginPath,
                                              "--size",   sizeOption(job), "--run-group",
                                              group.name, "--from",        std::to_string(next)};
        if (!job.only.empty()) {
            arguments.push_back("--only");
            arguments.push_back(job.only);
        }
        const ChildRun run = runChildProcess(arguments, job.timeoutSeconds);
        const ChildReport report = parseChildOutput(run.output);
        std::size_t reached = next;
        for (const auto& [check, outcome] : report.results) {
            results.push_back({check, outcome, reproduceCommand(job, check)});
            for (std::size_t c = 0; c < group.checks.size(); ++c)
                if (fullName(group, group.checks[c]) == check) reached = c + 1;
        }
        const bool ended = run.started && run.finishedNormally && run.exitCode == 0 && report.unfinished.empty();
        if (ended) return;
        // The child died (or never started): the check it was in fails with how it ended.
        std::string where = report.unfinished;
        std::size_t died = reached;
        if (where.empty()) {
            if (reached >= group.checks.size()) return;
            where = fullName(group, group.checks[reached]);
        } else {
            for (std::size_t c = 0; c < group.checks.size(); ++c)
                if (fullName(group, group.checks[c]) == where) died = c;
        }
        if (!job.only.empty() && where != job.only) return;
        const std::string how = describeEnd(run, report);
        results.push_back({where, CheckOutcome::fail(how), reproduceCommand(job, where)});
        next = died + 1;
        if (!job.only.empty()) return;
    }
}

}  // namespace

bool validateValidateJob(const ValidateJob& job, std::string& error) {
    if (!checkPluginAndSize(job.pluginPath, job.width, job.height, kMaxDimension, error)) return false;
    std::size_t group = 0, check = 0;
    if (!job.only.empty() && !findCheck(job.only, group, check)) {
        error = "no check called \"" + job.only + "\" (the checks are listed below, as group: check)";
        return false;
    }
    return true;
}

std::string checkNamesText() {
    // "      group: check, check, ..." wrapped under the first check name.
    constexpr std::size_t kLineWidth = 100;
    std::string text;
    for (const CheckGroup& group : checkCatalogue()) {
        std::string line = "      " + std::string(group.name) + ":";
        const std::size_t indent = line.size() + 1;
        for (std::size_t c = 0; c < group.checks.size(); ++c) {
            const std::string item = std::string(group.checks[c].name) + (c + 1 < group.checks.size() ? "," : "");
            if (line.size() + 1 + item.size() > kLineWidth) {
                text += line + "\n";
                line = std::string(indent - 1, ' ');
            }
            line += " " + item;
        }
        text += line + "\n";
    }
    return text;
}

int runValidate(const ValidateJob& job, std::ostream& out, std::ostream& log) {
    if (!job.runGroup.empty()) return runGroupHere(job, out);
    std::error_code missing;
    if (!std::filesystem::exists(job.pluginPath, missing)) {
        log << "ffgl-host validate: there is no " << job.pluginPath << "\n";
        return 1;
    }
    const std::string program = currentExecutablePath();
    if (program.empty()) {
        log << "ffgl-host validate: cannot find this program's own path to run the checks\n";
        return 1;
    }
    ValidationSummary summary;
    summary.pluginPath = job.pluginPath;
    summary.width = job.width;
    summary.height = job.height;
    std::size_t onlyGroup = 0, onlyCheck = 0;
    const bool single = !job.only.empty() && findCheck(job.only, onlyGroup, onlyCheck);
    const std::vector<CheckGroup>& groups = checkCatalogue();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (single && g != onlyGroup) continue;
        log << "validate: " << groups[g].name << "\n" << std::flush;
        runGroupInChildren(job, program, groups[g], summary.results);
    }
    out << (job.json ? formatValidationJson(summary) : formatValidationTable(summary));
    return summary.count(Verdict::Fail) > 0 ? 1 : 0;
}

}  // namespace ffglhost
