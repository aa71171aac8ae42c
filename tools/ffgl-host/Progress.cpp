#include "tools/ffgl-host/Progress.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace ffglhost {

std::string formatDuration(double seconds) {
    const long long whole = seconds > 0.0 && std::isfinite(seconds) ? std::llround(seconds) : 0;
    char text[48];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%lld s", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return text;
}

std::string formatProgress(const std::string& label, int done, int total, double elapsedSeconds) {
    const int percent = total > 0 ? static_cast<int>(100.0 * done / total) : 0;
    char head[96];
    std::snprintf(head, sizeof head, ": %d/%d frames (%d%%), ", done, total, percent);
    std::string line = label + head;
    if (done <= 0 || !(elapsedSeconds > 0.0)) return line + "-- fps";
    const double fps = done / elapsedSeconds;
    char rate[48];
    std::snprintf(rate, sizeof rate, "%.1f fps, ", fps);
    line += rate;
    if (done >= total) return line + "done in " + formatDuration(elapsedSeconds);
    return line + formatDuration((total - done) / fps) + " left";
}

ProgressMeter::ProgressMeter(std::ostream& out, ProgressStyle style, std::string label, int total, int columns)
    : mOut(out), mStyle(style), mLabel(std::move(label)), mTotal(total), mColumns(columns) {}

void ProgressMeter::update(int done, double elapsedSeconds) {
    if (mStyle == ProgressStyle::Off || elapsedSeconds < kProgressQuietSeconds) return;
    const double gap = mStyle == ProgressStyle::Terminal ? kProgressRedrawSeconds : kProgressLineSeconds;
    if (mShown && elapsedSeconds - mLastShownSeconds < gap) return;
    show(done, elapsedSeconds);
}

void ProgressMeter::finish(int done, double elapsedSeconds) {
    if (!mShown) return;
    if (mStyle != ProgressStyle::Lines || done != mLastShownDone) show(done, elapsedSeconds);
    if (mStyle == ProgressStyle::Terminal) mOut << "\n";
    mOut.flush();
    mShown = false;
}

void ProgressMeter::show(int done, double elapsedSeconds) {
    std::string line = formatProgress(mLabel, done, mTotal, elapsedSeconds);
    if (mStyle == ProgressStyle::Terminal) {
        if (mColumns > 1 && line.size() >= static_cast<std::size_t>(mColumns))
            line.resize(static_cast<std::size_t>(mColumns - 1));
        // Spaces over what is left of a longer previous line.
        const std::size_t pad = mLastWidth > line.size() ? mLastWidth - line.size() : 0;
        mOut << "\r" << line << std::string(pad, ' ');
        mLastWidth = line.size();
    } else {
        mOut << line << "\n";
    }
    mOut.flush();
    mShown = true;
    mLastShownDone = done;
    mLastShownSeconds = elapsedSeconds;
}

}  // namespace ffglhost
