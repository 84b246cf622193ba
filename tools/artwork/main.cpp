// Draws the editor's artwork into a folder: bg_main4x.png, logo_main.svg and livemode.svg. The build runs
// it and compiles its output into the plug-in; two runs write the same bytes.
#include "Artwork.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2 || ! juce::File::isAbsolutePath (argv[1]))
    {
        std::cerr << "usage: vantrelo-artwork ABSOLUTE_OUTPUT_FOLDER\n";
        return 2;
    }

    const juce::File folder (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (vantrelo::artwork::paintBackground(), png))
    {
        std::cerr << "cannot encode the background\n";
        return 1;
    }

    const auto writeText = [&folder] (const char* name, const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        return folder.getChildFile (name).replaceWithData (utf8.data(), utf8.size());
    };

    const auto ok = folder.getChildFile ("bg_main4x.png").replaceWithData (png.getData(), png.getDataSize())
                    && writeText ("logo_main.svg", vantrelo::artwork::makeLogoSvg())
                    && writeText ("livemode.svg", vantrelo::artwork::makeLiveModeSvg());
    if (! ok)
    {
        std::cerr << "cannot write into " << folder.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
