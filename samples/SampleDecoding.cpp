/*
 * Decodes sample files into float buffers at the processor's rate and measures each one once.
 * decodeFile opens a reader, applies sampleReader's header checks, reads the whole file into a
 * cleared buffer and resamples it linearly when the rates differ. decodeAndAnalyseSample then
 * wraps the result in a SampleLayer, and measure fills in its peak, rms, attack level, trim start,
 * polarity and file-name tags. loadPreviewFile validates the file first and hands the unanalysed
 * buffer to PreviewPlayback. The transient helpers work on per-frame peaks or channel means over
 * short windows counted by framesFor, so the window lengths scale with the rate.
 */
#include "samples/SampleDecoding.h"
#include "samples/FileNameTags.h"
#include "samples/PreviewPlayback.h"
#include "samples/SampleReader.h"
#include "samples/SampleValidation.h"
#include "platform/FileNameBytes.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vantrelo::sampleDecoding
{
namespace
{
// Peaks at or below this count as silence: detectAutoTrimStart then returns 0 and detectPolarity
// returns false.
constexpr float silenceFloor = 1e-8f;

float noiseFloor() noexcept
{
    // Computed once on the first call; 10^-3.5 is about 0.000316, used as a fixed floor under the
    // scaled onset thresholds of both searches.
    static const float t = std::pow (10.0f, -3.5f);
    return t;
}

// Mean over the channels of one frame.
float frameMean (const juce::AudioBuffer<float>& buffer, int frame) noexcept
{
    const auto channels = buffer.getNumChannels();
    float sum = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
        sum += buffer.getSample (ch, frame);

    // A buffer without channels divides by 1 and returns 0 instead of dividing by zero.
    return sum / (float) std::max (1, channels);
}

// A decoded file at the processor's rate, before analysis.
struct DecodedAudio
{
    juce::AudioBuffer<float> buffer;
    double fileRate = 0.0;
};

enum class DecodeResult
{
    decoded,
    failed,   // nothing the user is told about by this step (no reader, no file)
    refused   // refused with a skip message
};

// Opens, checks, reads and resamples one file. Memory that cannot be had refuses the file.
DecodeResult decodeFile (juce::AudioFormatManager& formats, const juce::String& path, double processorRate,
                         DecodedAudio& result, juce::String& message)
{
    namespace sv = vantrelo::sampleValidation;

    // Relative paths fail here without a message, before any file is opened.
    if (! juce::File::isAbsolutePath (path))
        return DecodeResult::failed;

    // An allocation failure while opening, checking or reading becomes an unreadable refusal in
    // the catch below.
    try
    {
        const auto reader = sampleReader::openReader (formats, juce::File (path));

        if (reader == nullptr)
            return DecodeResult::failed;

        const auto facts = sampleReader::checkReader (*reader);

        // Each refusal carries its own reason; unreadable and any unlisted check share the
        // unreadable text.
        switch (facts.check)
        {
            case sampleReader::ReaderCheck::ok:
                break;
            case sampleReader::ReaderCheck::tooLong:
                message = sv::skipMessage (path, sv::tooLongTail (facts.durationSeconds));
                return DecodeResult::refused;
            case sampleReader::ReaderCheck::tooLargeToLoad:
                message = sv::skipMessage (path, sv::tooLargeToLoadTail());
                return DecodeResult::refused;
            case sampleReader::ReaderCheck::tooLargeDecoded:
                message = sv::skipMessage (path, sv::tooLargeDecodedTail (facts.decodedBytes));
                return DecodeResult::refused;
            case sampleReader::ReaderCheck::unreadable:
            default:
                message = sv::skipMessage (path, sv::unreadableTail());
                return DecodeResult::refused;
        }

        const auto channels = (int) reader->numChannels;
        const auto frames = (int) reader->lengthInSamples;
        const auto fileRate = reader->sampleRate;
        // Rates within 0.5 Hz count as equal, so 44100.3 against 44100 is read without resampling;
        // a processor rate of 0 keeps the file's own rate.
        const bool resample = processorRate > 0.0 && std::abs (fileRate - processorRate) > 0.5;

        if (resample)
        {
            // checkReader bounded only the file's own size, and resampling up can grow it: 60 s at
            // 22050 Hz doubles in frames at 44100 Hz. The output is therefore checked against the
            // frame and batch limits again, at 4 bytes per float.
            const auto outFrames = resampledLength (frames, fileRate, processorRate);

            if (outFrames > sampleReader::maxFrames
                || (int64_t) channels * outFrames * 4 > sampleReader::maxBatchDecodedBytes)
            {
                message = sv::skipMessage (path, sv::tooLargeToLoadTail());
                return DecodeResult::refused;
            }
        }

        juce::AudioBuffer<float> decoded (channels, frames);
        decoded.clear();
        // A reader that fails part-way leaves the frames it did not deliver silent.
        reader->read (&decoded, 0, frames, 0, true, true);

        result.fileRate = fileRate;
        // An unresampled buffer is moved rather than copied; resampling builds a new buffer, and
        // the decoded one is freed on return.
        result.buffer = resample ? resampleLinear (decoded, fileRate, processorRate) : std::move (decoded);
        return DecodeResult::decoded;
    }
    catch (const std::bad_alloc&)
    {
        message = sv::skipMessage (path, sv::unreadableTail());
        return DecodeResult::refused;
    }
}

// Fills the analysis fields of a layer whose buffer is already at the analysis rate. Peak and rms
// cover every frame of every channel. When trimming, levelDb comes from the loudest 15 ms window
// of the first 250 ms, otherwise from the first 15 ms. The transient search runs once and is
// shared by trim and polarity.
void measure (SampleLayer& layer, double rate, bool autoTrim, bool autoPhase)
{
    const auto& buffer = layer.buffer;
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();

    float peak = 0.0f;
    float sumSquares = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);

        for (int i = 0; i < frames; ++i)
        {
            peak = std::max (peak, std::abs (x[i]));
            sumSquares += x[i] * x[i];
        }
    }

    const auto count = (int64_t) channels * frames;
    layer.peak = peak;
    // An empty buffer gives rms 0 rather than dividing by zero.
    layer.rms = count > 0 ? std::sqrt (sumSquares / (float) count) : 0.0f;
    layer.numChannels = channels;
    layer.numFrames = frames;
    layer.durationSeconds = rate > 0.0 ? (double) frames / rate : 0.0;

    const auto levelWindow = std::max (1, framesFor (0.015f, rate));
    const auto transient = (autoTrim || autoPhase) ? detectAutoTrimStart (buffer, peak, rate) : 0;

    // With autoPhase alone, the transient is still found for the polarity check, but playback
    // starts at frame 0.
    layer.trimStart = autoTrim ? transient : 0;

    if (autoPhase)
        layer.polarityPositive = detectPolarity (buffer, transient, rate);

    const auto span = framesFor (0.25f, rate);
    const auto level = autoTrim ? maxWindowRms (buffer, levelWindow, std::max (levelWindow, span))
                                : windowRms (buffer, 0, levelWindow);
    // Floored at -120 dB: a window RMS of 0.1 gives 20·log10(0.1) = -20 dB, while silence, clamped
    // to 1e-9 (-180 dB), gives -120.
    layer.levelDb = std::max (-120.0f, 20.0f * std::log10 (std::max (1e-9f, level)));

    layer.velocityTag = fileNameTags::velocityTagOfPath (layer.path);
    layer.roundRobinTag = fileNameTags::roundRobinTagOfPath (layer.path);
}
} // namespace

