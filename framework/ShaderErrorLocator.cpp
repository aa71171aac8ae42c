#include "framework/ShaderErrorLocator.h"

#include <limits>

namespace fx {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Cursor {
public:
    explicit Cursor(std::string_view s) : mS(s) {}

    void skipSpaces() {
        while (mPos < mS.size() && (mS[mPos] == ' ' || mS[mPos] == '\t')) ++mPos;
    }
    bool eat(char c) {
        if (mPos < mS.size() && mS[mPos] == c) {
            ++mPos;
            return true;
        }
        return false;
    }
    // Case-insensitive keyword.
    bool eatWord(std::string_view word) {
        if (mS.size() - mPos < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = mS[mPos + i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != word[i]) return false;
        }
        mPos += word.size();
        return true;
    }
    // A run of decimal digits; absurdly long numbers are rejected rather than overflowing.
    std::optional<int> number() {
        const std::size_t start = mPos;
        long long value = 0;
        while (mPos < mS.size() && isDigit(mS[mPos])) {
            value = value * 10 + (mS[mPos] - '0');
            if (value > std::numeric_limits<int>::max()) return std::nullopt;
            ++mPos;
        }
        if (mPos == start) return std::nullopt;
        return static_cast<int>(value);
    }

private:
    std::string_view mS;
    std::size_t mPos = 0;
};

// "0:123(4):" (Mesa)
std::optional<int> mesaLine(std::string_view s) {
    Cursor c(s);
    c.skipSpaces();
    if (!c.number() || !c.eat(':')) return std::nullopt;
    const std::optional<int> line = c.number();
    if (!line || !c.eat('(') || !c.number() || !c.eat(')') || !c.eat(':')) return std::nullopt;
    return line;
}

// "0(123) :" (NVIDIA)
std::optional<int> nvidiaLine(std::string_view s) {
    Cursor c(s);
    c.skipSpaces();
    if (!c.number() || !c.eat('(')) return std::nullopt;
    const std::optional<int> line = c.number();
    if (!line || !c.eat(')')) return std::nullopt;
    c.skipSpaces();
    if (!c.eat(':')) return std::nullopt;
    return line;
}

// "ERROR: 0:123:" or "WARNING: 0:123:" (AMD, Intel on Windows, Apple, glslang)
std::optional<int> prefixedLine(std::string_view s) {
    Cursor c(s);
    c.skipSpaces();
    if (!c.eatWord("ERROR") && !c.eatWord("WARNING")) return std::nullopt;
    if (!c.eat(':')) return std::nullopt;
    c.skipSpaces();
    if (!c.number() || !c.eat(':')) return std::nullopt;
    const std::optional<int> line = c.number();
    if (!line || !c.eat(':')) return std::nullopt;
    return line;
}

std::optional<int> reportedLine(std::string_view s) {
    if (auto line = mesaLine(s)) return line;
    if (auto line = nvidiaLine(s)) return line;
    return prefixedLine(s);
}

std::string annotation(const std::vector<SourceFragment>& fragments, int lineOffset, int reported) {
    if (reported < 1) return {};
    if (reported <= lineOffset) return " [preamble line " + std::to_string(reported) + "]";
    const std::optional<FragmentLocation> at = locateSourceLine(fragments, reported - lineOffset);
    if (!at) return {};
    return " [fragment '" + at->fragment + "' line " + std::to_string(at->line) + "]";
}

}  // namespace

std::optional<FragmentLocation> locateSourceLine(const std::vector<SourceFragment>& fragments, int sourceLine) {
    const SourceFragment* holder = nullptr;
    // The last fragment starting at or before the line: an empty fragment shares its start with the
    // next one, and that next one is the one holding the text.
    for (const SourceFragment& f : fragments) {
        if (f.firstLine <= sourceLine) holder = &f;
    }
    if (!holder) return std::nullopt;
    return FragmentLocation{holder->name, sourceLine - holder->firstLine + 1};
}

std::string annotateShaderLog(const std::vector<SourceFragment>& fragments, int lineOffset, std::string_view log) {
    std::string out;
    out.reserve(log.size() + 64);
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        const bool hasBreak = end != std::string_view::npos;
        if (!hasBreak) end = log.size();
        std::string_view line = log.substr(start, end - start);
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);

        out.append(line);
        if (const std::optional<int> reported = reportedLine(line)) {
            out += annotation(fragments, lineOffset, *reported);
        }
        if (crlf) out += '\r';
        if (hasBreak) out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace fx
