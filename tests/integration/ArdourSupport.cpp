#include "ArdourSupport.h"
#include "PluginHost.h"

namespace vantrelo::test
{
namespace
{
const juce::File ardourLua { VANTRELO_ARDOUR_LUA };
const juce::File ardourScanner { VANTRELO_ARDOUR_VST3_SCANNER };
const juce::File exportScript { VANTRELO_ARDOUR_EXPORT_SCRIPT };

// How long Ardour may take for a whole script: a run takes seconds; a step that never returns takes all of it.
constexpr int ardourSecondsBound = 300;
constexpr int timedOut = 124;   // the exit status of `timeout` when the bound ran out

// How often an export is tried when Ardour aborts on its own before the export's end.
constexpr int maxAttempts = 3;

// The VST3 processor's class id, as a .vstpreset names it.
constexpr const char* processorClassId = "ABCDEF019182FAEB54726E6C5674726F";

// A Lua string literal of any text.
juce::String luaString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}
} // namespace

ArdourHome::ArdourHome (const juce::File& f) : folder (f), home (f.getChildFile ("home"))
{
    home.createDirectory();
}

juce::StringArray ArdourHome::withEnvironment (const juce::StringArray& command, const juce::File& bundle) const
{
    juce::StringArray result { "/usr/bin/env",
                               "-u",
                               "DISPLAY",
                               "HOME=" + home.getFullPathName(),
                               "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                               "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName(),
                               "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName(),
                               "VST3_PATH=" + bundle.getParentDirectory().getFullPathName(),
                               "LD_LIBRARY_PATH=" + ardourScanner.getParentDirectory().getFullPathName() };
    result.addArray (command);
    return result;
}

juce::String ArdourHome::scan (const juce::File& bundle) const
{
    if (! ardourLua.existsAsFile() || ! ardourScanner.existsAsFile())
        return "needs Ardour 7 (Debian's ardour package, which scripts/setup-deps.sh installs): " + ardourLua.getFullPathName()
               + ", " + ardourScanner.getFullPathName();

    const auto scanned = runProcess (withEnvironment ({ ardourScanner.getFullPathName(), "-q", "-f", bundle.getFullPathName() }, bundle));
    if (scanned.exitCode != 0)
        return "the scan failed:\n" + scanned.output;

    if (const auto dated = dateCacheEntry (bundle); dated.isNotEmpty())
        return dated + "\n" + scanned.output;
    return {};
}

juce::String ArdourHome::dateCacheEntry (const juce::File& bundle) const
{
    // Ardour takes a cache entry for outdated unless it is newer than the module, to the second: a module
    // built within the second before the scan would be left out.
    const auto module = bundle.getChildFile ("Contents/x86_64-linux/Vantrelo.so");
    const auto cached = home.getChildFile (".cache/ardour7/vst").findChildFiles (juce::File::findFiles, false, "*.v3i");
    if (cached.size() != 1)
        return "the scan left " + juce::String (cached.size()) + " cache entries";
    const auto newerThanModule = module.getLastModificationTime() + juce::RelativeTime::seconds (2.0);
    if (cached[0].getLastModificationTime() < newerThanModule && ! cached[0].setLastModificationTime (newerThanModule))
        return "cannot date the cache entry";
    return {};
}

juce::File ArdourHome::presets() const
{
    return home.getChildFile (".vst3/presets/Tarnel Audio Software Developers/Vantrelo");
}

bool ArdourHome::writePreset (const juce::String& label, const juce::MemoryBlock& componentState) const
{
    // The header ("VST3", version 1, the processor's class id, where the chunk list starts), the
    // component's state, the chunk list naming it "Comp".
    juce::MemoryOutputStream out;
    constexpr juce::int64 headerSize = 48;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (processorClassId, 32);
    out.writeInt64 (headerSize + (juce::int64) componentState.getSize());
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    const auto file = presets().getChildFile (label + ".vstpreset");
    return file.getParentDirectory().createDirectory() && file.replaceWithData (out.getData(), out.getDataSize());
}

juce::String ArdourExport::operator[] (const juce::String& name) const
{
    for (const auto& run : runs)
        if (const auto value = run[name]; value.isNotEmpty())
            return value;
    return {};
}

