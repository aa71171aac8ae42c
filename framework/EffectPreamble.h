// The text every effect program's fragment stage starts with: the version, the output, the
// per-frame uniforms (resolution, time, deltaTime, frame, bpm, phase), the input texture and one
// float uniform per parameter, in front of the effect's own text. Effect programs are compiled
// with it here, with the effect vertex stage (or a vertex stage of the caller's that sets i_uv the
// same way).
#pragma once

#include "ffgl/ParameterSet.h"
#include "gl/ProgramCache.h"

#include <string>

namespace fx {

// The text that reaches the compiler for a fragment text of an effect with these parameters.
std::string completeFragmentSource(const std::string& fragmentText, const ffgl::ParameterSet& parameters);
// Number of lines completeFragmentSource puts in front of the text.
int fragmentPrefixLines(const ffgl::ParameterSet& parameters);

// The effect vertex stage: a screen quad that hands the fragment stage i_uv.
std::string effectVertexText();

// Compiles an effect program: `vertexText` and the complete fragment source of `fragmentText`.
bool compileEffectProgram(const std::string& vertexText, const std::string& fragmentText,
                          const ffgl::ParameterSet& parameters, gl::SharedProgram& program,
                          const gl::ErrorLocator& locator = {});

}  // namespace fx
