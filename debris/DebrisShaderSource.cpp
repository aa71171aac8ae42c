/*
 * Builds a debris shader's full text by splicing the shared debris helper text in right after the
 * body's #version line.
 */
#include "debris/DebrisShaderSource.h"

#include "debris/ShaderTexts.h"

namespace debris {

std::string withDebrisHelpers(std::string_view body) {
    const size_t version = body.find("#version");
    const size_t lineEnd = body.find('\n', version == std::string_view::npos ? 0 : version);
    // Without a newline the split falls at the body's end, and a newline is added before the
    // helpers.
    const size_t split = lineEnd == std::string_view::npos ? body.size() : lineEnd + 1;
    std::string text;
    text.reserve(body.size() + embedded::kDebrisCommon.size() + 1);
    text.append(body.substr(0, split));
    if (lineEnd == std::string_view::npos) text.push_back('\n');
    text.append(embedded::kDebrisCommon);
    text.append(body.substr(split));
    return text;
}

}  // namespace debris
