#include "tools/ffgl-host/validate/ChildProtocol.h"

#include <sstream>

namespace ffglhost {
namespace {

const char* const kBegin = "@ffgl-host-validate begin\t";
const char* const kResult = "@ffgl-host-validate result\t";
const char* const kCall = "@ffgl-host-validate call\t";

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

}  // namespace

std::string beginLine(const std::string& check) { return kBegin + oneLine(check) + "\n"; }

std::string callLine(const std::string& call) { return kCall + oneLine(call) + "\n"; }

std::string resultLine(const std::string& check, const CheckOutcome& outcome) {
    return kResult + oneLine(check) + "\t" + verdictName(outcome.verdict) + "\t" + oneLine(outcome.reason) + "\n";
}

ChildReport parseChildOutput(const std::string& output) {
    ChildReport report;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // A Windows child's standard output is in text mode: its lines end in "\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (startsWith(line, kBegin)) {
            report.unfinished = line.substr(std::string(kBegin).size());
            report.lastCall.clear();
        } else if (startsWith(line, kCall)) {
            report.lastCall = line.substr(std::string(kCall).size());
        } else if (startsWith(line, kResult)) {
            const std::string fields = line.substr(std::string(kResult).size());
            const std::size_t first = fields.find('\t');
            const std::size_t second = first == std::string::npos ? first : fields.find('\t', first + 1);
            if (second == std::string::npos) continue;
            CheckOutcome outcome;
            if (!parseVerdict(fields.substr(first + 1, second - first - 1), outcome.verdict)) continue;
            outcome.reason = fields.substr(second + 1);
            const std::string check = fields.substr(0, first);
            report.results.emplace_back(check, outcome);
            if (report.unfinished == check) {
                report.unfinished.clear();
                report.lastCall.clear();
            }
        }
    }
    return report;
}

}  // namespace ffglhost
