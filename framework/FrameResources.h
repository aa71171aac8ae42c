// The frame's resource -> texture map: what each pass published this frame, for the passes after
// it. A resource no pass published is absent; readers see its stand-in instead (SharedFields.h).
#pragma once

#include "framework/PassRecord.h"
#include "gl/GlApi.h"

#include <array>

namespace fx {

class FrameResources {
public:
    // `sampler` is bound with the texture wherever it is read (the host input's).
    void publish(Resource resource, GLuint texture, GLuint sampler = 0) {
        Entry& entry = mEntries[index(resource)];
        entry.texture = texture;
        entry.sampler = sampler;
        entry.present = true;
    }
    bool present(Resource resource) const { return mEntries[index(resource)].present; }
    // 0 when absent.
    GLuint texture(Resource resource) const { return mEntries[index(resource)].texture; }
    GLuint sampler(Resource resource) const { return mEntries[index(resource)].sampler; }
    // The texture, or `standIn` when the resource is absent this frame.
    GLuint textureOr(Resource resource, GLuint standIn) const {
        return present(resource) ? texture(resource) : standIn;
    }

private:
    struct Entry {
        GLuint texture = 0;
        GLuint sampler = 0;
        bool present = false;
    };
    static std::size_t index(Resource resource) { return static_cast<std::size_t>(resource); }
    std::array<Entry, kResourceCount> mEntries{};
};

}  // namespace fx
