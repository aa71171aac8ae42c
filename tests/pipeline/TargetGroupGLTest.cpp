// Target groups: created together, re-created together on a size change, one failure behaviour
// (released, not ready, retried on the next ensure), the ping-pong pair's newest member and
// warm-up, and pairs of different shapes that take turns together.
#include "gl/TargetGroup.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"

#include <array>

namespace {

using gl::Size;

// Fixture that clears the target-creation filter after every test, before the base teardown runs.
// Without this, a filter left installed by a test that stopped early would keep refusing targets
// in every later test.
class TargetGroupGLTest : public qivtest::GlTest {
protected:
    void TearDown() override {
        // Reset first, so the base teardown and any later test create targets with no filter in
        // place.
        gl::setTargetCreationFilter(nullptr);
        qivtest::GlTest::TearDown();
    }
};

// Counts calls to the filter below. It is shared global state, so a test sets it to 0 just before
// installing that filter.
int gCreations = 0;
// Returns false only on the second call after a reset. The counter goes 1, 2, 3…, so in a
// three-member group the first member is made, the second is refused and no others are tried.
bool failTheSecondCreation(int, int, GLenum) { return ++gCreations != 2; }

TEST_F(TargetGroupGLTest, AGroupIsMadeKeptRemadeAndReleasedAsOne) {
    const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
    gl::TargetGroup<3> group;
    EXPECT_FALSE(group.ready());
    // A count of 2 in a group with room for 3 makes only members 0 and 1.
    EXPECT_EQ(group.ensure({8, 6}, GL_RGBA16F, false, 2), gl::Ensured::Recreated);
    EXPECT_TRUE(group.ready());
    EXPECT_EQ(group.size(), (Size{8, 6}));
    EXPECT_TRUE(group[0].valid() && group[1].valid());
    EXPECT_FALSE(group[2].valid()) << "only the members asked for";
    const GLuint first = group[0].texture();
    // Identical arguments report Unchanged and keep the same texture name, so nothing was remade.
    EXPECT_EQ(group.ensure({8, 6}, GL_RGBA16F, false, 2), gl::Ensured::Unchanged);
    EXPECT_EQ(group[0].texture(), first);
    // A change in count, size or format alone is each enough to remake the whole group.
    EXPECT_EQ(group.ensure({8, 6}, GL_RGBA16F, false, 3), gl::Ensured::Recreated) << "another count";
    EXPECT_EQ(group.ensure({9, 6}, GL_RGBA16F, false, 3), gl::Ensured::Recreated) << "another size";
    EXPECT_EQ(group.ensure({9, 6}, GL_RGBA8, false, 3), gl::Ensured::Recreated) << "another format";
    EXPECT_EQ(group[2].internalFormat(), static_cast<GLenum>(GL_RGBA8));

    // A member that cannot be made: the whole group goes, and the next call tries again.
    gCreations = 0;
    gl::setTargetCreationFilter(failTheSecondCreation);
    // Member 1 is refused, so member 0, which was already made, is released too. The group becomes
    // not ready, its size goes back to the default, and every member reads as invalid.
    EXPECT_EQ(group.ensure({10, 6}, GL_RGBA8, false, 3), gl::Ensured::Failed);
    EXPECT_FALSE(group.ready());
    EXPECT_EQ(group.size(), Size{});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(group[i].valid()) << i;
    gl::setTargetCreationFilter(nullptr);
    // With the filter gone, the very same call succeeds: a failure leaves nothing that would block
    // a retry.
    EXPECT_EQ(group.ensure({10, 6}, GL_RGBA8, false, 3), gl::Ensured::Recreated);
    EXPECT_TRUE(group.ready());

    group.release();
    EXPECT_FALSE(group.ready());
    // After release, the counts of live GL objects match those taken at the start, so no member of
    // any earlier remake or failed attempt was left behind.
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before));
}

