#include "tools/ffgl-host/OutputTarget.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/ffgl-host/Utf8Path.h"

namespace ffglhost {
namespace {

namespace fs = std::filesystem;

// The same file or folder, when both exist: device and inode (file index on Windows), not the name.
bool sameEntry(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

bool folderIsEmpty(const fs::path& folder, std::error_code& ec) {
    return fs::directory_iterator(folder, ec) == fs::directory_iterator();
}

}  // namespace

bool isRenderedFrameName(const std::string& fileName) {
    const std::string prefix = "frame_";
    const std::string suffix = ".png";
    if (fileName.size() < prefix.size() + 4 + suffix.size()) return false;
    if (fileName.compare(0, prefix.size(), prefix) != 0) return false;
    if (fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    for (std::size_t i = prefix.size(); i < fileName.size() - suffix.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(fileName[i])) == 0) return false;
    }
    return true;
}

bool checkOutputTarget(const std::string& out, OutputKind kind, const std::string& input, bool overwrite,
                       std::string& error) {
    const fs::path target = utf8Path(out);
    const fs::path source = utf8Path(input);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (!fs::exists(status)) return true;
    if (sameEntry(target, source)) {
        error = "--out " + out + " is the input " + input + "; give another name for the render";
        return false;
    }
    if (kind != OutputKind::PngFolder) {
        if (fs::is_directory(status)) {
            error = "--out " + out + " is a folder; a video output needs a file name (e.g. " +
                    utf8String(target / ("render" + utf8String(target.extension()))) + ")";
            return false;
        }
        if (!overwrite) {
            error = out + " exists; give -y (--overwrite) to replace it";
            return false;
        }
        return true;
    }
    if (!fs::is_directory(status)) {
        error = "--out " + out + " is a file, not a folder for PNG frames";
        return false;
    }
    if (source.has_parent_path() && sameEntry(target, source.parent_path())) {
        error = "--out " + out + " holds the input " + input + "; give another folder for the frames";
        return false;
    }
    const bool empty = folderIsEmpty(target, ec);
    if (ec) {
        error = "cannot list " + out + ": " + ec.message();
        return false;
    }
    if (!empty && !overwrite) {
        error = "the folder " + out +
                " is not empty; give an empty or new folder, or -y (--overwrite) to replace the frame_*.png "
                "files in it";
        return false;
    }
    return true;
}

int removeRenderedFrames(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::vector<fs::path> frames;
    for (const fs::directory_entry& entry : fs::directory_iterator(utf8Path(folder), ec)) {
        if (entry.is_regular_file(ec) && isRenderedFrameName(utf8String(entry.path().filename()))) {
            frames.push_back(entry.path());
        }
    }
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return -1;
    }
    for (const fs::path& frame : frames) {
        if (!fs::remove(frame, ec) && ec) {
            error = "cannot remove " + utf8String(frame) + ": " + ec.message();
            return -1;
        }
    }
    return static_cast<int>(frames.size());
}

}  // namespace ffglhost
