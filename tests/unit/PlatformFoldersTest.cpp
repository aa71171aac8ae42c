// makeFolder on the real file system: the performance log trusts its answer to mean "a folder is
// there", so a file of that name, a missing parent or an empty path must say no.
#include "platform/Platform.h"
#include "support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PlatformFolders, MakeFolderIsTrueOnlyWhenAFolderIsThere) {
    const fs::path root = qivtest::freshTempFolder("make-folder");
    struct Case {
        const char* name;
        std::function<std::string()> prepare;  // returns the path to make
        bool made;
    };
    const Case cases[] = {
        {"a new folder", [&] { return (root / "new").string(); }, true},
        {"a new folder with a trailing separator", [&] { return (root / "slash").string() + "/"; }, true},
        {"a folder already there",
         [&] {
             fs::create_directory(root / "there");
             return (root / "there").string();
         },
         true},
        {"a regular file of that name",
         [&] {
             std::ofstream(root / "file") << "not a folder";
             return (root / "file").string();
         },
         false},
        {"a parent that does not exist", [&] { return (root / "missing" / "child").string(); }, false},
        {"an empty path", [] { return std::string(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.prepare();
        EXPECT_EQ(platform::makeFolder(path), c.made);
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(path));
        }
    }
    EXPECT_TRUE(fs::is_regular_file(root / "file")) << "the file is left as it was";
}

}  // namespace
