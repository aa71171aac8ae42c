#include "tools/ffgl-host/GlStateSnapshot.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace ffglhost {
namespace {
bool hasSampleShading() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* text = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (text != nullptr && std::string(text) == "GL_ARB_sample_shading") return true;
    }
    return false;
}

GLint getInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::string enumName(GLint value) {
    switch (value) {
        case GL_ZERO:
            return "GL_ZERO";
        case GL_ONE:
            return "GL_ONE";
        case GL_SRC_COLOR:
            return "GL_SRC_COLOR";
        case GL_ONE_MINUS_SRC_COLOR:
            return "GL_ONE_MINUS_SRC_COLOR";
        case GL_SRC_ALPHA:
            return "GL_SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA:
            return "GL_ONE_MINUS_SRC_ALPHA";
        case GL_DST_ALPHA:
            return "GL_DST_ALPHA";
        case GL_ONE_MINUS_DST_ALPHA:
            return "GL_ONE_MINUS_DST_ALPHA";
        case GL_DST_COLOR:
            return "GL_DST_COLOR";
        case GL_ONE_MINUS_DST_COLOR:
            return "GL_ONE_MINUS_DST_COLOR";
        case GL_CONSTANT_COLOR:
            return "GL_CONSTANT_COLOR";
        case GL_CONSTANT_ALPHA:
            return "GL_CONSTANT_ALPHA";
        case GL_FUNC_ADD:
            return "GL_FUNC_ADD";
        case GL_FUNC_SUBTRACT:
            return "GL_FUNC_SUBTRACT";
        case GL_FUNC_REVERSE_SUBTRACT:
            return "GL_FUNC_REVERSE_SUBTRACT";
        case GL_MIN:
            return "GL_MIN";
        case GL_MAX:
            return "GL_MAX";
        case GL_NEVER:
            return "GL_NEVER";
        case GL_LESS:
            return "GL_LESS";
        case GL_EQUAL:
            return "GL_EQUAL";
        case GL_LEQUAL:
            return "GL_LEQUAL";
        case GL_GREATER:
            return "GL_GREATER";
        case GL_NOTEQUAL:
            return "GL_NOTEQUAL";
        case GL_GEQUAL:
            return "GL_GEQUAL";
        case GL_ALWAYS:
            return "GL_ALWAYS";
        case GL_FRONT:
            return "GL_FRONT";
        case GL_BACK:
            return "GL_BACK";
        case GL_FRONT_AND_BACK:
            return "GL_FRONT_AND_BACK";
        case GL_CW:
            return "GL_CW";
        case GL_CCW:
            return "GL_CCW";
        case GL_POINT:
            return "GL_POINT";
        case GL_LINE:
            return "GL_LINE";
        case GL_FILL:
            return "GL_FILL";
        case GL_COPY:
            return "GL_COPY";
        case GL_XOR:
            return "GL_XOR";
        case GL_FIRST_VERTEX_CONVENTION:
            return "GL_FIRST_VERTEX_CONVENTION";
        case GL_LAST_VERTEX_CONVENTION:
            return "GL_LAST_VERTEX_CONVENTION";
        default: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value));
            return buf;
        }
    }
}

std::string boolText(bool b) { return b ? "true" : "false"; }

template <std::size_t N>
std::string intList(const std::array<GLint, N>& values) {
    std::string s;
    for (std::size_t i = 0; i < N; ++i) s += (i ? " " : "") + std::to_string(values[i]);
    return s;
}

}  // namespace