// Non-finite products saturate: +inf gives INT_MAX, while NaN and -inf give 0. 2147483520 is the
// largest float below 2^31, so larger magnitudes clamp before conversion. Example: 0.015 s at
// 48000 Hz gives 720 frames.
int framesFor (float seconds, double rate) noexcept
{
    const auto product = (float) rate * seconds;

    if (! std::isfinite (product))
        return product > 0.0f ? std::numeric_limits<int>::max() : 0;

    if (product >= 2147483520.0f)
        return std::numeric_limits<int>::max();

    if (product <= -2147483520.0f)
        return std::numeric_limits<int>::min();

    return juce::roundToInt (product);
}

// Invalid rates leave the count unchanged. 1000 frames from 44100 to 48000 Hz gives round(1088.43)
// = 1088. NaN and results of 9e18 or more saturate to the int64 maximum, and anything below 1
// becomes 1, so even an empty source yields one frame.
int64_t resampledLength (int64_t sourceFrames, double sourceRate, double targetRate) noexcept
{
    if (! (sourceRate > 0.0) || ! (targetRate > 0.0))
        return sourceFrames;

    const auto n = std::round ((double) sourceFrames * (targetRate / sourceRate));

    if (! (n < 9.0e18))
        return std::numeric_limits<int64_t>::max();

    return std::max<int64_t> (1, (int64_t) n);
}

