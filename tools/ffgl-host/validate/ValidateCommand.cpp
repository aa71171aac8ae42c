#include "tools/ffgl-host/validate/ValidateCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tools/ffgl-host/JobChecks.h"
#include "tools/ffgl-host/validate/CallAudit.h"
#include "tools/ffgl-host/validate/CheckCatalogue.h"
#include "tools/ffgl-host/validate/ChildProtocol.h"
#include "tools/ffgl-host/validate/CurrentException.h"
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

// A child's exit status after a check that threw: the parent goes on in a fresh process, so that
// what the exception left behind (an instance half made, GL state, the plugin's globals) reaches
// no later check.
constexpr int kFreshProcessWanted = 3;

// What a call may take before it counts as slow, in copies of a one-pass copy on this machine,
// kept between a floor (so a fast machine does not call ordinary work slow) and a ceiling (so a
// stall of seconds is always seen).
constexpr double kSlowCallCopies = 60000.0;
constexpr double kSlowCallFloorSeconds = 1.5;
constexpr double kSlowCallCeilingSeconds = 2.5;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Adds the slow calls of the check that just ran to its outcome: advice on a pass, extra cases on
// anything else.
void addSlowCalls(CheckOutcome& outcome, double budgetSeconds) {
    const std::vector<std::string> slow = CallAudit::takeSlowCalls();
    if (slow.empty()) return;
    std::vector<std::string> cases;
    for (const std::string& call : slow) cases.push_back("slow: " + call);
    char rule[96];
    std::snprintf(rule, sizeof rule, " (%.0f one-pass copies on this machine, kept within %.1f..%.1f s; ",
                  kSlowCallCopies, kSlowCallFloorSeconds, kSlowCallCeilingSeconds);
    const std::string budget = "more than " + secondsText(budgetSeconds) + rule +
                               "a software renderer such as llvmpipe is slow, so is a loaded machine)";
    if (outcome.verdict == Verdict::Pass || outcome.verdict == Verdict::NotApplicable) {
        outcome =
            CheckOutcome::warn("slow: " + slow.front() + ", " + budget +
                                   (slow.size() > 1 ? " (" + countOf(slow.size(), "slow call") + ", each listed)" : ""),
                               slow.size() > 1 ? cases : std::vector<std::string>{});
        return;
    }
    outcome.cases.insert(outcome.cases.end(), cases.begin(), cases.end());
}

// In the child: runs the checks of one group from `firstCheck` on (or the one --only names),
// writing a begin and a result line for each. After a check that threw, it stops and asks for a
// fresh process for the rest.
int runGroupHere(const ValidateJob& job, std::ostream& out) {
    becomeCheckChild();
    const std::vector<CheckGroup>& groups = checkCatalogue();
    const auto named =
        std::find_if(groups.begin(), groups.end(), [&](const CheckGroup& g) { return job.runGroup == g.name; });
    if (named == groups.end()) return 2;
    const CheckGroup& group = *named;
    std::size_t onlyGroup = 0, onlyCheck = 0;
    const bool single = !job.only.empty() && findCheck(job.only, onlyGroup, onlyCheck);
    // Each audited call is announced first, so that a crash can be pinned on the call it happened
    // in, and each log message is passed on, to be shown under the check it came in.
    CallAudit::observeCalls([&out](const std::string& what) { out << callLine(what) << std::flush; });
    ValidationHost::hearPluginLog([&out](const std::string& message) { out << saidLine(message) << std::flush; });
    ValidationHost host(job.pluginPath, job.width, job.height);
    std::string startFailure;
    double budgetSeconds = kSlowCallCeilingSeconds;
    try {
        host.start();
        budgetSeconds = job.slowCallSeconds > 0 ? static_cast<double>(job.slowCallSeconds)
                                                : std::clamp(kSlowCallCopies * host.copyMilliseconds() / 1000.0,
                                                             kSlowCallFloorSeconds, kSlowCallCeilingSeconds);
    } catch (const std::exception& e) {
        startFailure = e.what();
    }
    CallAudit::setSlowCallSeconds(budgetSeconds);
    for (std::size_t c = static_cast<std::size_t>(job.firstCheck); c < group.checks.size(); ++c) {
        if (single && c != onlyCheck) continue;
        const std::string name = fullName(group, group.checks[c]);
        out << beginLine(name) << std::flush;
        CheckOutcome outcome;
        bool threw = false;
        CallAudit::takeSlowCalls();
        if (!startFailure.empty()) {
            outcome = CheckOutcome::fail(startFailure);
        } else {
            try {
                outcome = group.checks[c].run(host);
            } catch (const CheckAborted& e) {
                outcome = CheckOutcome::fail(e.what());
                threw = true;
            } catch (const PluginThrew& e) {
                outcome = CheckOutcome::fail(e.what());
                threw = true;
            } catch (...) {
                outcome = CheckOutcome::fail("plugMain let an exception out: " + describeCurrentException());
                threw = true;
            }
        }
        addSlowCalls(outcome, budgetSeconds);
        out << resultLine(name, outcome) << std::flush;
        if (threw && !single && c + 1 < group.checks.size()) return kFreshProcessWanted;
    }
    return 0;
}