TEST_F(TargetGroupGLTest, APairReadsItsNewestWritesTheOtherAndWarmsUpAfterEachRemake) {
    gl::PingPongPair pair;
    ASSERT_EQ(pair.ensure({4, 4}, GL_RGBA16F, true), gl::Ensured::Recreated);
    const GLuint a = pair.newest().texture(), b = pair.writeTarget().texture();
    ASSERT_NE(a, b);
    // Two frames without history, then warm.
    EXPECT_EQ(pair.warm(), 0.f);
    pair.commit();
    // Commit swaps the roles: b, just written, becomes newest, and a becomes the next write
    // target.
    EXPECT_EQ(pair.newest().texture(), b) << "the member just written is the newest";
    EXPECT_EQ(pair.writeTarget().texture(), a);
    EXPECT_EQ(pair.warm(), 0.f);
    pair.commit();
    EXPECT_EQ(pair.warm(), 1.f);
    EXPECT_EQ(pair.newest().texture(), a);
    EXPECT_EQ(pair.ensure({4, 4}, GL_RGBA16F, true), gl::Ensured::Unchanged);
    EXPECT_EQ(pair.warm(), 1.f) << "an unchanged pair keeps its history";
    EXPECT_EQ(pair.ensure({5, 4}, GL_RGBA16F, true), gl::Ensured::Recreated);
    EXPECT_EQ(pair.warm(), 0.f) << "a remade pair starts over";
    pair.commit();
    pair.commit();
    // After two commits warm would be 1; restartWarmUp drops it back to 0 without remaking the
    // pair.
    pair.restartWarmUp();
    EXPECT_EQ(pair.warm(), 0.f) << "a pass switched back on starts over";
    pair.release();
}

// Refuses any target 12 pixels wide, whatever its height or format. In the shapes below that is
// only the third pair.
bool failTwelveWide(int width, int, GLenum) { return width != 12; }

TEST_F(TargetGroupGLTest, PairsOfTheirOwnShapesTakeTurnsTogetherAndStandOrFallAsOne) {
    const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
    // Two identical 8 x 1 float shapes and one 12 x 8 8-bit shape, so each pair must take its own
    // size and format.
    const std::array<gl::TargetShape, 3> shapes{{{{8, 1}, GL_RGBA32F}, {{8, 1}, GL_RGBA32F}, {{12, 8}, GL_RGBA8}}};
    gl::PingPongPairs<3> pairs;
    EXPECT_FALSE(pairs.ready());
    ASSERT_EQ(pairs.ensure(shapes, true), gl::Ensured::Recreated);
    ASSERT_TRUE(pairs.ready());
    std::array<GLuint, 3> first{}, second{};
    for (std::size_t i = 0; i < 3; ++i) {
        const gl::RenderTarget& newest = pairs.newest(i);
        EXPECT_EQ(newest.width(), shapes[i].size.width) << i;
        EXPECT_EQ(newest.height(), shapes[i].size.height) << i;
        EXPECT_EQ(newest.internalFormat(), shapes[i].format) << i;
        EXPECT_EQ(pairs.writeTarget(i).internalFormat(), shapes[i].format) << i;
        first[i] = newest.texture();
        second[i] = pairs.writeTarget(i).texture();
        EXPECT_NE(first[i], second[i]) << i;
    }
    // One commit turns every pair, whichever member each read before.
    for (int turn = 1; turn <= 3; ++turn) {
        // Turn trace for every pair: after commits 1 and 3 newest is `second` and the write target
        // is `first`; after commit 2 they are the other way round.
        pairs.commit();
        for (std::size_t i = 0; i < 3; ++i) {
            const bool odd = turn % 2 == 1;
            EXPECT_EQ(pairs.newest(i).texture(), odd ? second[i] : first[i]) << "pair " << i << " turn " << turn;
            EXPECT_EQ(pairs.writeTarget(i).texture(), odd ? first[i] : second[i]) << "pair " << i << " turn " << turn;
        }
    }
    // Three commits have been made, an odd number, so pair 0's newest is still `second[0]`, as the
    // turn trace predicts.
    EXPECT_EQ(pairs.ensure(shapes, true), gl::Ensured::Unchanged);
    EXPECT_EQ(pairs.newest(0).texture(), second[0]) << "an unchanged set keeps its targets and its turn";

    std::array<gl::TargetShape, 3> wider = shapes;
    wider[2].size.width = 16;
    EXPECT_EQ(pairs.ensure(wider, true), gl::Ensured::Recreated) << "another shape of one pair";
    EXPECT_EQ(pairs.newest(2).width(), 16);

    // The last pair cannot be made: the pairs made before it go too, and the next call tries again.
    gl::setTargetCreationFilter(failTwelveWide);
    // The pairs are 16 wide here, so asking for the 12-wide shapes remakes them all. The third
    // pair is refused, and pairs 0 and 1, made before it, are released as well.
    EXPECT_EQ(pairs.ensure(shapes, true), gl::Ensured::Failed);
    EXPECT_FALSE(pairs.ready());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(pairs.newest(i).valid()) << i;
        EXPECT_FALSE(pairs.writeTarget(i).valid()) << i;
    }
    gl::setTargetCreationFilter(nullptr);
    // With the filter removed, the same shapes succeed on the next call.
    EXPECT_EQ(pairs.ensure(shapes, true), gl::Ensured::Recreated);
    EXPECT_TRUE(pairs.ready());

    pairs.release();
    EXPECT_FALSE(pairs.ready());
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before));
}

}  // namespace
