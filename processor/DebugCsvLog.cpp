// The developer debug log: the row ring that the audio thread fills and the CSV file it is drained into.
#include "processor/DebugCsvLog.h"

#include <limits>

namespace vantrelo::engine
{
namespace
{
// The column names must stay in the order formatRow appends its values (58 in all, as numColumns
// says), because the file has no other key from a value to its name. Moving a field in one place
// means moving it in the other.
constexpr const char* headerLine =
    "block,streamSample,timingSample,sampleRate,detailPercent,thresholdDb,thresholdAmp,sensitivity,holdMs,"
    "bodyHoldMs,inputHpfHz,inputLpfHz,rawFramePeak,adaptiveSustainGain,suppressedFrameMagnitude,rawInputPeak,"
    "rawPeak,detectorSignal,displayPeakLocal,triggerSignalTarget,triggerSignal,normalizedTimingNovelty,"
    "frontScore,frontRise,frontRatio,lowBandNovelty,midBandNovelty,highBandNovelty,lowBandRise,midBandRise,"
    "highBandRise,detectorBandMask,detectorStrongBandMask,frontTrackerActive,frontTrackerPeakSignal,"
    "frontTrackerPeakNovelty,frontTrackerFrontRiseEvidence,frontTrackerDurationSamples,"
    "frontTrackerBandConfirmed,candidateStart,candidateRejected,accepted,inHardHold,thresholdGatePassed,"
    "noveltyGatePassed,frontGatePassed,bandGatePassed,suppressorPhase,suppressorGain,suppressorSuppressionDb,"
    "suppressorFastEnv,suppressorBodyEnv,suppressorHoldEnv,suppressorReopenReferenceEnv,bodyAgeSamples,"
    "tailAgeSamples,reopenCooldownSamples,samplesSinceAcceptedHit\n";

// Valid only because capacity is a power of two (see the static_assert). With it, index & slotMask
// equals index modulo capacity, and 2^32 is a multiple of 65536, so slots stay in sequence when
// the free-running uint32 indices wrap. For example, index 65537 maps to slot 1.
constexpr uint32_t slotMask = DebugCsvLog::capacity - 1;

// Integers in decimal, each after a comma unless it starts the line.
void appendCsvInteger (juce::String& line, int64_t value)
{
    // The comma is decided by whether the line already holds text, so a row must be built starting
    // from an empty string.
    if (line.isNotEmpty())
        line << ",";
    line << juce::String (value);
}

// The uint8_t is widened to int64_t so that a mask or flag is written as a decimal number; for
// example, band mask 5 becomes "5".
void appendCsvFlag (juce::String& line, uint8_t value)
{
    appendCsvInteger (line, (int64_t) value);
}

// Writes plain 8-bit text: no byte-order mark and no line-end conversion.
void writePlainText (juce::FileOutputStream& stream, const juce::String& text)
{
    stream.writeText (text, false, false, nullptr);
}
} // namespace

const char* DebugCsvLog::getHeaderLine() noexcept
{
    return headerLine;
}

DebugCsvLog::DebugCsvLog()
    : rows (std::make_unique<DebugCsvRow[]> (capacity))
{
}

DebugCsvLog::~DebugCsvLog()
{
    close();
}

void DebugCsvLog::open (const juce::File& file)
{
    // The lock keeps flush and close out while the stream is swapped. The ring indices are reset
    // without synchronising with the producer, hence the rule that nothing pushes meanwhile.
    const std::lock_guard<std::mutex> lock (fileMutex);

    readIndex.store (0);
    writeIndex.store (0);
    dropped.store (0);
    // The previous file is closed before the new path is deleted, which matters when both are the
    // same file.
    stream.reset();
    opened = false;

    // Every run starts a new file.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();
    if (file.existsAsFile())
        file.deleteFile();

    auto newStream = std::make_unique<juce::FileOutputStream> (file, (size_t) streamBufferBytes);
    // The log is left closed with no stream, so a later flush does nothing.
    if (newStream->failedToOpen())
        return;

    // A file that could not be deleted is emptied instead, so the header is always the first line.
    if (newStream->getPosition() > 0 && ! (newStream->setPosition (0) && newStream->truncate().wasOk()))
        return;

    stream = std::move (newStream);
    opened = true;
    writePlainText (*stream, headerLine);
    // The header reaches the disk at once, so even a run that logs no rows leaves a file with its
    // header.
    stream->flush();
}

void DebugCsvLog::close()
{
    // Queued rows stay in the ring, and the next open discards them.
    const std::lock_guard<std::mutex> lock (fileMutex);
    stream.reset();
    opened = false;
}

bool DebugCsvLog::isOpen() const
{
    const std::lock_guard<std::mutex> lock (fileMutex);
    return opened && stream != nullptr;
}

void DebugCsvLog::pushDebugRow (const DebugCsvRow& row) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    // The acquire pairs with flush's release of readIndex, so a slot is overwritten only after
    // flush has finished formatting it.
    const auto r = readIndex.load (std::memory_order_acquire);
    // Unsigned subtraction stays correct across the wrap; for example, w = 3 and r = 4294967295
    // give 4. The ring is full when the difference reaches capacity.
    if (w - r < capacity)
    {
        rows[w & slotMask] = row;
        // The release publishes the copied row before flush can see the new index.
        writeIndex.store (w + 1, std::memory_order_release);
    }
    else
    {
        dropped.fetch_add (1);
    }
}

