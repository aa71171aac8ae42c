/*
 * Counts the GL objects alive in the current context by asking each glIs* query about every name
 * from 1 up to a bound, then turns two such counts into text. The helper kinds pairs each count
 * with its label in one fixed order, so describeGrowth and describeChange can walk a before and an
 * after count side by side. The counts are only meaningful for the context current when
 * countLiveGlObjects ran.
 */
#include "tools/ffgl-host/validate/LiveGlObjects.h"

#include <sstream>
#include <utility>
#include <vector>

namespace ffglhost {
namespace {

// Both describe functions rely on this order being the same for every call: index i in one vector
// is the same kind as index i in the other.
std::vector<std::pair<const char*, int>> kinds(const LiveGlObjects& o) {
    return {{"textures", o.textures}, {"framebuffers", o.framebuffers},  {"renderbuffers", o.renderbuffers},
            {"buffers", o.buffers},   {"vertex arrays", o.vertexArrays}, {"programs", o.programs},
            {"shaders", o.shaders},   {"samplers", o.samplers},          {"queries", o.queries}};
}

}  // namespace

LiveGlObjects countLiveGlObjects(GLuint maxName) {
    LiveGlObjects live;
    // Name 0 never names an object, so probing starts at 1; objects whose names lie above maxName
    // are not counted at all.
    for (GLuint name = 1; name <= maxName; ++name) {
        // Each comparison adds 1 or 0, so one name can count under several kinds, and a name made
        // by glGen* but never bound is not yet an object to these queries.
        live.textures += glIsTexture(name) == GL_TRUE;
        live.framebuffers += glIsFramebuffer(name) == GL_TRUE;
        live.renderbuffers += glIsRenderbuffer(name) == GL_TRUE;
        live.buffers += glIsBuffer(name) == GL_TRUE;
        live.vertexArrays += glIsVertexArray(name) == GL_TRUE;
        live.programs += glIsProgram(name) == GL_TRUE;
        live.shaders += glIsShader(name) == GL_TRUE;
        live.samplers += glIsSampler(name) == GL_TRUE;
        live.queries += glIsQuery(name) == GL_TRUE;
    }
    return live;
}

std::string describe(const LiveGlObjects& o) {
    std::ostringstream text;
    text << "textures " << o.textures << ", framebuffers " << o.framebuffers << ", renderbuffers " << o.renderbuffers
         << ", buffers " << o.buffers << ", vertex arrays " << o.vertexArrays << ", programs " << o.programs
         << ", shaders " << o.shaders << ", samplers " << o.samplers << ", queries " << o.queries;
    return text.str();
}

// Only kinds that rose are listed; falls are ignored. With before textures 4, buffers 2 and after
// textures 7, buffers 1, the text is "textures +3".
std::string describeGrowth(const LiveGlObjects& before, const LiveGlObjects& after) {
    const auto a = kinds(before), b = kinds(after);
    std::string text;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (b[i].second > a[i].second)
            text +=
                (text.empty() ? "" : ", ") + std::string(a[i].first) + " +" + std::to_string(b[i].second - a[i].second);
    }
    return text;
}

// Unlike describeGrowth this lists falls too: the same counts give "textures 4 -> 7, buffers 2 ->
// 1".
std::string describeChange(const LiveGlObjects& before, const LiveGlObjects& after) {
    const auto a = kinds(before), b = kinds(after);
    std::string text;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (b[i].second != a[i].second)
            text += (text.empty() ? "" : ", ") + std::string(a[i].first) + " " + std::to_string(a[i].second) + " -> " +
                    std::to_string(b[i].second);
    }
    return text;
}

}  // namespace ffglhost
