// The host-state guard of one host call: what the host had bound comes back once at the end, the
// scoped bindings inside bind only what differs, and an object the plugin deleted during the call
// (whose name GL may hand out again at once) is never taken for still bound.
#include "gl/Bindings.h"
#include "gl/GlObject.h"
#include "gl/HostStateGuard.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"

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

}  // namespace
