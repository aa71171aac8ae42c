#include "support/LiveGlObjects.h"

#include <sstream>

namespace qivtest {

LiveGlObjects countLiveGlObjects(GLuint maxName) {
    LiveGlObjects live;
    for (GLuint name = 1; name <= maxName; ++name) {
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

}  // namespace qivtest
