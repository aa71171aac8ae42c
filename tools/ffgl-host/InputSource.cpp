#include "tools/ffgl-host/InputSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "tools/ffgl-host/PngIO.h"
#include "tools/ffgl-host/SyntheticDancer.h"
#include "tools/ffgl-host/SyntheticWalker.h"
#include "tools/ffgl-host/Utf8Path.h"

namespace ffglhost {
namespace {

bool hasPngExtension(const std::filesystem::path& path) {
    std::string ext = utf8String(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png";
}

}  // namespace

bool InputSource::openVideo(const std::string& path, int firstClipFrame,
                            const std::function<void(std::int64_t)>& skipped, std::string& error) {
    if (!videoSupported()) {
        error = "cannot read " + path + ": " + kVideoUnavailable;
        return false;
    }
    const std::int64_t packets = VideoReader::countPackets(path, error);
    if (packets < 0) return false;
    mVideo = VideoReader::open(path, error);
    if (!mVideo) return false;
    if (!mVideo->skipTo(firstClipFrame, skipped, error)) {
        if (error.empty()) {
            error = path + " has " + std::to_string(mVideo->framesRead()) + " frame(s), so it has no frame " +
                    std::to_string(firstClipFrame) + " to start from";
        }
        return false;
    }
    mClipFramesGuess = std::max<std::int64_t>(packets - firstClipFrame, 1);
    mFirstClipFrame = firstClipFrame;
    mFiles.push_back(path);
    const ClipInfo& info = mVideo->info();
    mKind = Kind::Video;
    mDescription = info.codec + " clip " + path + " (" + std::to_string(info.width) + "x" +
                   std::to_string(info.height) + (info.hasAlpha ? ", with alpha" : "") +
                   (info.rotation != 0 ? ", turned " + std::to_string(info.rotation) + " degrees clockwise" : "") +
                   (firstClipFrame > 0 ? ", from frame " + std::to_string(firstClipFrame) : "") + ")";
    return true;
}

std::unique_ptr<InputSource> InputSource::open(const std::string& name, int width, int height, double fps,
                                               std::string& error, int firstClipFrame,
                                               const std::function<void(std::int64_t)>& skipped) {
    std::unique_ptr<InputSource> source(new InputSource());
    source->mWidth = width;
    source->mHeight = height;
    source->mFps = fps;
    if (name == kSyntheticDancer || name == kSyntheticWalker) {
        const bool dancer = name == kSyntheticDancer;
        const std::string what = dancer ? "synthetic dancer" : "synthetic walker";
        // Checked here so that a bad size or rate is an input error, not a throw from the first frame.
        if (width <= 0 || height <= 0 || !(fps > 0.0) || !std::isfinite(fps)) {
            error = "the " + what + " needs a positive size and a positive, finite fps";
            return nullptr;
        }
        source->mKind = dancer ? Kind::Dancer : Kind::Walker;
        source->mDescription = what + " " + std::to_string(width) + "x" + std::to_string(height);
        return source;
    }
    std::error_code ec;
    const std::filesystem::path path = utf8Path(name);
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (entry.is_regular_file(ec) && hasPngExtension(entry.path()))
                source->mFiles.push_back(utf8String(entry.path()));
        }
        if (ec) {
            error = "cannot list " + name + ": " + ec.message();
            return nullptr;
        }
        if (source->mFiles.empty()) {
            error = "no .png files in " + name;
            return nullptr;
        }
        std::sort(source->mFiles.begin(), source->mFiles.end());
        source->mKind = Kind::Folder;
        source->mDescription = std::to_string(source->mFiles.size()) + " PNG frames from " + name;
        return source;
    }
    if (std::filesystem::is_regular_file(path, ec) && !hasPngExtension(path)) {
        if (!source->openVideo(name, firstClipFrame, skipped, error)) return nullptr;
        return source;
    }
    if (std::filesystem::is_regular_file(path, ec)) {
        source->mKind = Kind::File;
        source->mFiles.push_back(name);
        source->mDescription = "still " + name;
        // Decode now so a bad file is reported before any GL work starts.
        if (!readPng(name, source->mCached, error)) return nullptr;
        source->mCachedFile = 0;
        return source;
    }
    if (name.rfind("synthetic:", 0) != 0 && !std::filesystem::exists(path, ec)) {
        error = "input " + name + " does not exist";
        return nullptr;
    }
    error = "input \"" + name + "\" is neither " + kSyntheticDancer + ", " + kSyntheticWalker +
            ", an existing PNG or video file nor a folder of PNG files";
    return nullptr;
}

bool InputSource::frame(int index, Image& out, std::string& error) {
    if (index < 0) {
        error = "negative frame index";
        return false;
    }
    if (mKind == Kind::Dancer) {
        out = renderDancer(mWidth, mHeight, index, mFps);
        return true;
    }
    if (mKind == Kind::Walker) {
        out = renderWalker(mWidth, mHeight, index, mFps);
        return true;
    }
    if (mKind == Kind::Video) {
        if (index != mVideo->framesRead() - mFirstClipFrame) {
            error = "clip frames are read in order: frame " + std::to_string(index) + " asked for after frame " +
                    std::to_string(mVideo->framesRead() - mFirstClipFrame - 1);
            return false;
        }
        if (mVideo->next(out, error)) return true;
        if (error.empty()) {
            mClipEnded = true;
            error = mFiles.front() + " ends after " + std::to_string(index) + " frame(s)" +
                    (mFirstClipFrame > 0 ? " from frame " + std::to_string(mFirstClipFrame) : "") + "; no frame " +
                    std::to_string(index) + " to render";
        }
        return false;
    }
    const int file = index % static_cast<int>(mFiles.size());
    if (file != mCachedFile) {
        Image decoded;
        if (!readPng(mFiles[static_cast<std::size_t>(file)], decoded, error)) return false;
        mCached = std::move(decoded);
        mCachedFile = file;
    }
    out = mCached;
    return true;
}

}  // namespace ffglhost
