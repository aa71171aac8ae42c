// The Nimbra effect: a flowing halo of palette-coloured light around the performer's silhouette,
// with the performer drawn as a dark body with a rim light. Everything it needs besides its eight
// parameters and its GLSL body is the framework's.
#pragma once

#include "framework/FXBase.h"

namespace nimbra {

// Declares Nimbra's eight parameters, in the host's order, with their defaults.
void declareParameters(ffgl::ParameterSet& parameters);

class Nimbra : public fx::FXBase {
public:
    Nimbra();
    ~Nimbra() override;
};

}  // namespace nimbra
