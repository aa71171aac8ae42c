// The shared fields as every effect pass binds them: each sampler the library declares gets its
// unit once after linking, and each field's texture goes to that unit, so a sampler reads its own
// field and no other.
#include "framework/SharedFields.h"
#include "gl/PassDraw.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "gl/shaders/ShaderTexts.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/HostTextures.h"

#include <array>
#include <string>

namespace {

using fx::Resource;

struct Sampler {
    const char* name;  // as the library and the FFGL preamble declare it
    Resource resource;
};

const Sampler kSamplers[] = {
    {"inputTexture", Resource::FrameInput}, {"maskField", Resource::MaskField},
    {"motionField", Resource::MotionField}, {"preTex", Resource::PreTarget},
    {"physField", Resource::PhysField},     {"revealField", Resource::RevealField},
    {"stateTex", Resource::StateTarget},    {"echoTex0", Resource::EchoSlot0},
    {"echoTex1", Resource::EchoSlot1},      {"echoTex2", Resource::EchoSlot2},
    {"echoTex3", Resource::EchoSlot3},      {"inertiaField", Resource::InertiaField},
    {"revealWide", Resource::RevealWide},   {"fieldMaxPyramid", Resource::FieldMaxPyramid},
};
constexpr std::size_t kSamplerCount = sizeof(kSamplers) / sizeof(kSamplers[0]);

// A pass that declares every shared sampler and prints the one numbered `which`.
std::string everySamplerSource() {
    std::string text = "#version 410 core\nuniform int which;\nin vec2 uv;\nout vec4 fragColor;\n";
    for (const Sampler& s : kSamplers) text += std::string("uniform sampler2D ") + s.name + ";\n";
    text += "void main() {\n    fragColor = vec4(-1.0);\n";
    for (std::size_t i = 0; i < kSamplerCount; ++i)
        text +=
            "    if (which == " + std::to_string(i) + ") fragColor = texture(" + kSamplers[i].name + ", vec2(0.5));\n";
    return text + "}\n";
}

using SharedFieldsGLTest = qivtest::GlTest;

// The list above is written out by hand so that a resource record with a wrong sampler name shows;
// a shared resource the list lacks would go untested, so every one must be in it.
TEST(SharedFields, EverySharedResourceIsInThisTestsList) {
    for (const fx::ResourceRecord& resource : fx::resourceRecords()) {
        if (resource.shared.sampler == nullptr) continue;
        bool listed = false;
        for (const Sampler& s : kSamplers)
            listed = listed || (s.resource == resource.resource && std::string(s.name) == resource.shared.sampler);
        EXPECT_TRUE(listed) << resource.name << " (" << resource.shared.sampler << ")";
    }
}

TEST_F(SharedFieldsGLTest, EachSharedSamplerReadsItsOwnField) {
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.create());
    gl::PassProgram program;
    ASSERT_TRUE(program.compile(embedded::kScreenQuadVertex, everySamplerSource(), {"which"}));
    const fx::ResourceSet used = fx::assignSharedFieldUnits(program.id());
    fx::ResourceSet every = 0;
    for (const Sampler& s : kSamplers) every |= fx::bitOf(s.resource);
    EXPECT_EQ(used, every) << "every shared sampler is found, and nothing else";

    // The field of sampler i is a 1 x 1 texture of the value (i + 1) / 16.
    std::array<gl::RenderTarget, kSamplerCount> fields;
    fx::SharedFieldTextures textures;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        ASSERT_TRUE(fields[i].create(1, 1, GL_RGBA32F));
        const float value = static_cast<float>(i + 1) / 16.f;
        fields[i].clear(value, value, value, value);
        textures[kSamplers[i].resource] = fields[i].texture();
    }
    gl::RenderTarget output;
    ASSERT_TRUE(output.create(1, 1, GL_RGBA32F));
    for (const Sampler& s : kSamplers) {
        const int which = static_cast<int>(&s - kSamplers);
        gl::drawPass(quad, output, program, textures.passTextures(used), [&] { glUniform1i(program[0], which); });
        const ffglhost::FloatImage read = ffglhost::readFramebufferRgba32f(output.framebuffer(), 0, 0, 1, 1);
        EXPECT_EQ(read.rgba[0], static_cast<float>(which + 1) / 16.f) << s.name;
    }

    output.destroy();
    for (gl::RenderTarget& field : fields) field.destroy();
    program.release();
    quad.release();
}

}  // namespace
