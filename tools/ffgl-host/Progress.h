// The progress of a long render or bench on stderr: frames done, frames per second and the time
// left. On a terminal one line that updates in place (carriage return); otherwise a plain line
// every few seconds, for logs. Runs shorter than about a second show nothing.
#pragma once

#include <ostream>
#include <string>

namespace ffglhost {

enum class ProgressStyle {
    Off,       // nothing at all
    Lines,     // a full line every kProgressLineSeconds
    Terminal,  // one line rewritten in place
};

constexpr double kProgressQuietSeconds = 1.0;    // nothing before this much time has passed
constexpr double kProgressLineSeconds = 5.0;     // Lines: time between lines
constexpr double kProgressRedrawSeconds = 0.25;  // Terminal: time between redraws

// "LABEL: DONE/TOTAL frames (P%), F fps, T left": the rate is the frames done over the elapsed
// seconds, the time left the remaining frames at that rate. Before any frame is done or time has
// passed the rate and time left are unknown ("-- fps"); once all are done the time left reads
// "done in T" (the elapsed time). Times read "12 s", "3:05" or "1:02:03".
std::string formatProgress(const std::string& label, int done, int total, double elapsedSeconds);

// "12 s" under a minute, "M:SS" under an hour, then "H:MM:SS"; rounded to whole seconds.
std::string formatDuration(double seconds);

// Decides when to show the progress line and writes it. Times are handed in (seconds since the
// run started) rather than read here, so the schedule is the same wherever it is called from.
class ProgressMeter {
public:
    // `columns`: the terminal's width (0 when unknown). A Terminal line is cut to one column less,
    // since a line that fills or overflows the width wraps, and the carriage return then redraws
    // only its last row, leaving a copy above at every redraw.
    ProgressMeter(std::ostream& out, ProgressStyle style, std::string label, int total, int columns = 0);

    // A total learnt during the run (a clip's frames are known once it is decoded to the end).
    void setTotal(int total) { mTotal = total; }

    // After each frame: `done` frames finished, `elapsedSeconds` since the start.
    void update(int done, double elapsedSeconds);
    // At the end of the run (also a failed one): a last line with the final figures, if any
    // progress was shown and the last one shown is not that already; on a terminal it also ends
    // the updating line.
    void finish(int done, double elapsedSeconds);

private:
    void show(int done, double elapsedSeconds);

    std::ostream& mOut;
    ProgressStyle mStyle;
    std::string mLabel;
    int mTotal;
    int mColumns;
    bool mShown = false;
    int mLastShownDone = -1;
    double mLastShownSeconds = 0.0;
    std::size_t mLastWidth = 0;
};

}  // namespace ffglhost
