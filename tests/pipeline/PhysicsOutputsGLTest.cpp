// The physics pass's two outputs: one framebuffer draws into the write members of the spring-state
// and physics-field pairs at once, steady frames reuse the framebuffers as they are, and a remade
// target set is drawn at its new size.
#include "framework/PassTargets.h"
#include "framework/PhysicsOutputs.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"

#include <array>

namespace {

GLuint attachedTexture(GLuint framebuffer, GLenum attachment) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return static_cast<GLuint>(name);
}

std::array<float, 4> firstTexel(const gl::RenderTarget& target) {
    std::array<float, 4> texel{};
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return texel;
}

// Clears output i of the framebuffer to (i + 1) * value, as a pass writing both would.
void drawBoth(const gl::MultiTargetFramebuffer& outputs, float value) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputs.id());
    const float first[4] = {value, value, value, value};
    const float second[4] = {2 * value, 2 * value, 2 * value, 2 * value};
    glClearBufferfv(GL_COLOR, 0, first);
    glClearBufferfv(GL_COLOR, 1, second);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

using PhysicsOutputsGLTest = qivtest::GlTest;
using fx::Resource;

// The two pairs the physics pass draws into, as the frame keeps them, with the outputs that draw
// into both.
struct PhysicsTargets {
    fx::PassTargets targets;
    fx::PhysicsOutputs outputs;

    gl::Ensured allocate(gl::Size size) {
        const gl::Ensured spring = targets.ensure(Resource::SpringState, size);
        const gl::Ensured field = targets.ensure(Resource::PhysField, size);
        return spring == gl::Ensured::Unchanged ? field : spring;
    }
    gl::PingPongPair& springState() { return targets.pair(Resource::SpringState); }
    gl::PingPongPair& physField() { return targets.pair(Resource::PhysField); }
    const gl::MultiTargetFramebuffer* physicsOutputs() {
        return outputs.forWriteMembers(
            springState(), physField(),
            targets.generation(Resource::SpringState) + targets.generation(Resource::PhysField));
    }
    void commit() {
        springState().commit();
        physField().commit();
    }
    void destroy() {
        outputs.destroy();
        targets.releaseAll();
    }
};

TEST_F(PhysicsOutputsGLTest, OneDrawFillsBothWriteMembersFrameAfterFrame) {
    const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
    PhysicsTargets targets;
    ASSERT_EQ(targets.allocate({16, 9}), gl::Ensured::Recreated);

    const gl::MultiTargetFramebuffer* used[4] = {};
    for (int frame = 0; frame < 4; ++frame) {
        const gl::MultiTargetFramebuffer* outputs = targets.physicsOutputs();
        ASSERT_NE(outputs, nullptr) << frame;
        used[frame] = outputs;
        EXPECT_EQ(attachedTexture(outputs->id(), GL_COLOR_ATTACHMENT0), targets.springState().writeTarget().texture());
        EXPECT_EQ(attachedTexture(outputs->id(), GL_COLOR_ATTACHMENT1), targets.physField().writeTarget().texture());
        const float value = 0.25f * static_cast<float>(frame + 1);
        drawBoth(*outputs, value);
        targets.commit();
        // What was drawn is now the newest of each pair, in the right pair.
        EXPECT_FLOAT_EQ(firstTexel(targets.springState().newest())[0], value) << frame;
        EXPECT_FLOAT_EQ(firstTexel(targets.physField().newest())[0], 2 * value) << frame;
    }
    // Two framebuffers, one per write member, taken in turn.
    EXPECT_NE(used[0], used[1]);
    EXPECT_EQ(used[0], used[2]);
    EXPECT_EQ(used[1], used[3]);

    // Steady frames make no GL object.
    const qivtest::LiveGlObjects steady = qivtest::countLiveGlObjects();
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_NE(targets.physicsOutputs(), nullptr);
        targets.commit();
    }
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(steady));

    targets.destroy();
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before));
}

TEST_F(PhysicsOutputsGLTest, ARemadeTargetSetIsDrawnThroughFreshAttachments) {
    PhysicsTargets targets;
    ASSERT_EQ(targets.allocate({16, 9}), gl::Ensured::Recreated);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_NE(targets.physicsOutputs(), nullptr);
        targets.commit();
    }
    // A new size remakes both pairs: the outputs follow to the new textures at the new size.
    // (Drivers that hand freed texture names to new textures are why the set drops its
    // framebuffers on a remake; Mesa does not reuse names, so this checks the plain path.)
    ASSERT_EQ(targets.allocate({20, 12}), gl::Ensured::Recreated);
    const gl::MultiTargetFramebuffer* outputs = targets.physicsOutputs();
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->width(), 20);
    EXPECT_EQ(outputs->height(), 12);
    drawBoth(*outputs, 0.5f);
    targets.commit();
    EXPECT_FLOAT_EQ(firstTexel(targets.springState().newest())[0], 0.5f);
    EXPECT_FLOAT_EQ(firstTexel(targets.physField().newest())[0], 1.0f);
    targets.destroy();
}

TEST_F(PhysicsOutputsGLTest, TargetsOfDifferentSizesAreRefused) {
    gl::RenderTarget a, b;
    ASSERT_TRUE(a.create(8, 8, GL_RGBA16F));
    ASSERT_TRUE(b.create(8, 4, GL_RGBA16F));
    gl::MultiTargetFramebuffer outputs;
    EXPECT_FALSE(outputs.attach({&a, &b}));
    EXPECT_FALSE(outputs.holds({&a, &b}));
    EXPECT_TRUE(outputs.attach({&a}));
    EXPECT_TRUE(outputs.holds({&a}));
    EXPECT_FALSE(outputs.holds({&a, &b}));
    outputs.destroy();
    a.destroy();
    b.destroy();
}

}  // namespace
