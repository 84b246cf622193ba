#include "editor/EmbeddedAssets.h"

// Placeholder until the artwork and fonts are embedded: every lookup finds nothing.
namespace vantrelo
{
const char* getNamedResource (const char*, int& sizeInBytes) noexcept
{
    sizeInBytes = 0;
    return nullptr;
}

juce::Image loadEmbeddedImage (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) sizeInBytes);
}

std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};
    return juce::Drawable::createFromImageData (data, (size_t) sizeInBytes);
}

std::unique_ptr<juce::Drawable> loadRecolouredDrawable (const void* data, int sizeInBytes, juce::Colour colour)
{
    auto drawable = loadEmbeddedDrawable (data, sizeInBytes);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colour (0xffd9c186), colour);
    return drawable;
}

void registerEmbeddedFonts() {}
} // namespace vantrelo