GlStateSnapshot GlStateSnapshot::capture() {
    GlStateSnapshot s;
    s.drawFramebuffer = getInt(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = getInt(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.program = getInt(GL_CURRENT_PROGRAM);
    s.vertexArray = getInt(GL_VERTEX_ARRAY_BINDING);
    s.activeTexture = getInt(GL_ACTIVE_TEXTURE);

    const int unitCount = std::min(kMaxTextureUnits, getInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    s.units.resize(static_cast<std::size_t>(std::max(0, unitCount)));
    for (int i = 0; i < unitCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        TextureUnit& u = s.units[static_cast<std::size_t>(i)];
        u.texture1D = getInt(GL_TEXTURE_BINDING_1D);
        u.texture1DArray = getInt(GL_TEXTURE_BINDING_1D_ARRAY);
        u.texture2D = getInt(GL_TEXTURE_BINDING_2D);
        u.texture2DArray = getInt(GL_TEXTURE_BINDING_2D_ARRAY);
        u.texture2DMultisample = getInt(GL_TEXTURE_BINDING_2D_MULTISAMPLE);
        u.texture2DMultisampleArray = getInt(GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY);
        u.texture3D = getInt(GL_TEXTURE_BINDING_3D);
        u.textureCube = getInt(GL_TEXTURE_BINDING_CUBE_MAP);
        u.textureCubeArray = getInt(GL_TEXTURE_BINDING_CUBE_MAP_ARRAY);
        u.textureRectangle = getInt(GL_TEXTURE_BINDING_RECTANGLE);
        u.textureBuffer = getInt(GL_TEXTURE_BINDING_BUFFER);
        u.sampler = getInt(GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));

    s.arrayBuffer = getInt(GL_ARRAY_BUFFER_BINDING);
    s.elementArrayBuffer = getInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    s.uniformBuffer = getInt(GL_UNIFORM_BUFFER_BINDING);
    s.pixelPackBuffer = getInt(GL_PIXEL_PACK_BUFFER_BINDING);
    s.pixelUnpackBuffer = getInt(GL_PIXEL_UNPACK_BUFFER_BINDING);
    s.drawIndirectBuffer = getInt(GL_DRAW_INDIRECT_BUFFER_BINDING);
    s.transformFeedbackBuffer = getInt(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING);
    s.renderbuffer = getInt(GL_RENDERBUFFER_BINDING);
    s.packAlignment = getInt(GL_PACK_ALIGNMENT);
    s.unpackAlignment = getInt(GL_UNPACK_ALIGNMENT);
    s.unpackRowLength = getInt(GL_UNPACK_ROW_LENGTH);

    for (GLuint i = 0; i < static_cast<GLuint>(kDrawBuffers); ++i) {
        DrawBuffer& d = s.drawBuffers[i];
        auto indexed = [i](GLenum name) {
            GLint value = 0;
            glGetIntegeri_v(name, i, &value);
            return value;
        };
        d.blend = glIsEnabledi(GL_BLEND, i) == GL_TRUE;
        d.blendEquationRgb = indexed(GL_BLEND_EQUATION_RGB);
        d.blendEquationAlpha = indexed(GL_BLEND_EQUATION_ALPHA);
        d.blendSrcRgb = indexed(GL_BLEND_SRC_RGB);
        d.blendDstRgb = indexed(GL_BLEND_DST_RGB);
        d.blendSrcAlpha = indexed(GL_BLEND_SRC_ALPHA);
        d.blendDstAlpha = indexed(GL_BLEND_DST_ALPHA);
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleani_v(GL_COLOR_WRITEMASK, i, mask);
        for (int c = 0; c < 4; ++c) d.colorMask[static_cast<std::size_t>(c)] = mask[c] == GL_TRUE;
    }

    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.depthFunc = getInt(GL_DEPTH_FUNC);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.depthMask = depthMask == GL_TRUE;
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;

    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox.data());

    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    s.cullFaceMode = getInt(GL_CULL_FACE_MODE);
    s.frontFace = getInt(GL_FRONT_FACE);

    // Core profile keeps one mode for both faces, but some drivers answer with two values.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    s.polygonMode = polygonMode[0];
    s.framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    s.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE;
    s.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP) == GL_TRUE;
    s.logicOpMode = getInt(GL_LOGIC_OP_MODE);
    s.provokingVertex = getInt(GL_PROVOKING_VERTEX);

    for (std::size_t i = 0; i < s.drawBufferList.size(); ++i)
        s.drawBufferList[i] = getInt(GL_DRAW_BUFFER0 + static_cast<GLenum>(i));
    s.multisample = glIsEnabled(GL_MULTISAMPLE) == GL_TRUE;
    s.sampleAlphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE) == GL_TRUE;
    s.sampleAlphaToOne = glIsEnabled(GL_SAMPLE_ALPHA_TO_ONE) == GL_TRUE;
    s.sampleCoverage = glIsEnabled(GL_SAMPLE_COVERAGE) == GL_TRUE;
    s.sampleMask = glIsEnabled(GL_SAMPLE_MASK) == GL_TRUE;
    // A driver run with a version override may lack per-sample shading; then it has no such state.
    const bool sampleShading = hasSampleShading();
    s.sampleShading = sampleShading && glIsEnabled(GL_SAMPLE_SHADING) == GL_TRUE;
    s.polygonSmooth = glIsEnabled(GL_POLYGON_SMOOTH) == GL_TRUE;
    glGetFloatv(GL_SAMPLE_COVERAGE_VALUE, &s.sampleCoverageValue);
    GLboolean invert = GL_FALSE;
    glGetBooleanv(GL_SAMPLE_COVERAGE_INVERT, &invert);
    s.sampleCoverageInvert = invert == GL_TRUE;
    glGetIntegeri_v(GL_SAMPLE_MASK_VALUE, 0, &s.sampleMaskValue);
    if (sampleShading) glGetFloatv(GL_MIN_SAMPLE_SHADING_VALUE, &s.minSampleShading);
    for (std::size_t i = 0; i < s.clipDistance.size(); ++i)
        s.clipDistance[i] = glIsEnabled(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i)) == GL_TRUE;
    s.depthClamp = glIsEnabled(GL_DEPTH_CLAMP) == GL_TRUE;
    s.primitiveRestart = glIsEnabled(GL_PRIMITIVE_RESTART) == GL_TRUE;
    return s;
}

