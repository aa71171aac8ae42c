#include "effects/nimbra/Nimbra.h"

#include "effects/nimbra/ShaderTexts.h"

namespace nimbra {

void declareParameters(ffgl::ParameterSet& p) {
    p.addOption("Palette", {"Solar", "Cyan Plasma", "Violet", "Acid", "Mono"}, 0);
    p.addRange("Reach", 0.9f, 0.f, 1.f);
    p.addRange("Intensity", 1.2f, 0.f, 2.f);
    p.addRange("Flow_Speed", 0.6f, 0.f, 3.f);
    p.addRange("Turbulence", 0.6f, 0.f, 1.f);
    p.addRange("Streaks", 0.5f, 0.f, 1.f);
    p.addRange("Body_Show", 0.15f, 0.f, 1.f);
    p.addRange("Rim", 0.8f, 0.f, 1.f);
}

Nimbra::Nimbra() {
    // The eight parameters come first in the host's list, and must exist before Setup looks for a
    // "Motion_Sens" of the effect's own.
    declareParameters(parameters());

    // The halo's noise is drawn in the pre-pass at reduced size; budget 1920 x 1080 texels.
    EnablePre(0.5f, 2073600.0);
    // Away from the performer fxPre returns no influence; those tiles are cleared, not drawn.
    EnablePreTiles({0.5f, 0.f, 0.f, 0.f});
    // Away from the halo and the performer main() draws transparent black; those tiles too.
    EnableMainTiles();

    constexpr bool kMake3D = true;
    constexpr int kDefaultDebrisMaterial = 5;  // Gas Fire
    constexpr int kDefaultsKind = 0;
    Setup(std::string(embedded::kNimbra), kMake3D, kDefaultDebrisMaterial, kDefaultsKind);
}

Nimbra::~Nimbra() = default;

}  // namespace nimbra
