// GlStateSnapshot is what lets the GL tests and `render --check-state` claim a plugin restored the
// host's state, so each kind of state it covers is flipped here and must show up as exactly one
// named difference, and capturing must itself leave the context untouched.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"

namespace {

using ffglhost::describeDifferences;
using ffglhost::GlStateSnapshot;

// Splits text at '\n' with no piece after a trailing newline. For example, "a\nb\n" gives
// {"a","b"}, "a\n\nb" gives {"a","","b"}, and empty text gives an empty vector, which the tests
// read as "no difference".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

GLint getInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Makes one GL object of each kind the cases bind (buffer, sampler, vertex array, framebuffer,
// renderbuffer, program) and deletes them all in TearDown. Textures are made on demand, one per
// target.
class GlStateSnapshotGLTest : public qivtest::GlTest {
protected:
    void SetUp() override {
        qivtest::GlTest::SetUp();
        // If the base SetUp failed, for example with no context, no GL call may follow.
        if (HasFatalFailure()) return;
        glGenBuffers(1, &mBuffer);
        glGenSamplers(1, &mSampler);
        glGenVertexArrays(1, &mVertexArray);
        glGenFramebuffers(1, &mFramebuffer);
        glGenRenderbuffers(1, &mRenderbuffer);
        mProgram = linkTrivialProgram();
        // linkTrivialProgram returns 0 when linking fails, so the program case would have nothing
        // to bind.
        ASSERT_NE(mProgram, 0u);
        // Checks that making the objects left no GL error pending that a later case would wrongly
        // pick up as its own.
        ASSERT_EQ(ffglhost::takeGlErrorText(), "");
    }

    void TearDown() override {
        // Deletes only the textures that textureFor actually made, one per target that was used.
        for (auto& entry : mTextures) glDeleteTextures(1, &entry.second);
        glDeleteBuffers(1, &mBuffer);
        glDeleteSamplers(1, &mSampler);
        glDeleteVertexArrays(1, &mVertexArray);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteRenderbuffers(1, &mRenderbuffer);
        glDeleteProgram(mProgram);
        qivtest::GlTest::TearDown();
    }

    // A texture object is tied to the first target it is bound to, so each target gets its own.
    GLuint textureFor(GLenum target) {
        // Hands back the cached name when this target already has one, so repeated binds of a
        // target reuse a single object.
        auto it = mTextures.find(target);
        if (it != mTextures.end()) return it->second;
        GLuint name = 0;
        glGenTextures(1, &name);
        mTextures[target] = name;
        return name;
    }

    // Links a shader pair that does nothing, just so there is a real program name to bind. The
    // shaders are deleted right after linking; the program keeps them attached until it is deleted
    // itself. If linking fails, the program is deleted and 0 is returned.
    static GLuint linkTrivialProgram() {
        const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        GLuint v = glCreateShader(GL_VERTEX_SHADER);
        GLuint f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(v);
        glCompileShader(f);
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint linked = GL_FALSE;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(p);
            return 0;
        }
        return p;
    }

    // Binds a texture to `target` on `unit` and returns to unit 0, so only the binding differs.
    void bindOnUnit(int unit, GLenum target) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(target, textureFor(target));
        // Restoring unit 0 is what keeps the active-texture field out of the difference, so each
        // texture case shows exactly one line.
        glActiveTexture(GL_TEXTURE0);
    }
    // Mirror of bindOnUnit: binds 0 on the same unit and target, then returns to unit 0.
    void unbindOnUnit(int unit, GLenum target) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(target, 0);
        glActiveTexture(GL_TEXTURE0);
    }

    GLuint mBuffer = 0, mSampler = 0, mVertexArray = 0, mFramebuffer = 0, mRenderbuffer = 0, mProgram = 0;
    std::map<GLenum, GLuint> mTextures;
};

