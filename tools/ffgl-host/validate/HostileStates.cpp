/*
 * Builds the odd GL states a careless host might leave behind before calling a plugin, and the
 * means to undo them. HostileObjects makes a small texture, sampler, vertex array, buffer, program
 * and framebuffer in the current context for those states to bind. hostileStates returns one named
 * function per odd state, plus a final entry that applies all of them in turn. resetHostileState
 * puts every setting those functions touch back to its GL default. The objects must outlive the
 * returned functions, which hold a pointer to them, and callers reset between states so one does
 * not carry into the next.
 */
#include "tools/ffgl-host/validate/HostileStates.h"

namespace ffglhost {
namespace {

// Samplers are bound, and later unbound, on units 0 to 15.
constexpr GLuint kSamplerUnits = 16;

GLuint linkTrivialProgram() {
    // Every vertex lands at the origin and every fragment is red; the program is only bound here,
    // never drawn with.
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment = "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting after attaching only marks the shader for deletion; it lives on while attached
        // to the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

void bindTextures(const HostileObjects& o) {
    // Only some units get the texture, but samplers go on all sixteen, and unit 5, which holds no
    // texture, is left active.
    for (GLenum unit : {0u, 1u, 3u, 15u}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, o.texture);
    }
    for (GLuint unit = 0; unit < kSamplerUnits; ++unit) glBindSampler(unit, o.sampler);
    glActiveTexture(GL_TEXTURE5);
}

void bindProgramAndBuffers(const HostileObjects& o) {
    glUseProgram(o.program);
    glBindVertexArray(o.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, o.buffer);
}

void changePixelStore(const HostileObjects& o) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffer);
}

void blendAdditively() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
}

void scissorACorner() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 3, 3);
}

void cullEverything() {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glFrontFace(GL_CW);
}

void failDepthAndStencil() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 0, 0xFF);
}

void maskColours() { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }

void outlinePolygons() { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }

void discardRasterisation() { glEnable(GL_RASTERIZER_DISCARD); }

void oddWritingRules() {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
}

void readFromElsewhere(const HostileObjects& o) { glBindFramebuffer(GL_READ_FRAMEBUFFER, o.framebuffer); }

}  // namespace

HostileObjects::HostileObjects() {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLubyte green[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    // Bindings used to fill objects are put back to 0, so creating them leaves no odd state of its
    // own.
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // 64 bytes of undefined contents; the buffer exists only to be bound.
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    program = linkTrivialProgram();
    glGenFramebuffers(1, &framebuffer);
}

HostileObjects::~HostileObjects() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteProgram(program);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(1, &texture);
}

std::vector<HostileState> hostileStates(const HostileObjects& objects) {
    // The lambdas capture this pointer, not a copy, so `objects` must live as long as the returned
    // states.
    const HostileObjects* o = &objects;
    std::vector<HostileState> states = {
        {"textures and samplers on units 0-15, unit 5 active", [o] { bindTextures(*o); }},
        {"a program, vertex array and buffers bound", [o] { bindProgramAndBuffers(*o); }},
        {"pixel store and an unpack buffer", [o] { changePixelStore(*o); }},
        {"additive blending", blendAdditively},
        {"scissor test", scissorACorner},
        {"both faces culled, clockwise front", cullEverything},
        {"depth and stencil tests that never pass", failDepthAndStencil},
        {"colour mask red and blue only", maskColours},
        {"outlined polygons", outlinePolygons},
        {"rasteriser discard", discardRasterisation},
        {"XOR logic op, sRGB writes, first-vertex convention", oddWritingRules},
        {"another read framebuffer", [o] { readFromElsewhere(*o); }},
    };
    std::vector<std::function<void()>> all;
    // The combined entry holds its own copies of the twelve apply functions and runs them in list
    // order; it is always last, which is where callers look for it with states.back().
    for (const HostileState& state : states) all.push_back(state.apply);
    states.push_back({"all of these at once", [all] {
                          for (const auto& apply : all) apply();
                      }});
    return states;
}

void resetHostileState() {
    for (GLuint unit = 0; unit < kSamplerUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    // The loop leaves unit 15 active, hence the switch back to unit 0.
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // These are the GL default values: unpack and pack alignment 4, row length 0, blend ONE/ZERO,
    // depth LESS, back-face culling with a counter-clockwise front, last-vertex convention.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_RASTERIZER_DISCARD);
    glDisable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_COPY);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
}

}  // namespace ffglhost
