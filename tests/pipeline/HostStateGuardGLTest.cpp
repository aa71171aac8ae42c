// The host-state guard of one host call: what the host had bound comes back once at the end, the
// scoped bindings inside bind only what differs, and an object the plugin deleted during the call
// (whose name GL may hand out again at once) is never taken for still bound.
#include "gl/Bindings.h"
#include "gl/GlLoader.h"
#include "gl/GlObject.h"
#include "gl/HostErrorHold.h"
#include "gl/HostStateGuard.h"
#include "gl/LayeredTarget.h"
#include "gl/RenderTarget.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"

#include <vector>

namespace {

GLuint boundTexture(GLuint unit) {
    GLint active = 0, texture = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glActiveTexture(static_cast<GLenum>(active));
    return static_cast<GLuint>(texture);
}

GLuint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return static_cast<GLuint>(value);
}

class HostStateGuardGLTest : public qivtest::GlTest {};

TEST_F(HostStateGuardGLTest, TheHostsBindingsComeBackOnceAtTheEnd) {
    // A host with something of its own everywhere the plugin binds.
    GLuint hostTexture = 0, hostSampler = 0, hostFramebuffer = 0, hostArray = 0;
    glGenTextures(1, &hostTexture);
    glGenSamplers(1, &hostSampler);
    glGenFramebuffers(1, &hostFramebuffer);
    glGenVertexArrays(1, &hostArray);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
    glBindSampler(3, hostSampler);
    glActiveTexture(GL_TEXTURE7);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glBindVertexArray(hostArray);
    glViewport(1, 2, 30, 40);
    const ffglhost::GlStateSnapshot before = ffglhost::GlStateSnapshot::capture();

    gl::Texture mine, mine2;
    gl::Framebuffer myFramebuffer;
    gl::VertexArray myArray;
    {
        gl::HostStateGuard guard;
        ASSERT_EQ(gl::HostStateGuard::active(), &guard);
        ASSERT_TRUE(mine.create() && myFramebuffer.create() && myArray.create());
        {
            gl::TextureBinding texture(3, mine.id());
            gl::FramebufferBinding framebuffer(myFramebuffer.id());
            gl::ViewportBinding viewport(0, 0, 8, 8);
            gl::VertexArrayBinding array(myArray.id());
        }
        // Inside the call nothing is put back between passes.
        EXPECT_EQ(boundTexture(3), mine.id());
        EXPECT_EQ(integer(GL_SAMPLER_BINDING), 0u) << "unit 3 is active and has no sampler";
        EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), myFramebuffer.id());
        EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), myArray.id());

        // Deleted and made again: GL may give the new texture the same name, which must be bound
        // all the same (GL unbound the old one when it was deleted).
        const GLuint oldName = mine.id();
        mine.reset();
        EXPECT_EQ(guard.bound().texture[3], gl::BoundState::kUnknown) << "a deleted texture is not bound any more";
        ASSERT_TRUE(mine2.create());
        { gl::TextureBinding texture(3, mine2.id()); }
        EXPECT_EQ(boundTexture(3), mine2.id()) << "old name " << oldName << ", new name " << mine2.id();

        myFramebuffer.reset();
        EXPECT_EQ(guard.bound().drawFramebuffer, gl::BoundState::kUnknown);
        EXPECT_EQ(guard.bound().readFramebuffer, gl::BoundState::kUnknown);
        myArray.reset();
        EXPECT_EQ(guard.bound().vertexArray, gl::BoundState::kUnknown);

        // A nested guard (a call inside a call) leaves the outer one in charge.
        {
            gl::HostStateGuard nested;
            EXPECT_EQ(gl::HostStateGuard::active(), &guard);
        }
        EXPECT_EQ(gl::HostStateGuard::active(), &guard);
    }
    EXPECT_EQ(gl::HostStateGuard::active(), nullptr);
    EXPECT_EQ(ffglhost::describeDifferences(before, ffglhost::GlStateSnapshot::capture()), "");
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");

    mine2.reset();
    glBindSampler(3, 0);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glDeleteTextures(1, &hostTexture);
    glDeleteSamplers(1, &hostSampler);
    glDeleteFramebuffers(1, &hostFramebuffer);
    glDeleteVertexArrays(1, &hostArray);
}

