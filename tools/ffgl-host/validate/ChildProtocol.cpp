/*
 * Writes and reads the line protocol that a validator child process uses on its standard output to
 * report to the parent. For each check the child writes a begin line, a call line before each
 * plugin call and said lines for the plugin's log, then one case line per case and finally the
 * result line. The parent parses the whole output at once. A begin with no matching result marks
 * the check the child was in when its output ended, and the last call line names the call. Other
 * output lines are kept as what the plugin said.
 */
#include "tools/ffgl-host/validate/ChildProtocol.h"

#include <sstream>

namespace ffglhost {
namespace {

const char* const kBegin = "@ffgl-host-validate begin\t";
const char* const kResult = "@ffgl-host-validate result\t";
const char* const kCase = "@ffgl-host-validate case\t";
const char* const kCall = "@ffgl-host-validate call\t";
const char* const kSaid = "@ffgl-host-validate said\t";

// Reasons are one line and the fields are tab-separated, so neither may hold a tab or a newline.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// Splits "a\tb\tc..." into `count` fields, the last taking the rest; false when there are fewer.
bool splitFields(const std::string& text, std::size_t count, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t start = 0;
    // For example, "a\tb\tc\td e" split into 4 gives a, b, c and "d e", while asking for 5 returns
    // false. Only the last field may hold tabs.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::size_t tab = text.find('\t', start);
        if (tab == std::string::npos) return false;
        fields.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(text.substr(start));
    return true;
}

}  // namespace

std::string beginLine(const std::string& check) { return kBegin + oneLine(check) + "\n"; }

std::string callLine(const std::string& call) { return kCall + oneLine(call) + "\n"; }

std::string saidLine(const std::string& message) { return kSaid + oneLine(message) + "\n"; }

std::string resultLine(const std::string& check, const CheckOutcome& outcome) {
    std::string text;
    // Cases are written before the result, so the reader has collected them by the time the result
    // line arrives.
    for (const std::string& c : outcome.cases) text += kCase + oneLine(c) + "\n";
    return text + kResult + oneLine(check) + "\t" + verdictName(outcome.verdict) + "\t" + basisName(outcome.basis) +
           "\t" + oneLine(outcome.reason) + "\n";
}

std::string begunCheck(const std::string& line) {
    // Gives an empty string for any other line; trailing spaces and tabs are trimmed from the
    // check's name.
    return startsWith(line, kBegin) ? trimmed(line.substr(std::string(kBegin).size())) : "";
}

ChildReport parseChildOutput(const std::string& output) {
    ChildReport report;
    std::vector<std::string> cases, said, fields;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // A Windows child's standard output is in text mode: its lines end in "\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A new begin drops the cases and last call of a check that never reported, but said lines
        // are kept and go to the next result.
        if (startsWith(line, kBegin)) {
            report.unfinished = line.substr(std::string(kBegin).size());
            report.lastCall.clear();
            cases.clear();
        } else if (startsWith(line, kCall)) {
            report.lastCall = line.substr(std::string(kCall).size());
        } else if (startsWith(line, kCase)) {
            cases.push_back(line.substr(std::string(kCase).size()));
        } else if (startsWith(line, kSaid)) {
            said.push_back("(log) " + trimmed(line.substr(std::string(kSaid).size())));
        } else if (startsWith(line, kResult)) {
            // A result with too few fields, or an unknown verdict or basis, is skipped, and its
            // collected cases and said lines stay for the next result.
            if (!splitFields(line.substr(std::string(kResult).size()), 4, fields)) continue;
            ChildCheckReport result;
            result.check = fields[0];
            if (!parseVerdict(fields[1], result.outcome.verdict) || !parseBasis(fields[2], result.outcome.basis))
                continue;
            result.outcome.reason = fields[3];
            result.outcome.cases = std::move(cases);
            result.pluginSaid = std::move(said);
            cases.clear();
            said.clear();
            // Only a result for the check begun last clears unfinished; a result under another
            // name leaves it as it is.
            if (report.unfinished == result.check) {
                report.unfinished.clear();
                report.lastCall.clear();
            }
            report.results.push_back(std::move(result));
        } else if (!trimmed(line).empty() && !startsWith(line, "@ffgl-host-validate")) {
            // (A line of ours cut short by a crash is dropped.)
            said.push_back("(output) " + trimmed(line));
        }
    }
    // Said lines after the last result belong to the check that was running when the output ended.
    report.unfinishedSaid = std::move(said);
    return report;
}

}  // namespace ffglhost