juce::String ArdourExport::output() const
{
    juce::String text;
    for (const auto& run : runs)
        text << run.output << "\n";
    return text;
}

ArdourExport runArdourExport (const ArdourHome& ardour, const juce::File& bundle, const ArdourExportSpec& spec, const juce::String& work)
{
    ArdourExport result;
    result.done = true;
    for (const auto& exported : spec.tracks)
    {
        const auto folder = ardour.folder.getChildFile (work + "-" + juce::File::createLegalFileName (exported.name));
        folder.createDirectory();
        const auto exportFolder = folder.getChildFile ("export");

        juce::String text;
        text << "return {\n"
             << "  session = " << luaString (folder.getChildFile ("session").getFullPathName()) << ",\n"
             << "  rate = " << juce::roundToInt (spec.rate) << ", block = " << spec.block << ", length = " << spec.length << ",\n";
        if (spec.threads > 0)
            text << "  threads = " << spec.threads << ",\n";
        if (spec.latencyChanges)
            text << "  latency_changes = true,\n";
        text << "  export = " << luaString (exportFolder.getFullPathName()) << ",\n"
             << "  exports = { " << luaString (exported.name) << " },\n"
             << "  tracks = {\n";
        for (const auto& track : spec.tracks)
        {
            juce::StringArray presets;
            for (const auto& label : track.presets)
                presets.add (luaString (label));
            juce::StringArray controls;
            for (const auto& control : track.controls)
                controls.add ("{ plugin = " + juce::String (control.plugin) + ", name = " + luaString (control.name)
                              + ", value = " + juce::String (control.value, 6) + " }");
            juce::StringArray lanes;
            for (const auto& lane : track.automation)
            {
                juce::StringArray points;
                for (const auto& [time, value] : lane.points)
                    points.add ("{ " + juce::String (time) + ", " + juce::String (value, 6) + " }");
                lanes.add ("{ plugin = " + juce::String (lane.plugin) + ", name = " + luaString (lane.name) + ", points = { "
                           + points.joinIntoString (", ") + " } }");
            }
            text << "    { name = " << luaString (track.name) << ", file = " << luaString (track.file.getFullPathName())
                 << ", plugins = { " << presets.joinIntoString (", ") << " }, controls = { " << controls.joinIntoString (", ")
                 << " }, automation = { " << lanes.joinIntoString (", ") << " } },\n";
        }
        text << "  },\n}\n";
        const auto specFile = folder.getChildFile ("spec.lua");
        specFile.replaceWithText (text);

        // A run that ended on its own before its last step without reporting a failed step was aborted by
        // Ardour itself (its export sometimes corrupts its heap, with or without a plug-in): run it again, a
        // few times at most, so that a fault of ours that aborts every run still shows.
        ProcessRun run;
        for (int attempt = 1; attempt <= maxAttempts; ++attempt)
        {
            folder.getChildFile ("session").deleteRecursively();
            exportFolder.deleteRecursively();
            run = runProcess (ardour.withEnvironment ({ "timeout", "--kill-after=10", juce::String (ardourSecondsBound),
                                                        ardourLua.getFullPathName(), exportScript.getFullPathName(),
                                                        specFile.getFullPathName() },
                                                      bundle));
            const auto aborted = run["done"] != "yes" && run["failed"].isEmpty() && run.exitCode != timedOut;
            if (! aborted)
                break;
            result.abortedRuns.add (run.output);
        }
        result.done = result.done && run["done"] == "yes";
        if (const auto file = run["exported " + exported.name]; file.isNotEmpty())
        {
            double rate = 0.0;
            juce::String error;
            auto buffer = vantrelo::host::readAudioFile (juce::File (file), rate, error);
            if (error.isEmpty() && buffer.getNumSamples() > 0)
                result.tracks[exported.name] = std::move (buffer);
        }
        result.runs.push_back (std::move (run));
    }
    return result;
}

std::vector<int> nonZeroSamples (const juce::AudioBuffer<float>& buffer, int channel)
{
    std::vector<int> result;
    if (channel < buffer.getNumChannels())
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (channel, i) != 0.0f)
                result.push_back (i);
    return result;
}
} // namespace vantrelo::test