TEST_F(GlStateSnapshotGLTest, EachKindOfChangeIsReportedAsExactlyThatField) {
    struct Case {
        const char* name;
        std::string field;  // the one difference line must start with this
        std::function<void()> apply;
        std::function<void()> revert;
    };
    // Takes the unit count from a capture rather than from the driver. If the snapshot holds 32
    // units, lastUnit is 31 and the expected prefix is "unit 31 ".
    const int lastUnit = static_cast<int>(GlStateSnapshot::capture().units.size()) - 1;
    ASSERT_GE(lastUnit, 15) << "a 4.1 core context has at least 16 combined texture units";
    const std::string lastUnitName = "unit " + std::to_string(lastUnit) + " ";
    // Viewport and scissor defaults follow the drawable's size, so their reverts restore these
    // read values rather than fixed numbers.
    std::array<GLint, 4> viewport{}, scissor{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glGetIntegerv(GL_SCISSOR_BOX, scissor.data());

    const std::vector<Case> cases = {
        {"draw framebuffer", "draw framebuffer:", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer); },
         [] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }},
        {"read framebuffer", "read framebuffer:", [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer); },
         [] { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }},
        {"viewport", "viewport:", [] { glViewport(3, 5, 7, 9); },
         [&] { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }},
        {"program", "program:", [&] { glUseProgram(mProgram); }, [] { glUseProgram(0); }},
        {"vertex array", "vertex array:", [&] { glBindVertexArray(mVertexArray); }, [] { glBindVertexArray(0); }},
        {"active texture", "active texture:", [] { glActiveTexture(GL_TEXTURE5); },
         [] { glActiveTexture(GL_TEXTURE0); }},
        {"2D on unit 0", "unit 0 GL_TEXTURE_2D:", [&] { bindOnUnit(0, GL_TEXTURE_2D); },
         [&] { unbindOnUnit(0, GL_TEXTURE_2D); }},
        {"2D on the last unit", lastUnitName + "GL_TEXTURE_2D:", [&] { bindOnUnit(lastUnit, GL_TEXTURE_2D); },
         [&] { unbindOnUnit(lastUnit, GL_TEXTURE_2D); }},
        {"1D", "unit 2 GL_TEXTURE_1D:", [&] { bindOnUnit(2, GL_TEXTURE_1D); }, [&] { unbindOnUnit(2, GL_TEXTURE_1D); }},
        {"1D array", "unit 2 GL_TEXTURE_1D_ARRAY:", [&] { bindOnUnit(2, GL_TEXTURE_1D_ARRAY); },
         [&] { unbindOnUnit(2, GL_TEXTURE_1D_ARRAY); }},
        {"2D array", "unit 3 GL_TEXTURE_2D_ARRAY:", [&] { bindOnUnit(3, GL_TEXTURE_2D_ARRAY); },
         [&] { unbindOnUnit(3, GL_TEXTURE_2D_ARRAY); }},
        {"2D multisample", "unit 1 GL_TEXTURE_2D_MULTISAMPLE:", [&] { bindOnUnit(1, GL_TEXTURE_2D_MULTISAMPLE); },
         [&] { unbindOnUnit(1, GL_TEXTURE_2D_MULTISAMPLE); }},
        {"2D multisample array",
         "unit 1 GL_TEXTURE_2D_MULTISAMPLE_ARRAY:", [&] { bindOnUnit(1, GL_TEXTURE_2D_MULTISAMPLE_ARRAY); },
         [&] { unbindOnUnit(1, GL_TEXTURE_2D_MULTISAMPLE_ARRAY); }},
        {"3D", "unit 4 GL_TEXTURE_3D:", [&] { bindOnUnit(4, GL_TEXTURE_3D); }, [&] { unbindOnUnit(4, GL_TEXTURE_3D); }},
        {"cube", "unit 5 GL_TEXTURE_CUBE_MAP:", [&] { bindOnUnit(5, GL_TEXTURE_CUBE_MAP); },
         [&] { unbindOnUnit(5, GL_TEXTURE_CUBE_MAP); }},
        {"cube array", "unit 5 GL_TEXTURE_CUBE_MAP_ARRAY:", [&] { bindOnUnit(5, GL_TEXTURE_CUBE_MAP_ARRAY); },
         [&] { unbindOnUnit(5, GL_TEXTURE_CUBE_MAP_ARRAY); }},
        {"rectangle", "unit 6 GL_TEXTURE_RECTANGLE:", [&] { bindOnUnit(6, GL_TEXTURE_RECTANGLE); },
         [&] { unbindOnUnit(6, GL_TEXTURE_RECTANGLE); }},
        {"buffer texture", "unit 0 GL_TEXTURE_BUFFER:", [&] { bindOnUnit(0, GL_TEXTURE_BUFFER); },
         [&] { unbindOnUnit(0, GL_TEXTURE_BUFFER); }},
        {"sampler", "unit 7 sampler:", [&] { glBindSampler(7, mSampler); }, [] { glBindSampler(7, 0); }},
        {"array buffer", "GL_ARRAY_BUFFER:", [&] { glBindBuffer(GL_ARRAY_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_ARRAY_BUFFER, 0); }},
        {"element array buffer", "GL_ELEMENT_ARRAY_BUFFER:", [&] { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0); }},
        {"uniform buffer", "GL_UNIFORM_BUFFER:", [&] { glBindBuffer(GL_UNIFORM_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_UNIFORM_BUFFER, 0); }},
        {"pixel pack buffer", "GL_PIXEL_PACK_BUFFER:", [&] { glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }},
        {"pixel unpack buffer", "GL_PIXEL_UNPACK_BUFFER:", [&] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }},
        {"draw indirect buffer", "GL_DRAW_INDIRECT_BUFFER:", [&] { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0); }},
        {"transform feedback buffer",
         "GL_TRANSFORM_FEEDBACK_BUFFER:", [&] { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, mBuffer); },
         [] { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0); }},
        {"renderbuffer", "renderbuffer:", [&] { glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer); },
         [] { glBindRenderbuffer(GL_RENDERBUFFER, 0); }},
        {"pack alignment", "GL_PACK_ALIGNMENT:", [] { glPixelStorei(GL_PACK_ALIGNMENT, 1); },
         [] { glPixelStorei(GL_PACK_ALIGNMENT, 4); }},
        {"unpack alignment", "GL_UNPACK_ALIGNMENT:", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 8); },
         [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }},
        {"unpack row length", "GL_UNPACK_ROW_LENGTH:", [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 17); },
         [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 0); }},
        // Blending and colour masks are kept per draw buffer; the cases use buffers other than 0.
        {"blend enable", "draw buffer 5 blend enabled:", [] { glEnablei(GL_BLEND, 5); },
         [] { glDisablei(GL_BLEND, 5); }},
        {"blend equation rgb", "draw buffer 1 blend equation rgb:",
         [] { glBlendEquationSeparatei(1, GL_FUNC_SUBTRACT, GL_FUNC_ADD); }, [] { glBlendEquationi(1, GL_FUNC_ADD); }},
        {"blend equation alpha", "draw buffer 7 blend equation alpha:",
         [] { glBlendEquationSeparatei(7, GL_FUNC_ADD, GL_MAX); }, [] { glBlendEquationi(7, GL_FUNC_ADD); }},
        {"blend src rgb",
         "draw buffer 2 blend src rgb:", [] { glBlendFuncSeparatei(2, GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO); },
         [] { glBlendFunci(2, GL_ONE, GL_ZERO); }},
        {"blend dst rgb", "draw buffer 0 blend dst rgb:",
         [] { glBlendFuncSeparatei(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO); },
         [] { glBlendFunci(0, GL_ONE, GL_ZERO); }},
        {"blend src alpha",
         "draw buffer 3 blend src alpha:", [] { glBlendFuncSeparatei(3, GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_ZERO); },
         [] { glBlendFunci(3, GL_ONE, GL_ZERO); }},
        {"blend dst alpha", "draw buffer 6 blend dst alpha:",
         [] { glBlendFuncSeparatei(6, GL_ONE, GL_ZERO, GL_ONE, GL_ONE); }, [] { glBlendFunci(6, GL_ONE, GL_ZERO); }},
        {"depth test", "depth test enabled:", [] { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); }},
        {"depth func", "depth func:", [] { glDepthFunc(GL_GEQUAL); }, [] { glDepthFunc(GL_LESS); }},
        {"depth mask", "depth mask:", [] { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); }},
        {"stencil test", "stencil test enabled:", [] { glEnable(GL_STENCIL_TEST); },
         [] { glDisable(GL_STENCIL_TEST); }},
        {"scissor test", "scissor test enabled:", [] { glEnable(GL_SCISSOR_TEST); },
         [] { glDisable(GL_SCISSOR_TEST); }},
        {"scissor box", "scissor box:", [] { glScissor(1, 2, 3, 4); },
         [&] { glScissor(scissor[0], scissor[1], scissor[2], scissor[3]); }},
        {"cull face", "cull face enabled:", [] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"cull face mode", "cull face mode:", [] { glCullFace(GL_FRONT); }, [] { glCullFace(GL_BACK); }},
        {"front face", "front face:", [] { glFrontFace(GL_CW); }, [] { glFrontFace(GL_CCW); }},
        {"colour mask", "draw buffer 4 colour mask:", [] { glColorMaski(4, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
         [] { glColorMaski(4, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"polygon mode", "polygon mode:", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"framebuffer sRGB", "framebuffer sRGB enabled:", [] { glEnable(GL_FRAMEBUFFER_SRGB); },
         [] { glDisable(GL_FRAMEBUFFER_SRGB); }},
        {"rasterizer discard", "rasterizer discard enabled:", [] { glEnable(GL_RASTERIZER_DISCARD); },
         [] { glDisable(GL_RASTERIZER_DISCARD); }},
        {"logic op enable", "logic op enabled:", [] { glEnable(GL_COLOR_LOGIC_OP); },
         [] { glDisable(GL_COLOR_LOGIC_OP); }},
        {"logic op", "logic op:", [] { glLogicOp(GL_XOR); }, [] { glLogicOp(GL_COPY); }},
        {"provoking vertex", "provoking vertex:", [] { glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); },
         [] { glProvokingVertex(GL_LAST_VERTEX_CONVENTION); }},
    };

    // The cases assume the context starts from GL defaults (a fresh context does); the revert of
    // each case returns to them.
    for (const Case& c : cases) {
        // Labels any failure in this iteration with the case's name.
        SCOPED_TRACE(c.name);
        const GlStateSnapshot before = GlStateSnapshot::capture();
        c.apply();
        // An error here means the change did not happen, so comparing snapshots would test
        // nothing.
        ASSERT_EQ(ffglhost::takeGlErrorText(), "") << "setting up the change raised a GL error";
        const GlStateSnapshot changed = GlStateSnapshot::capture();
        const std::vector<std::string> diff = lines(describeDifferences(before, changed));
        // Exactly one line is required: a change that showed up as no difference, or that also
        // shifted a second field, fails here.
        ASSERT_EQ(diff.size(), 1u) << describeDifferences(before, changed);
        // rfind with position 0 tests whether the line starts with the expected field name, not
        // merely contains it.
        EXPECT_EQ(diff[0].rfind(c.field, 0), 0u) << diff[0];
        // The comparison operator must also see the change, not only describeDifferences.
        EXPECT_FALSE(before == changed);
        c.revert();
        ASSERT_EQ(ffglhost::takeGlErrorText(), "");
        // Each case must return to the state it started from, because the next case takes that
        // state as its own starting point.
        EXPECT_EQ(describeDifferences(before, GlStateSnapshot::capture()), "") << "revert left a difference";
    }
}

// Checks that a capture restores the active unit and the bindings it reads on each unit, and does
// not consume an error raised before it.
TEST_F(GlStateSnapshotGLTest, CapturingLeavesBindingsAndPendingErrorsAlone) {
    // A non-default starting point, so "restored to default" cannot pass for "left alone".
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, textureFor(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE2);
    glBindSampler(2, mSampler);
    ASSERT_EQ(ffglhost::takeGlErrorText(), "");

    // A pending error must survive the capture, so a host can still blame the call that made it.
    glEnable(GL_TEXTURE_2D);  // not a core-profile capability: GL_INVALID_ENUM
    // The capture runs while the GL_INVALID_ENUM from the line above is still pending.
    const GlStateSnapshot first = GlStateSnapshot::capture();
    // The first read must return the earlier error, and the second must find nothing the capture
    // raised itself.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "capturing raised a GL error of its own";

    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    // Unit 2 has no 2D texture. Reading unit 4's texture here would mean the capture left unit 4
    // active.
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0) << "unit 2 must still show its own (empty) binding";
    EXPECT_EQ(describeDifferences(first, GlStateSnapshot::capture()), "");
    EXPECT_EQ(first.activeTexture, GL_TEXTURE2);
    // The snapshot records the binding of the unit that was not active, as well as the sampler on
    // the active one.
    EXPECT_EQ(first.units.at(4).texture2D, static_cast<GLint>(textureFor(GL_TEXTURE_2D)));
    EXPECT_EQ(first.units.at(2).sampler, static_cast<GLint>(mSampler));

    // Returns these bindings to the defaults the state-change cases assume, switching to unit 0
    // last.
    glBindSampler(2, 0);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Three unrelated changes must give three lines, each in the form "field: old -> new".
TEST_F(GlStateSnapshotGLTest, SeveralChangesAreAllListed) {
    const GlStateSnapshot before = GlStateSnapshot::capture();
    glEnablei(GL_BLEND, 0);
    glUseProgram(mProgram);
    bindOnUnit(9, GL_TEXTURE_3D);
    // The difference is taken before the reverts, which then restore the defaults for later tests.
    const std::string diff = describeDifferences(before, GlStateSnapshot::capture());
    glDisablei(GL_BLEND, 0);
    glUseProgram(0);
    unbindOnUnit(9, GL_TEXTURE_3D);

    EXPECT_EQ(lines(diff).size(), 3u) << diff;
    EXPECT_NE(diff.find("draw buffer 0 blend enabled: false -> true"), std::string::npos) << diff;
    EXPECT_NE(diff.find("program: 0 -> " + std::to_string(mProgram)), std::string::npos) << diff;
    // Only the prefix is checked, because the texture name the driver hands out is not known in
    // advance.
    EXPECT_NE(diff.find("unit 9 GL_TEXTURE_3D: 0 -> "), std::string::npos) << diff;
}

// The unit count is the smaller of the driver's combined limit and kMaxTextureUnits. A driver
// reporting 16 gives 16 units; one reporting more than the cap gives exactly kMaxTextureUnits.
TEST_F(GlStateSnapshotGLTest, InspectsUpToThirtyTwoUnits) {
    GLint combined = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
    const std::size_t expected = static_cast<std::size_t>(std::min(combined, GlStateSnapshot::kMaxTextureUnits));
    EXPECT_EQ(GlStateSnapshot::capture().units.size(), expected);
}

}  // namespace
