#include "tools/ffgl-host/InputSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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
                            const std::function<bool(std::int64_t)>& skipped, std::string& error) {
    if (!videoSupported()) {
        error = "cannot read " + path + ": " + kVideoUnavailable;
        return false;
    }
    PacketTiming timing;
    const std::int64_t packets = VideoReader::countPackets(path, error, &timing);
    if (packets < 0) return false;
    mVideo = VideoReader::open(path, error);
    if (!mVideo) return false;
    if (!timing.steady) mVideo->treatRateAsVarying(timing.peakRate);
    if (!mVideo->skipTo(firstClipFrame, skipped, error)) {
        if (error.empty()) {
            error = path + " has " + std::to_string(mVideo->framesRead()) + " frame(s), so it has no frame " +
                    std::to_string(firstClipFrame) + " to start from";
        }
        return false;
    }
    mClipFramesGuess = std::max<std::int64_t>(packets - firstClipFrame, 1);
    mClipFirstFrameSeconds = mVideo->info().startSeconds + mVideo->nextFrameSeconds();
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
                                               const std::function<bool(std::int64_t)>& skipped) {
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
    if (mKind == Kind::Video && mPlayRate > 0.0) return timedClipFrame(index, out, error);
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

void InputSource::playClipAtRate(double fps) {
    if (mKind == Kind::Video && fps > 0.0) mPlayRate = fps;
}

bool InputSource::readUpcoming(std::string& error) {
    Image picture;
    if (!mVideo->next(picture, error)) {
        mUpcoming.reset();
        return error.empty();
    }
    mUpcoming = TimedFrame{std::move(picture), mVideo->frameSeconds() - mFirstSeconds, 0};
    return true;
}

bool InputSource::timedClipFrame(int index, Image& out, std::string& error) {
    const ClipInfo& info = mVideo->info();
    if (index != mTimedNext) {
        error = "clip frames are read in order: frame " + std::to_string(index) + " asked for, not frame " +
                std::to_string(mTimedNext);
        return false;
    }
    ++mTimedNext;
    if (!mTimedStarted) {
        mTimedStarted = true;
        if (!readUpcoming(error)) return false;
        if (!mUpcoming) {
            mClipEnded = true;
            error = mFiles.front() + " has no frames to render";
            return false;
        }
        mFirstSeconds = mUpcoming->seconds;
        mUpcoming->seconds = 0.0;
        mShown = std::move(*mUpcoming);
        if (!readUpcoming(error)) return false;
    }
    // A clip frame stands from its timestamp on; one within half a frame of the output time counts
    // as due, so that timestamps rounded to the container's clock land where they were meant.
    const double clipInterval = info.fps > 0.0 ? 1.0 / info.fps : 1.0 / mPlayRate;
    const double slack = 0.5 * std::min(1.0 / mPlayRate, clipInterval);
    const double at = static_cast<double>(index) / mPlayRate;
    while (mUpcoming && mUpcoming->seconds <= at + slack) {
        if (mShown.timesShown == 0) ++mDropped;
        mShownGap = mUpcoming->seconds - mShown.seconds;
        mShown = std::move(*mUpcoming);
        if (!readUpcoming(error)) return false;
    }
    // The last frame lasts as long as the one before it, or one interval of the clip's rate.
    const double lastFrameSeconds = mShownGap > 0.0 ? mShownGap : clipInterval;
    if (!mUpcoming && at + slack >= mShown.seconds + lastFrameSeconds) {
        mClipEnded = true;
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", mPlayRate);
        error = mFiles.front() + " ends after " + std::to_string(index) + " frame(s) at " + rate + " fps" +
                (mFirstClipFrame > 0 ? " from frame " + std::to_string(mFirstClipFrame) : "") + "; no frame " +
                std::to_string(index) + " to render";
        return false;
    }
    if (mShown.timesShown > 0) ++mRepeated;
    ++mShown.timesShown;
    out = mShown.picture;
    return true;
}

}  // namespace ffglhost
