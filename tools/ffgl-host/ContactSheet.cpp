#include "tools/ffgl-host/ContactSheet.h"

#include <algorithm>
#include <cmath>

namespace ffglhost {
namespace {

// Dark enough that bright output stands out, two tones so transparency reads as a pattern.
constexpr std::uint8_t kCheckerDark = 48;
constexpr std::uint8_t kCheckerLight = 80;
constexpr std::uint8_t kSheetBackground = 24;

// Weights for resampling one axis: destination index i covers [i*scale, (i+1)*scale) of the source.
struct Tap {
    int first;
    std::vector<double> weights;
};

std::vector<Tap> boxTaps(int sourceSize, int destSize) {
    std::vector<Tap> taps(static_cast<std::size_t>(destSize));
    const double scale = static_cast<double>(sourceSize) / destSize;
    for (int i = 0; i < destSize; ++i) {
        const double lo = i * scale, hi = (i + 1) * scale;
        Tap& tap = taps[static_cast<std::size_t>(i)];
        tap.first = static_cast<int>(std::floor(lo));
        const int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(hi)) - 1);
        for (int s = tap.first; s <= last; ++s) {
            const double w = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
            tap.weights.push_back(std::max(0.0, w) / scale);
        }
    }
    return taps;
}

}  // namespace

Image downscaleBox(const Image& source, int width, int height) {
    if (source.empty() || width <= 0 || height <= 0) return Image();
    const std::vector<Tap> xTaps = boxTaps(source.width, width);
    const std::vector<Tap> yTaps = boxTaps(source.height, height);

    // Horizontal pass into floats, then vertical, so rounding happens once.
    std::vector<double> rows(rgbaCount(width, source.height), 0.0);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Tap& tap = xTaps[static_cast<std::size_t>(x)];
            double* out = &rows[rgbaIndex(x, y, width)];
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const std::uint8_t* px = source.pixel(tap.first + static_cast<int>(k), y);
                for (int c = 0; c < 4; ++c) out[c] += px[c] * tap.weights[k];
            }
        }
    }
    Image result(width, height);
    for (int y = 0; y < height; ++y) {
        const Tap& tap = yTaps[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const double* in = &rows[rgbaIndex(x, tap.first + static_cast<int>(k), width)];

                for (int c = 0; c < 4; ++c) sum[c] += in[c] * tap.weights[k];
            }
            std::uint8_t* px = result.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                px[c] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[c], 0.0, 255.0)));
            }
        }
    }
    return result;
}

std::vector<std::size_t> pickEvenlySpaced(std::size_t count, std::size_t maxPicks) {
    std::vector<std::size_t> picks;
    if (count == 0 || maxPicks == 0) return picks;
    if (count <= maxPicks) {
        for (std::size_t i = 0; i < count; ++i) picks.push_back(i);
        return picks;
    }
    if (maxPicks == 1) return {0};
    for (std::size_t i = 0; i < maxPicks; ++i) {
        // Rounded so the last pick lands exactly on count - 1.
        picks.push_back((i * (count - 1) * 2 + (maxPicks - 1)) / ((maxPicks - 1) * 2));
    }
    return picks;
}

Image composeContactSheet(const std::vector<Image>& frames, const ContactSheetLayout& layout) {
    if (frames.empty() || frames.front().empty()) return Image();
    const int columns = std::max(1, std::min(layout.columns, static_cast<int>(frames.size())));
    const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    const int gap = std::max(0, layout.gap);
    const int thumbW = std::max(1, std::min(layout.thumbnailWidth, frames.front().width));
    const int thumbH = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(thumbW) * frames.front().height / frames.front().width)));

    Image sheet(columns * thumbW + (columns + 1) * gap, rows * thumbH + (rows + 1) * gap);
    for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = kSheetBackground;
        sheet.rgba[i + 3] = 255;
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Image thumb = downscaleBox(frames[f], thumbW, thumbH);
        if (thumb.empty()) continue;
        const int ox = gap + static_cast<int>(f % static_cast<std::size_t>(columns)) * (thumbW + gap);
        const int oy = gap + static_cast<int>(f / static_cast<std::size_t>(columns)) * (thumbH + gap);

        for (int y = 0; y < thumbH; ++y) {
            for (int x = 0; x < thumbW; ++x) {
                std::uint8_t background = 128;
                if (layout.checkerSize > 0) {
                    const bool odd = ((x / layout.checkerSize) + (y / layout.checkerSize)) % 2 != 0;
                    background = odd ? kCheckerLight : kCheckerDark;
                }
                const std::uint8_t* src = thumb.pixel(x, y);
                std::uint8_t* dst = sheet.pixel(ox + x, oy + y);
                // Premultiplied "over": src + background * (1 - alpha).
                for (int c = 0; c < 3; ++c) {
                    const int v = src[c] + (background * (255 - src[3]) + 127) / 255;
                    dst[c] = static_cast<std::uint8_t>(std::min(v, 255));
                }
                dst[3] = 255;
            }
        }
    }
    return sheet;
}

}  // namespace ffglhost