// Output frame k reads source position k / ratio and interpolates between its two neighbours, with
// the last source frame repeating past the end. An empty source yields a silent buffer of the
// single frame that resampledLength gives.
juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    if (sourceRate <= 0.0 || targetRate <= 0.0)
        return source;

    const auto ratio = targetRate / sourceRate;
    const auto len = source.getNumSamples();
    const auto channels = source.getNumChannels();
    // Capped to int because AudioBuffer sizes are int.
    const auto n = (int) std::min<int64_t> (std::numeric_limits<int>::max(), resampledLength (len, sourceRate, targetRate));

    juce::AudioBuffer<float> out (channels, n);
    out.clear();

    if (len < 1)
        return out;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = source.getReadPointer (ch);
        auto* y = out.getWritePointer (ch);

        for (int k = 0; k < n; ++k)
        {
            const auto p = (double) k / ratio;
            // At ratio 2 (22050 to 44100 Hz), k = 3 gives p = 1.5, i = 1 and i1 = 2, so y = x[1] +
            // 0.5·(x[2] − x[1]). The clamp keeps i inside the source when p runs past the last
            // frame.
            const auto i = (int) std::clamp<double> (std::trunc (p), 0.0, (double) (len - 1));
            const auto i1 = std::min (i + 1, len - 1);
            y[k] = x[i] + (x[i1] - x[i]) * (float) (p - (double) i);
        }
    }

    return out;
}

float peakAtFrame (const juce::AudioBuffer<float>& buffer, int frame) noexcept
{
    float peak = 0.0f;

    // Out-of-range frames read as 0.
    if (frame < 0 || frame >= buffer.getNumSamples())
        return peak;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, std::abs (buffer.getSample (ch, frame)));

    return peak;
}

float windowRms (const juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();

    if (channels < 1 || frames < 1)
        return 0.0f;

    // start is clamped into the buffer and length raised to at least 1, so each channel
    // contributes at least one frame. Start 900 with length 200 in 1000 frames averages frames
    // 900..999.
    const auto s = std::clamp (start, 0, frames - 1);
    const auto end = (int) std::min<int64_t> (frames, (int64_t) s + std::max (1, length));
    float sum = 0.0f;
    int64_t count = 0;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);

        for (int i = s; i < end; ++i)
        {
            sum += x[i] * x[i];
            ++count;
        }
    }

    return count > 0 ? std::sqrt (sum / (float) count) : 0.0f;
}

