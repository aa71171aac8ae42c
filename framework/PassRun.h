// One pass running: its record, its place in the plan, the frame and what the framework keeps. A
// record's draw function gets one and draws through it.
#pragma once

#include "framework/FrameContext.h"
#include "framework/FramePlan.h"
#include "framework/FrameworkState.h"
#include "gl/PassDraw.h"

#include <array>

namespace fx {

struct PassRun {
    static constexpr std::size_t kMaxReads = 10;

    const PassRecord& record;
    const PlannedPass& planned;
    const FramePlan& plan;
    FrameContext& frame;
    FrameworkState& state;

    const gl::PassProgram& program() const { return state.programs[record.pass]; }
    // Whether this pass ran in the previous frame of this instance (false after a release).
    bool ranLastFrame() const { return state.ranLastFrame[static_cast<std::size_t>(record.pass)]; }

    // The location of a uniform the record names; -1 when the program does not use it.
    GLint uniform(const char* name) const;
    void set(const char* name, float x) const;
    void set(const char* name, float x, float y) const;
    // 1 / the field size, the field passes' texel.
    void setFieldTexel(const char* name) const;

    // What a read binds now: the resource as the frame published it, or for a read of an earlier
    // frame, the pair member that held the resource at the end of the previous frame.
    gl::PassTexture bound(const PassRead& read) const;
    std::array<gl::PassTexture, kMaxReads> boundReads() const;

    // The common pass: the record's program into `target` with every declared read on its unit;
    // setUniforms runs with the program bound.
    template <typename SetUniforms>
    void drawInto(GLuint framebuffer, int width, int height, SetUniforms&& setUniforms) const {
        gl::drawPass(*frame.quad, framebuffer, width, height, program(), boundReads(),
                     std::forward<SetUniforms>(setUniforms));
    }
    template <typename SetUniforms>
    void drawInto(const gl::RenderTarget& target, SetUniforms&& setUniforms) const {
        drawInto(target.framebuffer(), target.width(), target.height(), std::forward<SetUniforms>(setUniforms));
    }

    // The common pass into the first resource it writes: its targets made at the planned size
    // (unless they are kept before the frame), drawn, a pair committed, and the result published.
    // False, with nothing published, when the targets cannot be had.
    template <typename SetUniforms>
    bool drawWritten(SetUniforms&& setUniforms) {
        if (!prepareWritten()) return false;
        const Resource written = record.writes.front();
        drawInto(state.targets.writeTarget(written), std::forward<SetUniforms>(setUniforms));
        commitWritten();
        return true;
    }

    // The parts of drawWritten, for passes that draw their own way.
    bool prepareWritten();
    void commitWritten();
};

}  // namespace fx
