#include "framework/PassPrograms.h"

#include "gl/shaders/ShaderTexts.h"

namespace fx {

bool PassPrograms::compile(const PassRecord& record) {
    gl::PassProgram& program = mPrograms[index(record.pass)];
    if (!program.compile(embedded::kScreenQuadVertex, *record.fragment, record.uniforms)) {
        mFailed[index(record.pass)] = true;
        return false;
    }
    std::vector<std::pair<std::size_t, GLuint>> samplers;
    for (const PassRead& read : record.reads) {
        if (read.sampler == nullptr) continue;
        for (std::size_t i = 0; i < record.uniforms.size(); ++i)
            if (std::string_view(record.uniforms[i]) == read.sampler) samplers.emplace_back(i, read.unit);
    }
    program.setSamplerUnits(samplers);
    return true;
}

bool PassPrograms::compileForInstantiation(const FrameworkSwitches& switches) {
    for (const PassRecord& record : passRecords()) {
        if (!record.hasProgram() || record.compiledAtInstantiation == nullptr) continue;
        if (!record.compiledAtInstantiation(switches)) continue;
        if (!compile(record)) return false;
    }
    return true;
}

bool PassPrograms::ensure(Pass pass) {
    if (mPrograms[index(pass)]) return true;
    if (mFailed[index(pass)] || !describe(pass).hasProgram()) return false;
    return compile(describe(pass));
}

void PassPrograms::release() {
    for (gl::PassProgram& program : mPrograms) program.release();
    mFailed.fill(false);
}

}  // namespace fx