namespace {
// The draw-buffer list is state of the bound draw framebuffer: compared only between snapshots
// of the same one.
const std::string kDrawBufferListField = "draw framebuffer's GL_DRAW_BUFFER";

std::string drawBufferName(GLint value) {
    const GLint attachment = value - static_cast<GLint>(GL_COLOR_ATTACHMENT0);
    if (attachment >= 0 && attachment < 32) return "GL_COLOR_ATTACHMENT" + std::to_string(attachment);
    switch (value) {
        case GL_NONE:
            return "GL_NONE";
        case GL_FRONT_LEFT:
            return "GL_FRONT_LEFT";
        case GL_FRONT_RIGHT:
            return "GL_FRONT_RIGHT";
        case GL_BACK_LEFT:
            return "GL_BACK_LEFT";
        case GL_BACK_RIGHT:
            return "GL_BACK_RIGHT";
        case GL_BACK:
            return "GL_BACK";
        case GL_FRONT:
            return "GL_FRONT";
        default:
            return std::to_string(value);
    }
}
}  // namespace

std::vector<std::pair<std::string, std::string>> GlStateSnapshot::fields() const {
    std::vector<std::pair<std::string, std::string>> f;
    auto add = [&f](std::string name, std::string value) { f.emplace_back(std::move(name), std::move(value)); };
    auto addInt = [&add](std::string name, GLint value) { add(std::move(name), std::to_string(value)); };

    addInt("draw framebuffer", drawFramebuffer);
    addInt("read framebuffer", readFramebuffer);
    add("viewport", intList(viewport));
    addInt("program", program);
    addInt("vertex array", vertexArray);
    add("active texture", "GL_TEXTURE" + std::to_string(activeTexture - static_cast<GLint>(GL_TEXTURE0)));
    addInt("texture units inspected", static_cast<GLint>(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const TextureUnit& u = units[i];
        const std::string unit = "unit " + std::to_string(i) + " ";
        addInt(unit + "GL_TEXTURE_1D", u.texture1D);
        addInt(unit + "GL_TEXTURE_1D_ARRAY", u.texture1DArray);
        addInt(unit + "GL_TEXTURE_2D", u.texture2D);
        addInt(unit + "GL_TEXTURE_2D_ARRAY", u.texture2DArray);
        addInt(unit + "GL_TEXTURE_2D_MULTISAMPLE", u.texture2DMultisample);
        addInt(unit + "GL_TEXTURE_2D_MULTISAMPLE_ARRAY", u.texture2DMultisampleArray);
        addInt(unit + "GL_TEXTURE_3D", u.texture3D);
        addInt(unit + "GL_TEXTURE_CUBE_MAP", u.textureCube);
        addInt(unit + "GL_TEXTURE_CUBE_MAP_ARRAY", u.textureCubeArray);
        addInt(unit + "GL_TEXTURE_RECTANGLE", u.textureRectangle);
        addInt(unit + "GL_TEXTURE_BUFFER", u.textureBuffer);
        addInt(unit + "sampler", u.sampler);
    }
    addInt("GL_ARRAY_BUFFER", arrayBuffer);
    addInt("GL_ELEMENT_ARRAY_BUFFER", elementArrayBuffer);
    addInt("GL_UNIFORM_BUFFER", uniformBuffer);
    addInt("GL_PIXEL_PACK_BUFFER", pixelPackBuffer);
    addInt("GL_PIXEL_UNPACK_BUFFER", pixelUnpackBuffer);
    addInt("GL_DRAW_INDIRECT_BUFFER", drawIndirectBuffer);
    addInt("GL_TRANSFORM_FEEDBACK_BUFFER", transformFeedbackBuffer);
    addInt("renderbuffer", renderbuffer);
    addInt("GL_PACK_ALIGNMENT", packAlignment);
    addInt("GL_UNPACK_ALIGNMENT", unpackAlignment);
    addInt("GL_UNPACK_ROW_LENGTH", unpackRowLength);
    for (std::size_t i = 0; i < drawBuffers.size(); ++i) {
        const DrawBuffer& d = drawBuffers[i];
        const std::string buffer = "draw buffer " + std::to_string(i) + " ";
        add(buffer + "blend enabled", boolText(d.blend));
        add(buffer + "blend equation rgb", enumName(d.blendEquationRgb));
        add(buffer + "blend equation alpha", enumName(d.blendEquationAlpha));
        add(buffer + "blend src rgb", enumName(d.blendSrcRgb));
        add(buffer + "blend dst rgb", enumName(d.blendDstRgb));
        add(buffer + "blend src alpha", enumName(d.blendSrcAlpha));
        add(buffer + "blend dst alpha", enumName(d.blendDstAlpha));
        add(buffer + "colour mask", boolText(d.colorMask[0]) + " " + boolText(d.colorMask[1]) + " " +
                                        boolText(d.colorMask[2]) + " " + boolText(d.colorMask[3]));
    }
    add("depth test enabled", boolText(depthTest));
    add("depth func", enumName(depthFunc));
    add("depth mask", boolText(depthMask));
    add("stencil test enabled", boolText(stencilTest));
    add("scissor test enabled", boolText(scissorTest));
    add("scissor box", intList(scissorBox));
    add("cull face enabled", boolText(cullFace));
    add("cull face mode", enumName(cullFaceMode));
    add("front face", enumName(frontFace));
    add("polygon mode", enumName(polygonMode));
    add("framebuffer sRGB enabled", boolText(framebufferSrgb));
    add("rasterizer discard enabled", boolText(rasterizerDiscard));
    add("logic op enabled", boolText(logicOp));
    add("logic op", enumName(logicOpMode));
    add("provoking vertex", enumName(provokingVertex));
    for (std::size_t i = 0; i < drawBufferList.size(); ++i)
        add(kDrawBufferListField + std::to_string(i), drawBufferName(drawBufferList[i]));
    add("multisample enabled", boolText(multisample));
    add("sample alpha to coverage enabled", boolText(sampleAlphaToCoverage));
    add("sample alpha to one enabled", boolText(sampleAlphaToOne));
    add("sample coverage enabled", boolText(sampleCoverage));
    add("sample coverage", std::to_string(sampleCoverageValue) + (sampleCoverageInvert ? " inverted" : ""));
    add("sample mask enabled", boolText(sampleMask));
    addInt("sample mask", sampleMaskValue);
    add("sample shading enabled", boolText(sampleShading));
    add("min sample shading", std::to_string(minSampleShading));
    add("polygon smooth enabled", boolText(polygonSmooth));
    for (std::size_t i = 0; i < clipDistance.size(); ++i)
        add("GL_CLIP_DISTANCE" + std::to_string(i) + " enabled", boolText(clipDistance[i]));
    add("depth clamp enabled", boolText(depthClamp));
    add("primitive restart enabled", boolText(primitiveRestart));
    return f;
}

std::string describeDifferences(const GlStateSnapshot& before, const GlStateSnapshot& after) {
    const auto a = before.fields();
    const auto b = after.fields();
    // Fields are matched by name: the two lists only differ in shape when the snapshots come from
    // contexts with different texture unit counts.
    std::map<std::string, const std::string*> afterByName;
    for (const auto& field : b) afterByName[field.first] = &field.second;
    const bool sameDrawFramebuffer = before.drawFramebuffer == after.drawFramebuffer;
    std::string text;
    for (const auto& field : a) {
        auto match = afterByName.find(field.first);
        if (!sameDrawFramebuffer && field.first.rfind(kDrawBufferListField, 0) == 0) {
            if (match != afterByName.end()) afterByName.erase(match);
            continue;
        }
        const std::string afterValue = match == afterByName.end() ? "(absent)" : *match->second;
        if (afterValue != field.second) text += field.first + ": " + field.second + " -> " + afterValue + "\n";
        if (match != afterByName.end()) afterByName.erase(match);
    }
    for (const auto& field : b) {
        if (afterByName.count(field.first) != 0) text += field.first + ": (absent) -> " + field.second + "\n";
    }
    return text;
}

}  // namespace ffglhost
