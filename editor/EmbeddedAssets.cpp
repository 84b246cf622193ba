#include "editor/EmbeddedAssets.h"

#include <cstdint>

// The resource table that JUCE's binary data step generates (resources/CMakeLists.txt). Declared here rather
// than taken from its generated header, so that compiling this file does not wait for the artwork.
namespace VantreloResources
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
}

namespace vantrelo
{
namespace
{
// h := h × 31 + b over the name's bytes, in unsigned 32-bit arithmetic, each byte taken as a signed 8-bit
// value (bytes 0x80 and above count as negative), whatever the signedness of char.
constexpr std::uint32_t hashResourceName (const char* name) noexcept
{
    std::uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = hash * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*name)));
    return hash;
}

static_assert (hashResourceName ("livemode_svg") == 0x44ada2b4u);
static_assert (hashResourceName ("bg_main4x_png") == 0x8e805961u);
static_assert (hashResourceName ("logo_main_svg") == 0xce130af2u);
static_assert (hashResourceName ("InterBold_ttf") == 0xa6a0be08u);
static_assert (hashResourceName ("InterRegular_ttf") == 0xfef40867u);
static_assert (hashResourceName ("\xc3") == static_cast<std::uint32_t> (-61));

// The embedded typefaces, created together on first use. JUCE's list of typefaces registered from memory
// is deleted when its GUI shuts down (as the VST3 client does when its last instance closes), and with it
// their registration; so this holder is deleted at shutdown too, and the first registerEmbeddedFonts after
// JUCE is initialised again creates and registers them anew.
class EmbeddedTypefaces final : private juce::DeletedAtShutdown
{
public:
    EmbeddedTypefaces() = default;
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON_INLINE (EmbeddedTypefaces, false)

    const juce::Typeface::Ptr regular = create ("InterRegular_ttf");
    const juce::Typeface::Ptr bold = create ("InterBold_ttf");

private:
    static juce::Typeface::Ptr create (const char* resourceName)
    {
        int size = 0;
        const auto* data = getNamedResource (resourceName, size);
        if (data == nullptr || size <= 0)
            return {};
        return juce::Typeface::createSystemTypefaceFor (
            juce::Span<const std::byte> (reinterpret_cast<const std::byte*> (data), static_cast<size_t> (size)));
    }

    JUCE_DECLARE_NON_COPYABLE (EmbeddedTypefaces)
};
} // namespace

const char* getNamedResource (const char* resourceNameUTF8, int& sizeInBytes) noexcept
{
    sizeInBytes = 0;
    if (resourceNameUTF8 == nullptr)
        return nullptr;

    // Selected by the hash alone; the generated table is then asked by the entry's own (ASCII) name.
    const char* entry = nullptr;
    switch (hashResourceName (resourceNameUTF8))
    {
        case hashResourceName ("livemode_svg"): entry = "livemode_svg"; break;
        case hashResourceName ("bg_main4x_png"): entry = "bg_main4x_png"; break;
        case hashResourceName ("logo_main_svg"): entry = "logo_main_svg"; break;
        case hashResourceName ("InterBold_ttf"): entry = "InterBold_ttf"; break;
        case hashResourceName ("InterRegular_ttf"): entry = "InterRegular_ttf"; break;
        default: return nullptr;
    }

    int size = 0;
    const auto* data = VantreloResources::getNamedResource (entry, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    sizeInBytes = size;
    return data;
}

juce::Image loadEmbeddedImage (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (sizeInBytes));
}

std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (sizeInBytes));
}

std::unique_ptr<juce::Drawable> loadRecolouredDrawable (const void* data, int sizeInBytes, juce::Colour colour)
{
    auto drawable = loadEmbeddedDrawable (data, sizeInBytes);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colour (0xffd9c186), colour);
    return drawable;
}

void registerEmbeddedFonts()
{
    const auto* typefaces = EmbeddedTypefaces::getInstance();
    if (typefaces->regular == nullptr || typefaces->bold == nullptr)
        return;

    // Both typefaces carry the family name "Inter"; a name equal to the current one changes nothing.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Inter");
}

juce::Typeface::Ptr getEmbeddedTypeface (bool bold)
{
    const auto* typefaces = EmbeddedTypefaces::getInstanceWithoutCreating();
    if (typefaces == nullptr)
        return {};
    return bold ? typefaces->bold : typefaces->regular;
}
} // namespace vantrelo
