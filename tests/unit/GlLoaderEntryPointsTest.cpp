// The loader refuses a context that lacks an entry point the plugin calls, so that a driver gap
// ends in a clean failure instead of a call through a null pointer. That only works while its list
// names every GL function the plugin's sources call: this holds the list to the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every unqualified gl* name followed by "(" in the plugin's C++ sources: the FFGL layer, the
// debris layer, the framework, the effects, the registration (platform::glFunctionAddress is not a GL
// function).
std::set<std::string> glFunctionsCalled() {
    const std::regex call(R"((?:^|[^:.\w])(gl[A-Z][A-Za-z0-9_]*)\s*\()");
    std::set<std::string> names;
    for (const char* folder : {"ffgl", "debris", "framework", "effects", "host"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(QIV_SOURCE_DIR) / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            const std::string text = readFile(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
                names.insert((*it)[1].str());
            }
        }
    }
    return names;
}

std::set<std::string> glFunctionsChecked() {
    const std::string loader = readFile(fs::path(QIV_SOURCE_DIR) / "gl/GlLoader.cpp");
    const std::regex required(R"(QIV_REQUIRED\((gl[A-Za-z0-9_]+)\))");
    std::set<std::string> names;
    for (std::sregex_iterator it(loader.begin(), loader.end(), required), end; it != end; ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

TEST(GlLoaderEntryPoints, EveryGlFunctionThePluginCallsIsCheckedAtLoad) {
    const std::set<std::string> checked = glFunctionsChecked();
    ASSERT_FALSE(checked.empty()) << "no QIV_REQUIRED entries found in GlLoader.cpp";
    std::string missing;
    for (const std::string& name : glFunctionsCalled()) {
        if (checked.count(name) == 0) missing += " " + name;
    }
    EXPECT_EQ(missing, "") << "called by the plugin but not checked by gl::ensureGlLoaded";
}

}  // namespace
