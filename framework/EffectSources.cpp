#include "framework/EffectSources.h"

#include "framework/ShaderErrorLocator.h"

namespace fx {

EffectSources buildEffectSources(const std::string& body, const AssemblyOptions& options, int prefixLines) {
    AssembledSources sources = assembleSources(body, options);
    auto locatorFor = [prefixLines](std::vector<SourceFragment> fragments) {
        return gl::ErrorLocator([prefixLines, fragments = std::move(fragments)](std::string_view log) {
            return annotateShaderLog(fragments, prefixLines, log);
        });
    };
    auto text = [&locatorFor](AssembledSource& source) {
        return EffectSourceText{std::move(source.text), locatorFor(std::move(source.fragments))};
    };
    EffectSources result;
    result.main = text(sources.main);
    result.pre = text(sources.pre);
    result.state = text(sources.state);
    result.preTiles = text(sources.preTiles);
    result.mainTiles = text(sources.mainTiles);
    for (MainVariantSource& variant : sources.mainVariants) {
        EffectSourceText variantText = text(variant.source);
        result.mainVariants.push_back({variant.steps, std::move(variantText.text), std::move(variantText.locator)});
    }
    return result;
}

}  // namespace fx
