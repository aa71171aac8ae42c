#include "tools/ffgl-host/validate/CheckResult.h"

namespace ffglhost {

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return "pass";
        case Verdict::Warn:
            return "warn";
        case Verdict::Fail:
            return "fail";
    }
    return "fail";
}

bool parseVerdict(const std::string& name, Verdict& verdict) {
    for (Verdict v : {Verdict::Pass, Verdict::Warn, Verdict::Fail}) {
        if (name == verdictName(v)) {
            verdict = v;
            return true;
        }
    }
    return false;
}

std::string countOf(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace ffglhost