// Slides a window of w frames over the first end frames, keeping a running double sum of squares:
// each step drops the oldest frame and adds the next, so it costs one frame rather than w. Window
// 3 with span 5 compares frames 0–2, 1–3 and 2–4. A window wider than the span shrinks to the
// span.
float maxWindowRms (const juce::AudioBuffer<float>& buffer, int window, int span) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();

    if (channels < 1 || frames < 1)
        return 0.0f;

    const auto end = std::min (frames, std::max (1, span));
    const auto w = window < 1 ? 1 : std::min (window, end);

    const auto frameSquares = [&] (int i)
    {
        double s = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto v = (double) buffer.getSample (ch, i);
            s += v * v;
        }

        return s;
    };

    double sum = 0.0;

    for (int i = 0; i < w; ++i)
        sum += frameSquares (i);

    const auto divisor = (double) channels * (double) w;
    double best = sum / divisor;

    for (int first = 1; first + w <= end; ++first)
    {
        sum -= frameSquares (first - 1);
        sum += frameSquares (first + w - 1);
        best = std::max (best, sum / divisor);
    }

    // The max with 0 keeps a tiny negative left by rounding in the running subtraction away from
    // sqrt.
    return (float) std::sqrt (std::max (0.0, best));
}

// Finds the onset in four stages over the first 250 ms. It locates the loudest frame g with peak h
// and measures the lead-in noise when g lies late enough. It then finds the first frame above a
// threshold that the next 0.75 ms confirm, and walks back while frames stay above a lower
// threshold. Thresholds scale with h above a fixed floor, so overall gain barely moves the result.
int detectAutoTrimStart (const juce::AudioBuffer<float>& buffer, float peak, double rate) noexcept
{
    const auto frames = buffer.getNumSamples();

    if (peak <= silenceFloor || frames <= 1 || buffer.getNumChannels() < 1)
        return 0;

    // Loudest frame of the first 250 ms.
    const auto S = std::clamp (framesFor (0.25f, rate), 1, frames);
    float h = 0.0f;
    int g = 0;

    for (int i = 0; i < S; ++i)
    {
        const auto p = peakAtFrame (buffer, i);

        if (p > h)
        {
            h = p;
            g = i;
        }
    }

    if (h <= silenceFloor)
        return 0;

    // Lead-in noise over the first 6 ms, only when the loudest frame lies more than 12 ms in.
    float c = 0.0f;
    float o = 0.0f;
    bool quiet = false;
    // n is capped at g, so the noise window never reaches the loudest frame.
    const auto n = std::min (framesFor (0.006f, rate), g);

    if (g > framesFor (0.012f, rate) && n > 0)
    {
        float sumSquares = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            const auto p = peakAtFrame (buffer, i);
            c = std::max (c, p);
            sumSquares += p * p;
        }

        o = std::sqrt (sumSquares / (float) std::max (n, 1));
        // The lead-in counts as quiet only when its peak is at most 10% of h and its RMS at most
        // 3.5%; h = 0.8 needs c ≤ 0.08 and o ≤ 0.028.
        quiet = c <= 0.1f * h && o <= 0.035f * h;
    }

    // Otherwise c and o are zeroed so that they cannot raise the thresholds below.
    if (! quiet)
    {
        c = 0.0f;
        o = 0.0f;
    }

    // Onset threshold.
    const auto t = noiseFloor();
    // The threshold is 3.5% of h, raised over a quiet lead-in to 1.6× its peak or 8× its RMS but
    // not past 20% of h, then capped at 35% of h. With h = 0.8, c = 0.05 and o = 0.01: u = 0.08
    // and w = min(0.28, 0.08) = 0.08.
    auto u = std::max (t, 0.035f * h);

    if (quiet)
        u = std::max (u, std::min (std::max (1.6f * c, 8.0f * o), 0.2f * h));

    const auto w = std::min (0.35f * h, u);

    // First frame above the threshold that enough of the following 0.75 ms confirm.
    const auto v = std::max (1, framesFor (0.00075f, rate));
    const auto need = std::clamp (v / 8, 2, 8);
    const auto confirm = std::max (0.5f * w, 0.018f * h);
    // The search stops v frames past g, so a candidate lies at most that far after the loudest
    // frame.
    const auto searchEnd = (int) std::min<int64_t> ((int64_t) g + v, S);
    // When no frame is confirmed, the loudest frame itself is where the walk back starts.
    auto B = g;

    for (int i = 0; i < searchEnd; ++i)
    {
        if (peakAtFrame (buffer, i) < w)
            continue;

        const auto confirmEnd = (int) std::min<int64_t> ((int64_t) i + v, S);
        int confirmed = 0;

        for (int k = i; k < confirmEnd; ++k)
            if (peakAtFrame (buffer, k) >= confirm)
                ++confirmed;

        if (confirmed >= need)
        {
            B = i;
            break;
        }
    }

    // Walk back to where the rise starts.
    const auto lower = std::max (0, B - std::max (framesFor (0.003f, rate), std::min (B, framesFor (0.012f, rate))));
    const auto quietRun = std::max (2, framesFor (0.00045f, rate));
    auto m2 = std::max (t, 0.01f * h);

    if (quiet)
        m2 = std::max (m2, std::min (std::max (1.25f * c, 4.0f * o), 0.5f * w));

    // w2 stays at or below 80% of w, so frames quieter than the onset threshold can still extend
    // the rise.
    const auto w2 = std::min (0.8f * w, m2);
    int quietCount = 0;

    // Each frame at or above w2 moves B to it and resets the count; quietRun consecutive quieter
    // frames (at least 2, about 0.45 ms) end the walk, so brief dips inside the rise are crossed.
    for (int j = B; j >= lower; --j)
    {
        if (peakAtFrame (buffer, j) >= w2)
        {
            B = j;
            quietCount = 0;
        }
        else if (++quietCount >= quietRun)
        {
            break;
        }
    }

    // Applies a 0.15 ms pre-roll (7 frames at 48000 Hz) and never returns a frame below 0.
    return std::max (0, B - std::max (0, framesFor (0.00015f, rate)));
}

