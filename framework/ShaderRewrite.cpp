#include "framework/ShaderRewrite.h"

#include <array>
#include <utility>

namespace fx {
namespace {

// ASCII only on purpose: GLSL identifiers are ASCII, and <cctype> would depend on the locale.
bool continuesName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

bool isCallAt(const std::string& text, std::size_t pos, std::size_t nameLength) {
    if (pos > 0 && continuesName(text[pos - 1])) return false;
    std::size_t k = pos + nameLength;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    return k < text.size() && text[k] == '(';
}

void rewriteCalls(std::string& text, std::string_view name, std::string_view guarded) {
    std::size_t pos = 0;
    while ((pos = text.find(name, pos)) != std::string::npos) {
        if (isCallAt(text, pos, name.size())) {
            text.replace(pos, name.size(), guarded);
            pos += guarded.size();
        } else {
            ++pos;
        }
    }
}

}  // namespace

std::string rewriteGuardedCalls(std::string_view text) {
    // log2 must come before log: once it is fxLog2, the log pass no longer sees a call of "log".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kSubstitutions{{
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    }};
    std::string out(text);
    for (const auto& [name, guarded] : kSubstitutions) rewriteCalls(out, name, guarded);
    return out;
}

std::string replaceFirst(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    if (from.empty()) return out;
    const std::size_t pos = out.find(from);
    if (pos != std::string::npos) out.replace(pos, from.size(), to);
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    std::size_t pos;
    while ((pos = text.find(from, start)) != std::string_view::npos) {
        out.append(text.substr(start, pos - start));
        out.append(to);
        start = pos + from.size();
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace fx
