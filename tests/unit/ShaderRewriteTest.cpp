#include "framework/ShaderRewrite.h"

#include <gtest/gtest.h>

#include <string>

namespace fx {
namespace {

struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(ShaderRewriteTest, GuardedCallsFollowTheCallRule) {
    const Case cases[] = {
        {"spaces before the parenthesis", "x = pow  (a, b);", "x = fxPow  (a, b);"},
        {"tab before the parenthesis, at the start of the text", "pow\t(a, b)", "fxPow\t(a, b)"},
        {"line break before the parenthesis", "x = pow\n(a, b);", "x = pow\n(a, b);"},
        {"line break after spaces before the parenthesis", "x = pow \n(a, b);", "x = pow \n(a, b);"},
        {"preceded by a letter", "x = mypow(a, b);", "x = mypow(a, b);"},
        {"preceded by a digit", "x = f2pow(a, b);", "x = f2pow(a, b);"},
        {"preceded by a dot", "x = s.pow(a, b);", "x = s.pow(a, b);"},
        {"preceded by an underscore", "x = _pow(a, b);", "x = _pow(a, b);"},
        {"followed by more of a name", "x = powder(a);", "x = powder(a);"},
        {"preceded by an operator", "1.0-sqrt(x)", "1.0-fxSqrt(x)"},
        {"after a line break", "a;\nsqrt(x);", "a;\nfxSqrt(x);"},
        {"inversesqrt stays, sqrt beside it changes", "inversesqrt(x) + sqrt(x)", "inversesqrt(x) + fxSqrt(x)"},
        {"guarded name already present", "fxPow(a, b) + fxSqrt(c)", "fxPow(a, b) + fxSqrt(c)"},
        {"name at the very end", "float pow", "float pow"},
        {"name and spaces at the very end", "x = pow  ", "x = pow  "},
        {"log2 and log each get their own wrapper", "log2(x) + log(y) + log (z)", "fxLog2(x) + fxLog(y) + fxLog (z)"},
        {"atan with one and two arguments", "atan(y, x) + atan (t)", "fxAtan(y, x) + fxAtan (t)"},
        {"nested calls of one name", "pow(pow(a, b), c)", "fxPow(fxPow(a, b), c)"},
        {"nested calls of different names", "normalize(vec3(smoothstep(0.0, 1.0, t)))",
         "fxNormalize(vec3(fxSmoothstep(0.0, 1.0, t)))"},
        {"an effect's own function ending in a name", "float mysqrt(float v) { return sqrt(v); }",
         "float mysqrt(float v) { return fxSqrt(v); }"},
        {"other built-ins untouched", "exp(x) + length(v) + max(a, b)", "exp(x) + length(v) + max(a, b)"},
        {"comments are rewritten too", "// pow (x)", "// fxPow (x)"},
        {"case matters", "Pow(x) + POW(x)", "Pow(x) + POW(x)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rewriteGuardedCalls(c.input), c.expected) << c.name;
    }
}

TEST(ShaderRewriteTest, RewritingKeepsEveryLineBreak) {
    const std::string text = "a = pow(x,\n y);\nb = sqrt(\nz);\r\nc = log2(w)\n";
    const std::string out = rewriteGuardedCalls(text);
    EXPECT_EQ(out, "a = fxPow(x,\n y);\nb = fxSqrt(\nz);\r\nc = fxLog2(w)\n");
}

struct ReplaceCase {
    const char* name;
    const char* input;
    const char* from;
    const char* to;
    const char* expected;
};

TEST(ShaderRewriteTest, ReplaceAllHasNoWordBoundary) {
    const ReplaceCase cases[] = {
        {"inside a longer name", "vec2 i_uvScale = i_uv * 2.0;", "i_uv", "fxUV", "vec2 fxUVScale = fxUV * 2.0;"},
        {"back to back", "i_uvi_uv", "i_uv", "fxUV", "fxUVfxUV"},
        {"after another letter", "xi_uv", "i_uv", "fxUV", "xfxUV"},
        {"absent", "vec2 uv;", "i_uv", "fxUV", "vec2 uv;"},
        {"the replacement is not rescanned", "aXa", "a", "aa", "aaXaa"},
        {"empty pattern leaves the text", "abc", "", "z", "abc"},
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(replaceAll(c.input, c.from, c.to), c.expected) << c.name;
    }
}

TEST(ShaderRewriteTest, ReplaceFirstChangesOnlyTheFirstOccurrence) {
    const ReplaceCase cases[] = {
        {"first of two mains", "void main() {}\n// void main() again\nvoid main() {}", "void main()",
         "void fxMainQiv()", "void fxMainQiv() {}\n// void main() again\nvoid main() {}"},
        {"first one sits in a comment", "// void main()\nvoid main() {}", "void main()", "void fxMainQiv()",
         "// void fxMainQiv()\nvoid main() {}"},
        {"entry point spelled differently", "void main( ) {}", "void main()", "void fxMainQiv()", "void main( ) {}"},
        {"empty pattern leaves the text", "abc", "", "z", "abc"},
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(replaceFirst(c.input, c.from, c.to), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace fx
