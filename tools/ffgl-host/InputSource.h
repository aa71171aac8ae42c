// Where the render command's input frames come from: one PNG, a folder of PNG frames, or one of the
// built-in synthetic figures (the dancer, the walker).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

class InputSource {
public:
    // The spellings of the built-in sources on the command line.
    static constexpr const char* kSyntheticDancer = "synthetic:dancer";
    static constexpr const char* kSyntheticWalker = "synthetic:walker";

    // `name` is kSyntheticDancer or kSyntheticWalker (drawn at width x height, frame i at i / fps
    // seconds), a PNG file (the same picture every frame), or a folder whose *.png files, sorted by
    // name, are the frames, cycled when the render is longer. Null with `error` when `name` is
    // nothing usable, or names a synthetic source without a positive size and a positive, finite fps.
    static std::unique_ptr<InputSource> open(const std::string& name, int width, int height, double fps,
                                             std::string& error);

    // Frame `index` (>= 0), premultiplied, top row first.
    bool frame(int index, Image& out, std::string& error);

    const std::string& description() const { return mDescription; }

private:
    enum class Kind { Dancer, Walker, File, Folder };
    InputSource() = default;

    Kind mKind = Kind::Dancer;
    int mWidth = 0, mHeight = 0;
    double mFps = 30.0;
    std::vector<std::string> mFiles;
    // The last decoded file, so a still or a short cycle is not decoded again every frame.
    int mCachedFile = -1;
    Image mCached;
    std::string mDescription;
};

}  // namespace ffglhost
