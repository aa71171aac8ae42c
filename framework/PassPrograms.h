// The compiled program of every pass record that has one, with its uniform locations and its
// samplers pointed at their units.
#pragma once

#include "framework/PassRecord.h"
#include "gl/PassProgram.h"

#include <array>

namespace fx {

class PassPrograms {
public:
    // Compiles, in frame order, every program the records compile at instantiation for these
    // switches. False at the first that does not compile.
    bool compileForInstantiation(const FrameworkSwitches& switches);
    // The pass's program, compiled now when it was not yet; false when it does not compile (then
    // not tried again until release()).
    bool ensure(Pass pass);
    const gl::PassProgram& operator[](Pass pass) const { return mPrograms[index(pass)]; }
    void release();

private:
    static std::size_t index(Pass pass) { return static_cast<std::size_t>(pass); }
    bool compile(const PassRecord& record);

    std::array<gl::PassProgram, kPassCount> mPrograms;
    std::array<bool, kPassCount> mFailed{};
};

}  // namespace fx