void DebugCsvLog::setCurrentBlock (int64_t block, float sampleRate) noexcept
{
    currentBlock.store (block, std::memory_order_relaxed);
    currentSampleRate.store (sampleRate, std::memory_order_relaxed);
}

uint32_t DebugCsvLog::getQueuedCount() const noexcept
{
    return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
}

void DebugCsvLog::flush()
{
    const std::lock_guard<std::mutex> lock (fileMutex);
    if (! opened || stream == nullptr)
        return;

    // Only rows published before this snapshot are written; rows pushed during the loop wait for
    // the next flush.
    const auto w = writeIndex.load (std::memory_order_acquire);
    for (auto r = readIndex.load (std::memory_order_relaxed); r != w; ++r)
        writeDebugCsvRow (rows[r & slotMask]);
    // Slots are handed back to the producer only after their rows have been written.
    readIndex.store (w, std::memory_order_release);

    // The exchange reads and resets the count in one step, so rows lost while this flush runs are
    // reported by the next one.
    if (const auto lost = dropped.exchange (0); lost != 0)
    {
        // A dropped-rows line is a default row marked by streamSample and timingSample of -1, with
        // the lost count in samplesSinceAcceptedHit. The count is clamped to the int range, so
        // 3000000000 lost rows are written as 2147483647.
        DebugCsvRow line;
        line.block = currentBlock.load (std::memory_order_relaxed);
        line.streamSample = -1;
        line.timingSample = -1;
        line.sampleRate = currentSampleRate.load (std::memory_order_relaxed);
        line.samplesSinceAcceptedHit = (int) std::min (lost, (uint64_t) std::numeric_limits<int>::max());
        writeDebugCsvRow (line);
    }

    stream->flush();
}

void DebugCsvLog::writeDebugCsvRow (const DebugCsvRow& row)
{
    writePlainText (*stream, formatRow (row));
}

void DebugCsvLog::appendCsvNumber (juce::String& line, float x)
{
    if (line.isNotEmpty())
        line << ",";
    // The float is widened to double first, so its exact binary value shows. For example, 0.1f is
    // written as 0.100000001, and 0.5f as 0.500000000.
    line << juce::String ((double) x, 9);
}

juce::String DebugCsvLog::formatRow (const DebugCsvRow& row)
{
    juce::String line;
    // Reserving room for all 58 values up front avoids repeated regrowth of the string while the
    // row is built.
    line.preallocateBytes (2048);

    appendCsvInteger (line, row.block);
    appendCsvInteger (line, row.streamSample);
    appendCsvInteger (line, row.timingSample);

    // These values are all floats in an initializer list, so adding a field of another type here
    // would not compile.
    for (auto x : { row.sampleRate,
                    row.detailPercent, row.thresholdDb, row.thresholdAmp, row.sensitivity, row.holdMs, row.bodyHoldMs,
                    row.inputHpfHz, row.inputLpfHz, row.rawFramePeak, row.adaptiveSustainGain,
                    row.suppressedFrameMagnitude, row.rawInputPeak, row.rawPeak, row.detectorSignal,
                    row.displayPeakLocal, row.triggerSignalTarget, row.triggerSignal, row.normalizedTimingNovelty,
                    row.frontScore, row.frontRise, row.frontRatio, row.lowBandNovelty, row.midBandNovelty,
                    row.highBandNovelty, row.lowBandRise, row.midBandRise, row.highBandRise })
        appendCsvNumber (line, x);

    appendCsvFlag (line, row.detectorBandMask);
    appendCsvFlag (line, row.detectorStrongBandMask);
    appendCsvFlag (line, row.frontTrackerActive);

    appendCsvNumber (line, row.frontTrackerPeakSignal);
    appendCsvNumber (line, row.frontTrackerPeakNovelty);
    appendCsvNumber (line, row.frontTrackerFrontRiseEvidence);

    appendCsvInteger (line, row.frontTrackerDurationSamples);
    // suppressorPhase is written here as its integer code, 0, 1 or 2.
    for (auto flag : { row.frontTrackerBandConfirmed, row.candidateStart, row.candidateRejected, row.accepted,
                       row.inHardHold, row.thresholdGatePassed, row.noveltyGatePassed, row.frontGatePassed,
                       row.bandGatePassed, row.suppressorPhase })
        appendCsvFlag (line, flag);

    for (auto x : { row.suppressorGain, row.suppressorSuppressionDb, row.suppressorFastEnv, row.suppressorBodyEnv,
                    row.suppressorHoldEnv, row.suppressorReopenReferenceEnv })
        appendCsvNumber (line, x);

    appendCsvInteger (line, row.bodyAgeSamples);
    appendCsvInteger (line, row.tailAgeSamples);
    appendCsvInteger (line, row.reopenCooldownSamples);
    appendCsvInteger (line, row.samplesSinceAcceptedHit);

    // The line ends with a bare line feed, and writePlainText converts nothing, so every line in
    // the file ends with a line feed alone.
    line << "\n";
    return line;
}
} // namespace vantrelo::engine
