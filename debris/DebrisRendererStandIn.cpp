// STAND-IN for the debris renderer, so that the simulation and the frame around it can be built
// and tested on their own: render() only copies the effect picture into the host framebuffer at
// the host viewport and draws no pieces. It is replaced by the real renderer (DebrisRenderer.cpp)
// and deleted then.
#include "debris/DebrisRenderer.h"

#include "ShaderTexts.h"
#include "framework/gl/PassDraw.h"

#include <map>
#include <memory>
#include <mutex>

namespace debris {
namespace {

// The stand-in's GL objects per renderer, kept beside the class so that DebrisRenderer.h needs no
// members that only the stand-in uses.
struct StandIn {
    gl::PassProgram copy;
    gl::ScreenQuad quad;
};

std::mutex gMutex;
std::map<const DebrisRenderer*, std::unique_ptr<StandIn>>& standIns() {
    static auto* instances = new std::map<const DebrisRenderer*, std::unique_ptr<StandIn>>();
    return *instances;
}

StandIn* standInOf(const DebrisRenderer* renderer) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = standIns().find(renderer);
    return it == standIns().end() ? nullptr : it->second.get();
}

}  // namespace

bool DebrisRenderer::init() {
    if (standInOf(this) != nullptr) return true;
    auto s = std::make_unique<StandIn>();
    if (!s->copy.compile(embedded::kFrameworkVertex, embedded::kBlit, {"src"})) return false;
    s->copy.setSamplerUnits({{0, 0}});
    if (!s->quad.create()) {
        s->copy.release();
        return false;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    standIns()[this] = std::move(s);
    return true;
}

bool DebrisRenderer::prepare(int, int) { return standInOf(this) != nullptr; }

void DebrisRenderer::render(const DebrisRenderInputs& inputs) {
    StandIn* s = standInOf(this);
    if (s == nullptr) return;
    gl::ScopedFramebuffer framebuffer(inputs.hostFramebuffer);
    gl::ScopedViewport viewport(inputs.viewport[0], inputs.viewport[1], inputs.viewport[2], inputs.viewport[3]);
    gl::ScopedProgram program(s->copy.id());
    gl::ScopedPassTextures<1> texture(std::array<gl::PassTexture, 1>{{{0, inputs.effectPicture}}});
    s->quad.draw();
}

void DebrisRenderer::release() {
    std::unique_ptr<StandIn> s;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = standIns().find(this);
        if (it == standIns().end()) return;
        s = std::move(it->second);
        standIns().erase(it);
    }
    s->copy.release();
    s->quad.release();
}

}  // namespace debris