TEST_F(HostStateGuardGLTest, WithoutAGuardEachScopeRestoresWhatWasBound) {
    gl::Texture texture;
    ASSERT_TRUE(texture.create());
    glActiveTexture(GL_TEXTURE2);
    {
        gl::TextureBinding bound(5, texture.id());
        EXPECT_EQ(boundTexture(5), texture.id());
    }
    EXPECT_EQ(boundTexture(5), 0u);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), static_cast<GLuint>(GL_TEXTURE2));
    glActiveTexture(GL_TEXTURE0);
    texture.reset();
}

// Each error the plugin can hand back is raised as itself, once, with nothing else changed.
TEST_F(HostStateGuardGLTest, RaisedErrorsAreTheOnesAskedForAndChangeNoState) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(3, 4, 50, 60);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const ffglhost::GlStateSnapshot before = ffglhost::GlStateSnapshot::capture();
    const GLenum errors[] = {GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_OPERATION, GL_INVALID_FRAMEBUFFER_OPERATION};
    for (const GLenum error : errors) {
        SCOPED_TRACE(error);
        EXPECT_TRUE(gl::raiseGlError(error));
        EXPECT_EQ(glGetError(), error);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_FALSE(gl::raiseGlError(GL_OUT_OF_MEMORY)) << "cannot be raised at will";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ffglhost::describeDifferences(before, ffglhost::GlStateSnapshot::capture()), "");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// The input probe on both paths (OpenGL 4.5 asks the texture's target; 4.1 binds it and takes its