// Why a child process stopped before it reported every check it was given.
std::string describeEnd(const ChildRun& run, const ChildReport& report) {
    const std::string inCall = report.lastCall.empty() ? "" : " in " + report.lastCall;
    if (!run.started) return "the check's process did not start: " + run.how;
    if (report.results.empty() && report.unfinished.empty())
        return "the check's process ended before its first check: " + run.how;
    if (run.timedOut)
        return "the plugin hung the host: " + run.how + " (one call that long, the limit --group-limit sets)" + inCall;
    if (!run.finishedNormally) return "the plugin crashed the host: " + run.how + inCall;
    return "the host process ended in the middle of the check: " + run.how + inCall;
}

// On a terminal, the check a group's child is in, in place on one line of `log`.
class CheckProgress {
public:
    CheckProgress(std::ostream& log, std::string group) : mLog(log), mGroup(std::move(group)) {}
    void hear(const std::string& output) {
        mPending += output;
        std::size_t end = 0;
        while ((end = mPending.find('\n')) != std::string::npos) {
            std::string line = mPending.substr(0, end);
            mPending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string check = begunCheck(line);
            if (!check.empty()) show(mGroup + ": " + check + "...");
        }
    }
    // Writes `text` over the line shown last (spaces over what is longer: no terminal codes, which
    // not every console knows).
    void show(const std::string& text) {
        mLog << "\r" << text << std::string(mShown > text.size() ? mShown - text.size() : 0, ' ') << std::flush;
        mShown = text.size();
    }

private:
    std::ostream& mLog;
    std::string mGroup;
    std::string mPending;
    std::size_t mShown = 0;
};

// In the parent: runs one group in child processes, starting again after the check a child died in.
// `progress`, when given, hears the children's output as it comes.
void runGroupInChildren(const ValidateJob& job, const std::string& program, const CheckGroup& group,
                        std::vector<CheckResult>& results, CheckProgress* progress) {
    std::size_t next = 0;
    while (next < group.checks.size()) {
        std::vector<std::string> arguments = {program,    "validate",      job.pluginPath,
                                              "--size",   sizeOption(job), "--run-group",
                                              group.name, "--from",        std::to_string(next)};
        if (!job.only.empty()) {
            arguments.push_back("--only");
            arguments.push_back(job.only);
        }
        if (job.slowCallSeconds > 0) {
            arguments.push_back("--slow-limit");
            arguments.push_back(std::to_string(job.slowCallSeconds));
        }
        const ChildRun run = runChildProcess(arguments, job.timeoutSeconds, [progress](const std::string& output) {
            if (progress != nullptr) progress->hear(output);
        });
        const ChildReport report = parseChildOutput(run.output);
        std::size_t reached = next;
        for (const ChildCheckReport& result : report.results) {
            results.push_back({result.check, result.outcome, result.pluginSaid, reproduceCommand(job, result.check)});
            for (std::size_t c = 0; c < group.checks.size(); ++c)
                if (fullName(group, group.checks[c]) == result.check) reached = c + 1;
        }
        const bool cleanEnd = run.started && run.finishedNormally && report.unfinished.empty();
        if (cleanEnd && run.exitCode == 0) return;
        if (cleanEnd && run.exitCode == kFreshProcessWanted && reached > next) {
            next = reached;
            continue;
        }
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
        results.push_back({where, CheckOutcome::fail(how), report.unfinishedSaid, reproduceCommand(job, where)});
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
    summary.strict = job.strict;
    const bool onTerminal = standardErrorIsTerminal();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (single && g != onlyGroup) continue;
        const std::size_t before = summary.results.size();
        const auto start = std::chrono::steady_clock::now();
        const std::string title = "validate: " + std::string(groups[g].name) + " (group " + std::to_string(g + 1) +
                                  " of " + std::to_string(groups.size()) + ")";
        // A terminal sees the group and then its check, in place; a file one line per group.
        CheckProgress progress(log, title);
        if (onTerminal) {
            progress.show(title + "...");
        } else {
            log << title << "..." << std::flush;
        }
        runGroupInChildren(job, program, groups[g], summary.results, onTerminal ? &progress : nullptr);
        int fails = 0;
        for (std::size_t r = before; r < summary.results.size(); ++r)
            fails += summary.results[r].outcome.verdict == Verdict::Fail;
        const std::string took =
            " " + secondsText(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) +
            (fails > 0 ? ", " + countOf(static_cast<std::size_t>(fails), "fail") : "");
        if (onTerminal) progress.show(title + "..." + took);
        log << (onTerminal ? "" : took) << "\n" << std::flush;
    }
    out << (job.json ? formatValidationJson(summary) : formatValidationTable(summary));
    return summary.failed() ? 1 : 0;
}

}  // namespace ffglhost
