#include "tools/ffgl-host/validate/ValidationReport.h"

#include <cstdio>

#include "tools/ffgl-host/TextFormat.h"

namespace ffglhost {
namespace {

constexpr std::size_t kCheckColumn = 30;

}  // namespace

int ValidationSummary::count(Verdict verdict) const {
    int n = 0;
    for (const CheckResult& result : results) n += result.outcome.verdict == verdict;
    return n;
}

std::string formatValidationTable(const ValidationSummary& summary) {
    std::string text = "validating " + summary.pluginPath + " at " + std::to_string(summary.width) + "x" +
                       std::to_string(summary.height) + "\n\n";
    text += "result  " + padRight("check", kCheckColumn) + " reason\n";
    for (const CheckResult& result : summary.results) {
        text += std::string(verdictName(result.outcome.verdict)) + "    " + padRight(result.check, kCheckColumn) + " " +
                result.outcome.reason + "\n";
        if (result.outcome.verdict != Verdict::Pass)
            text += std::string(8, ' ') + "reproduce: " + result.reproduce + "\n";
    }
    text += "\n" + std::to_string(summary.count(Verdict::Pass)) + " pass, " +
            std::to_string(summary.count(Verdict::Warn)) + " warn, " + std::to_string(summary.count(Verdict::Fail)) +
            " fail\n";
    return text;
}

std::string formatValidationJson(const ValidationSummary& summary) {
    std::string json = "{\"plugin\": " + jsonString(summary.pluginPath) +
                       ", \"width\": " + std::to_string(summary.width) +
                       ", \"height\": " + std::to_string(summary.height) + ", \"checks\": [";
    for (std::size_t i = 0; i < summary.results.size(); ++i) {
        const CheckResult& r = summary.results[i];
        json += std::string(i == 0 ? "" : ", ") + "{\"check\": " + jsonString(r.check) + ", \"result\": \"" +
                verdictName(r.outcome.verdict) + "\", \"reason\": " + jsonString(r.outcome.reason) +
                ", \"reproduce\": " + jsonString(r.reproduce) + "}";
    }
    json += "], \"pass\": " + std::to_string(summary.count(Verdict::Pass)) +
            ", \"warn\": " + std::to_string(summary.count(Verdict::Warn)) +
            ", \"fail\": " + std::to_string(summary.count(Verdict::Fail)) + "}\n";
    return json;
}

}  // namespace ffglhost
