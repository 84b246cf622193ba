#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantrelo
{
// The editor's artwork and typefaces, compiled into the module. Nothing here reads from disk.

// [any thread] The data of the resource with this name ("bg_main4x_png", "logo_main_svg",
// "livemode_svg"), or nullptr with sizeInBytes 0 for a null, empty or unknown name.
const char* getNamedResource (const char* resourceNameUTF8, int& sizeInBytes) noexcept;

// [message thread] The image decoded from the data; a null image for no data or data that does not decode.
juce::Image loadEmbeddedImage (const void* data, int sizeInBytes);

// [message thread] The drawable decoded from the data; none for no data or data that does not decode.
std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const void* data, int sizeInBytes);

// [message thread] As loadEmbeddedDrawable, with the artwork colour 0xffd9c186 replaced by the given
// colour everywhere in the drawable.
std::unique_ptr<juce::Drawable> loadRecolouredDrawable (const void* data, int sizeInBytes, juce::Colour colour);

// [message thread] Registers the embedded Inter Regular and Bold once per process (again after a JUCE
// shutdown and re-initialisation) and makes "Inter" the default sans-serif typeface.
void registerEmbeddedFonts();

// [message thread] The embedded typeface that registerEmbeddedFonts made, Regular or Bold; null before it ran
// since JUCE was (re-)initialised, and when the typeface could not be created.
juce::Typeface::Ptr getEmbeddedTypeface (bool bold);
} // namespace vantrelo
