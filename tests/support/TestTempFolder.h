// A temporary folder of this test process's own: made on first use with mkdtemp under the system's
// temporary folder and removed with everything in it when the process ends, so two test runs on one
// machine (two checkouts, two builds) never write to the same paths.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qivtest {

class ProcessTempFolder {
public:
    ProcessTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qiv-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        }
        path_ = pattern;
    }
    ~ProcessTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// This process's temporary folder (one per process, whichever file asks).
inline const std::filesystem::path& testTempFolder() {
    static const ProcessTempFolder folder;
    return folder.path();
}

// A fresh, empty folder NAME inside it.
inline std::filesystem::path freshTempFolder(const std::string& name) {
    const std::filesystem::path folder = testTempFolder() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace qivtest