// own error back): the answer is right, and an error the host left pending is still the host's
// afterwards, neither swallowed nor joined by one of the plugin's.
TEST_F(HostStateGuardGLTest, TheInputProbeAnswersRightAndLeavesTheHostsErrorPending) {
    GLuint texture2D = 0, rectangle = 0;
    glGenTextures(1, &texture2D);
    glGenTextures(1, &rectangle);
    glBindTexture(GL_TEXTURE_2D, texture2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, rectangle);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    ASSERT_TRUE(gl::ensureGlLoaded());
    ASSERT_NE(gl::directTextureParameterQuery(), nullptr) << "this context is 4.5: the direct path is tested";
    struct Case {
        const char* name;
        bool direct;
        GLenum hostError;
        GLuint texture;
        bool is2D;
    };
    const std::vector<Case> cases = {
        {"4.5, 2D, clean flag", true, GL_NO_ERROR, texture2D, true},
        {"4.5, rectangle, clean flag", true, GL_NO_ERROR, rectangle, false},
        {"4.5, rectangle, host error pending", true, GL_INVALID_VALUE, rectangle, false},
        {"4.5, 2D, host error pending", true, GL_INVALID_ENUM, texture2D, true},
        {"4.1, 2D, clean flag", false, GL_NO_ERROR, texture2D, true},
        {"4.1, rectangle, clean flag", false, GL_NO_ERROR, rectangle, false},
        {"4.1, rectangle, host error pending", false, GL_INVALID_VALUE, rectangle, false},
        {"4.1, rectangle, host framebuffer error pending", false, GL_INVALID_FRAMEBUFFER_OPERATION, rectangle, false},
        {"4.1, 2D, host error pending", false, GL_INVALID_ENUM, texture2D, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl::allowDirectTextureQuery(c.direct);
        if (c.hostError != GL_NO_ERROR) {
            ASSERT_TRUE(gl::raiseGlError(c.hostError));
        }
        {
            gl::HostStateGuard guard;
            EXPECT_EQ(guard.bindAs2D(0, c.texture), c.is2D);
            EXPECT_EQ(boundTexture(0), c.is2D ? c.texture : 0u);
        }
        EXPECT_EQ(glGetError(), c.hostError);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(boundTexture(0), 0u) << "unit 0 as the host had it";
    }
    gl::allowDirectTextureQuery(true);
    glDeleteTextures(1, &texture2D);
    glDeleteTextures(1, &rectangle);
}

// A host framebuffer with several draw buffers: while the plugin draws there only the host's first
// enabled buffer is drawn, at index 0; the host's list comes back at the end of the call.
TEST_F(HostStateGuardGLTest, TheHostFramebufferIsDrawnThroughItsFirstDrawBufferOnly) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<gl::RenderTarget> colours(4);
    for (GLuint i = 0; i < 4; ++i) {
        ASSERT_TRUE(colours[i].create(8, 8, GL_RGBA8));
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, colours[i].texture(), 0);
    }
    struct Case {
        const char* name;
        std::vector<GLenum> hostList;
        GLenum drawn;  // the only buffer drawn inside the call
    };
    const std::vector<Case> cases = {
        {"four attachments",
         {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3},
         GL_COLOR_ATTACHMENT0},
        {"none, then attachment 2", {GL_NONE, GL_COLOR_ATTACHMENT2}, GL_COLOR_ATTACHMENT2},
        {"attachment 3 then 1", {GL_COLOR_ATTACHMENT3, GL_NONE, GL_COLOR_ATTACHMENT1}, GL_COLOR_ATTACHMENT3},
        {"one buffer, as most hosts have", {GL_COLOR_ATTACHMENT1}, GL_COLOR_ATTACHMENT1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glDrawBuffers(static_cast<GLsizei>(c.hostList.size()), c.hostList.data());
        const ffglhost::GlStateSnapshot before = ffglhost::GlStateSnapshot::capture();
        {
            gl::HostStateGuard guard;
            gl::RenderTarget mine;
            ASSERT_TRUE(mine.create(4, 4, GL_RGBA8));
            { gl::FramebufferBinding other(mine.framebuffer()); }
            guard.bindHostFramebuffer();
            EXPECT_EQ(integer(GL_DRAW_BUFFER0), c.drawn);
            for (GLenum i = 1; i < 8; ++i) EXPECT_EQ(integer(GL_DRAW_BUFFER0 + i), static_cast<GLuint>(GL_NONE)) << i;
            { gl::FramebufferBinding other(mine.framebuffer()); }
            { gl::FramebufferBinding host(framebuffer); }  // as the debris composite binds it
            EXPECT_EQ(integer(GL_DRAW_BUFFER0), c.drawn);
            mine.destroy();
        }
        for (GLenum i = 0; i < 8; ++i) {
            const GLuint expected = i < c.hostList.size() ? c.hostList[i] : GL_NONE;
            EXPECT_EQ(integer(GL_DRAW_BUFFER0 + i), expected) << "draw buffer " << i << " as the host had it";
        }
        EXPECT_EQ(ffglhost::describeDifferences(before, ffglhost::GlStateSnapshot::capture()), "");
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    for (gl::RenderTarget& colour : colours) colour.destroy();
}

// Inside a host call the bindings are left to the guard; a target made there must not stay bound
// on unit 0, where the first program drawing into it (its samplers at unit 0 by default) would read
// the texture it writes.
TEST_F(HostStateGuardGLTest, TargetsMadeInsideACallAreNotLeftBoundForTheirFirstDraw) {
    gl::HostStateGuard guard;
    gl::RenderTarget single;
    gl::LayeredTarget layered;
    ASSERT_TRUE(single.create(4, 4, GL_RGBA8));
    ASSERT_TRUE(layered.create(4, 4, GL_RGBA16F, 2, GL_NEAREST, 0));
    const GLuint onUnit0 = boundTexture(0);
    EXPECT_NE(onUnit0, single.texture());
    EXPECT_NE(onUnit0, layered.texture(0));
    EXPECT_NE(onUnit0, layered.texture(1));
    single.destroy();
    layered.destroy();
}

}  // namespace
