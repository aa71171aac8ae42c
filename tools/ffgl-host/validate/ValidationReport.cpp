/*
 * Turns check results into a fixed-column text table or a one-line JSON object, and decides
 * whether the run failed. Both formats fold repeated plugin log lines through foldRepeats and
 * count verdicts through ValidationSummary::count; with strict set, any warning counts as a
 * failure.
 */
#include "tools/ffgl-host/validate/ValidationReport.h"

#include <cstdio>
#include <utility>

#include "tools/ffgl-host/TextFormat.h"

namespace ffglhost {
namespace {

// Widths handed to padRight for the result, basis and check columns; the reason comes last and is
// not padded.
constexpr std::size_t kResultColumn = 6;
constexpr std::size_t kBasisColumn = 11;
constexpr std::size_t kCheckColumn = 30;
const std::string kIndent(8, ' ');

// The plugin's lines with repeats folded: "line (x22)", in the order each first came.
std::vector<std::string> foldRepeats(const std::vector<std::string>& lines) {
    // A linear scan per line keeps first-seen order: ["a", "b", "a"] becomes ["a (x2)", "b"].
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& line : lines) {
        bool seen = false;
        for (auto& [text, count] : counted) {
            if (text == line) {
                ++count;
                seen = true;
                break;
            }
        }
        if (!seen) counted.emplace_back(line, 1);
    }
    std::vector<std::string> folded;
    for (const auto& [text, count] : counted)
        folded.push_back(count > 1 ? text + " (x" + std::to_string(count) + ")" : text);
    return folded;
}

// Each item is escaped through jsonString and separated by a comma; an empty list gives "[]".
std::string jsonList(const std::vector<std::string>& items) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i) json += (i == 0 ? "" : ", ") + jsonString(items[i]);
    return json + "]";
}

}  // namespace

int ValidationSummary::count(Verdict verdict) const {
    int n = 0;
    // The comparison's bool adds 0 or 1.
    for (const CheckResult& result : results) n += result.outcome.verdict == verdict;
    return n;
}

// With strict, one warning is enough to fail.
bool ValidationSummary::failed() const { return count(Verdict::Fail) > 0 || (strict && count(Verdict::Warn) > 0); }

std::string formatValidationTable(const ValidationSummary& summary) {
    std::string text = "validating " + summary.pluginPath + " at " + std::to_string(summary.width) + "x" +
                       std::to_string(summary.height) + (summary.strict ? ", strict" : "") + "\n\n";
    text += padRight("result", kResultColumn) + "  " + padRight("check", kCheckColumn) + " " +
            padRight("basis", kBasisColumn) + " reason\n";
    for (const CheckResult& result : summary.results) {
        const CheckOutcome& outcome = result.outcome;
        text += padRight(verdictName(outcome.verdict), kResultColumn) + "  " + padRight(result.check, kCheckColumn) +
                " " + padRight(basisName(outcome.basis), kBasisColumn) + " " + outcome.reason + "\n";
        // Cases and folded plugin lines are indented under their check's row.
        for (const std::string& c : outcome.cases) text += kIndent + "- " + c + "\n";
        for (const std::string& line : foldRepeats(result.pluginSaid)) text += kIndent + "plugin said: " + line + "\n";
        // The reproduce line is shown only for fail and warn, the verdicts a user acts on.
        if (outcome.verdict == Verdict::Fail || outcome.verdict == Verdict::Warn)
            text += kIndent + "reproduce: " + result.reproduce + "\n";
    }
    text += "\n" + std::to_string(summary.count(Verdict::Pass)) + " pass, " +
            std::to_string(summary.count(Verdict::NotApplicable)) + " n/a (not applicable or cannot tell), " +
            std::to_string(summary.count(Verdict::Warn)) + " warn (advice beyond the contract" +
            (summary.strict ? ", failing with --strict" : "") + "), " + std::to_string(summary.count(Verdict::Fail)) +
            " fail\n";
    return text;
}

std::string formatValidationJson(const ValidationSummary& summary) {
    std::string json = "{\"plugin\": " + jsonString(summary.pluginPath) +
                       ", \"width\": " + std::to_string(summary.width) +
                       ", \"height\": " + std::to_string(summary.height) +
                       ", \"strict\": " + (summary.strict ? "true" : "false") + ", \"checks\": [";
    for (std::size_t i = 0; i < summary.results.size(); ++i) {
        const CheckResult& r = summary.results[i];
        // A comma goes before every entry but the first.
        json += std::string(i == 0 ? "" : ", ") + "{\"check\": " + jsonString(r.check) + ", \"result\": \"" +
                verdictName(r.outcome.verdict) + "\", \"reason\": " + jsonString(r.outcome.reason) + ", \"basis\": \"" +
                basisName(r.outcome.basis) + "\", \"cases\": " + jsonList(r.outcome.cases) +
                ", \"plugin_said\": " + jsonList(foldRepeats(r.pluginSaid)) +
                ", \"reproduce\": " + jsonString(r.reproduce) + "}";
    }
    json += "], \"pass\": " + std::to_string(summary.count(Verdict::Pass)) +
            ", \"warn\": " + std::to_string(summary.count(Verdict::Warn)) +
            ", \"fail\": " + std::to_string(summary.count(Verdict::Fail)) +
            ", \"not_applicable\": " + std::to_string(summary.count(Verdict::NotApplicable)) +
            ", \"failed\": " + (summary.failed() ? "true" : "false") + "}\n";
    return json;
}

}  // namespace ffglhost
