#include "tools/ffgl-host/FrameOutput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/ffgl-host/OutputTarget.h"
#include "tools/ffgl-host/PngIO.h"
#include "tools/ffgl-host/Utf8Path.h"
#include "tools/ffgl-host/VideoReader.h"

namespace ffglhost {
namespace {

std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = utf8String(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string frameFileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", index);
    return name;
}

}  // namespace

bool outputKindFor(const std::string& path, bool alpha, OutputKind& kind, std::string& error) {
    const std::filesystem::path target = utf8Path(path);
    const std::string ext = lowerExtension(target);
    std::error_code ec;
    if (ext == ".mp4" && alpha) {
        error = "--alpha needs a .mov output (ProRes 4444); " + path + " would be H.264, which has no alpha";
        return false;
    }
    if (ext == ".mp4" || ext == ".mov") {
        kind = ext == ".mp4" ? OutputKind::Mp4 : OutputKind::Mov;
        return true;
    }
    if (ext.empty() || std::filesystem::is_directory(target, ec)) {
        kind = OutputKind::PngFolder;
        return true;
    }
    error = "--out " + path + ": unknown extension \"" + utf8String(target.extension()) +
            "\"; give a .mp4 or .mov file, or a folder for PNG frames";
    return false;
}

std::unique_ptr<FrameOutput> FrameOutput::open(const std::string& path, bool alpha, int width, int height, double fps,
                                               bool replaceFrames, std::string& error, const SoundSource& sound) {
    OutputKind kind = OutputKind::PngFolder;
    if (!outputKindFor(path, alpha, kind, error)) return nullptr;
    std::unique_ptr<FrameOutput> output(new FrameOutput());
    output->mPath = path;
    std::error_code ec;
    if (kind == OutputKind::PngFolder) {
        std::filesystem::create_directories(utf8Path(path), ec);
        if (ec) {
            error = "cannot create " + path + ": " + ec.message();
            return nullptr;
        }
        if (replaceFrames) {
            output->mFramesRemoved = removeRenderedFrames(path, error);
            if (output->mFramesRemoved < 0) return nullptr;
        }
        output->mDescription = "frame_0000.png ... in " + path;
        return output;
    }
    if (!videoSupported()) {
        error = "cannot write " + path + ": " + kVideoUnavailable;
        return nullptr;
    }
    const std::filesystem::path parent = utf8Path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) {
        error = "cannot create " + utf8String(parent) + ": " + ec.message();
        return nullptr;
    }
    const VideoCodec codec = alpha ? VideoCodec::ProRes4444 : VideoCodec::H264;
    output->mVideo = VideoWriter::open(path, codec, width, height, fps, error, sound);
    if (!output->mVideo) return nullptr;
    output->mDescription = std::string(alpha ? "ProRes 4444 video " : "H.264 video ") + path;
    return output;
}

bool FrameOutput::write(int index, const Image& frame, std::string& error) {
    if (!mVideo) {
        if (!writePng(utf8String(utf8Path(mPath) / frameFileName(index)), frame, error)) return false;
        ++mFramesWritten;
        return true;
    }
    if (index != mVideo->framesWritten()) {
        error = mPath + ": frame " + std::to_string(index) + " written out of order";
        return false;
    }
    if (!mVideo->write(frame, error)) return false;
    ++mFramesWritten;
    return true;
}

bool FrameOutput::finish(std::string& error) { return !mVideo || mVideo->finish(error); }

}  // namespace ffglhost
