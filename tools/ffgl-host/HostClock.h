// The host's timeline as the render and bench commands play it: frame N at start + N / fps seconds,
// and a tempo of 120 bpm in four-four from the same clock, as a DJ host without a tempo source runs.
#pragma once

namespace ffglhost {

constexpr double kHostBpm = 120.0;
constexpr double kHostBeatsPerBar = 4.0;

// The host time of frame `index`, in seconds: `startSeconds` for frame 0, then 1 / fps per frame.
double hostFrameSeconds(int index, double fps, double startSeconds);

// Where in the bar the host clock stands at `seconds`, in [0, 1).
float hostBarPhase(double seconds);

// A usable first-frame time: finite and not negative.
bool validStartSeconds(double seconds);

}  // namespace ffglhost