// Works on the per-frame mean of the channels, so channels of opposite sign cancel. Within 25 ms
// of start it finds the largest mean f, then scans for the first run that crosses 22% of f and
// holds its sign long and strongly enough. The sign of that run's sum decides; silence or no
// qualifying run gives false.
bool detectPolarity (const juce::AudioBuffer<float>& buffer, int start, double rate) noexcept
{
    const auto frames = buffer.getNumSamples();

    if (frames <= 1 || buffer.getNumChannels() < 1)
        return false;

    const auto i0 = std::clamp (start, 0, frames - 1);
    // end is at least i0 + 1, so even a zero-length window inspects the start frame.
    const auto end = (int) std::max<int64_t> ((int64_t) i0 + 1, std::min<int64_t> (frames, (int64_t) i0 + framesFor (0.025f, rate)));

    float f = 0.0f;

    for (int j = i0; j < end; ++j)
        f = std::max (f, std::abs (frameMean (buffer, j)));

    if (f <= silenceFloor)
        return false;

    const auto th = std::max (noiseFloor(), 0.22f * f);
    const auto back = 0.015f * f;
    // tmin is 0.15 ms held to 2..16 frames (7 at 48000 Hz); maxRun caps a run at 6 ms (288 frames
    // at 48000 Hz) while keeping it above tmin.
    const auto tmin = std::clamp (framesFor (0.00015f, rate), 2, 16);
    const auto maxRun = std::max (tmin + 1, framesFor (0.006f, rate));

    for (int j = i0; j < end;)
    {
        const auto onset = frameMean (buffer, j);

        if (std::abs (onset) < th)
        {
            ++j;
            continue;
        }

        const bool positive = onset >= 0.0f;
        int count = 0;
        int strong = 0;
        double total = 0.0;
        double sum = 0.0;

        for (int k = j; k < end && count < maxRun; ++k)
        {
            const auto m = frameMean (buffer, k);

            // A positive run ends when the mean falls below -back, a negative one when it rises
            // above +back; smaller swings of the other sign stay inside the run.
            if (positive ? m < -back : m > back)
                break;

            ++count;

            if (std::abs (m) >= th)
                ++strong;

            total += std::abs ((double) m);
            sum += (double) m;
        }

        // A run qualifies with at least tmin frames, tmin of them at or above th, and a total
        // magnitude of at least tmin × th; tmin 7 with th 0.11 needs a total of 0.77.
        if (strong >= tmin && count >= tmin && total >= (double) tmin * (double) th)
            return sum > 0.0;

        // A run that fails is skipped whole, and the scan resumes after it.
        j += std::max (1, count);
    }

    return false;
}

bool compareDecodedByPath (const SampleLayer& a, const SampleLayer& b) noexcept
{
    return a.path.compare (b.path) < 0;
}

void sortDecodedSamples (std::vector<SampleLayer>& batch)
{
    std::stable_sort (batch.begin(), batch.end(), compareDecodedByPath);
}

// The layer is appended only after decoding and measuring both succeed, so any failure leaves
// output unchanged. A plain failure stays silent; only refusals write a skip message.
bool decodeAndAnalyseSample (juce::AudioFormatManager& formats, const juce::String& path, double processorRate,
                             bool autoTrim, bool autoPhase, std::vector<SampleLayer>& output,
                             juce::String* skipMessage)
{
    DecodedAudio decoded;
    juce::String message;

    try
    {
        const auto result = decodeFile (formats, path, processorRate, decoded, message);

        if (result != DecodeResult::decoded)
        {
            if (result == DecodeResult::refused && skipMessage != nullptr)
                *skipMessage = message;

            return false;
        }

        SampleLayer layer;
        // sampleRate keeps the file's own rate even when the buffer was resampled.
        layer.sampleRate = decoded.fileRate;
        layer.buffer = std::move (decoded.buffer);
        layer.path = path;

        // Analysis uses the processor's rate when it is above 0, since the buffer is then at that
        // rate within 0.5 Hz, and otherwise the file's rate.
        const auto rate = processorRate > 0.0 ? processorRate : layer.sampleRate;
        measure (layer, rate, autoTrim, autoPhase);

        output.push_back (std::move (layer));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        if (skipMessage != nullptr)
            *skipMessage = sampleValidation::skipMessage (path, sampleValidation::unreadableTail());

        return false;
    }
}

// Validates and decodes on the calling thread with a fresh format manager on each call. The
// decoded buffer is then moved into a new heap buffer for publish, which refuses empty buffers.
bool loadPreviewFile (PreviewPlayback& preview, double processorRate, const juce::String& path, juce::String* message)
{
    if (path.isEmpty())
        return false;

    // A path that is not well-formed UTF-8 is not read as a path: validation refuses it with its reason.
    if (fileNameBytes::isWellFormed (path) && (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile()))
        return false;

    // The path is validated as a batch of one; a report with no accepted file, or one marked
    // binTooLarge, refuses the preview with the report's message.
    const auto report = sampleValidation::validateSampleFiles (juce::StringArray (path));

    if (report.acceptedFiles.isEmpty() || report.binTooLarge)
    {
        if (message != nullptr)
            *message = report.message;

        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    DecodedAudio decoded;
    juce::String refusal;

    try
    {
        const auto result = decodeFile (formats, path, processorRate, decoded, refusal);

        if (result != DecodeResult::decoded)
        {
            // The file changed since it was validated and now breaks a limit.
            if (result == DecodeResult::refused && message != nullptr)
                *message = refusal;

            return false;
        }

        return preview.publish (std::make_unique<juce::AudioBuffer<float>> (std::move (decoded.buffer)));
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory returns false without writing a message.
        return false;
    }
}
} // namespace vantrelo::sampleDecoding
