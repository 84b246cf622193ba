#pragma once

#include "realtime/RealtimeSafety.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vantrelo::engine
{
// One line of the developer debug log: a snapshot of the detector's state at one of its decisions
// (a candidate opens, a candidate is rejected, a found candidate is rejected, a hit is accepted).
// The fields keep their widths and this order; writeDebugCsvRow gives the order of the columns.
struct DebugCsvRow
{
    int64_t block = 0;                    // the processor's block count when the row was taken
    int64_t streamSample = 0;             // samples since construction (never reset)
    int64_t timingSample = 0;             // the detector's sample index (reset with the engine)
    uint8_t suppressorPhase = 0;          // 0 idle, 1 hit, 2 decay
    uint8_t detectorBandMask = 0;         // bit b: band b (low, mid, high) is novel in this sample
    uint8_t detectorStrongBandMask = 0;   // bit b: band b is strongly novel
    uint8_t frontTrackerActive = 0;       // the detector's candidate is open
    uint8_t frontTrackerBandConfirmed = 0;
    uint8_t candidateStart = 0;           // the decision of the row: a candidate opens,
    uint8_t candidateRejected = 0;        // a candidate is rejected (tracked or at the decision),
    uint8_t accepted = 0;                 // or a hit is accepted
    uint8_t inHardHold = 0;               // within the hold after the last accepted hit
    uint8_t thresholdGatePassed = 0;      // decision rows: the candidate's quality rules that hold
    uint8_t noveltyGatePassed = 0;
    uint8_t frontGatePassed = 0;
    uint8_t bandGatePassed = 0;
    int bodyAgeSamples = 0;               // the suppressor's samples in its hit phase,
    int tailAgeSamples = 0;               // in its decay phase,
    int reopenCooldownSamples = 0;        // and left without a re-trigger
    int frontTrackerDurationSamples = 0;  // the candidate's active samples
    int samplesSinceAcceptedHit = -1;     // -1 outside the hold; in a dropped-rows line, the rows lost
    float sampleRate = 0.0f;

    // The block's settings, then the sample's values: the input peak after the input gain, the
    // suppressor's gain and the peak it leaves; the peak before the input gain; the detection signal's
    // and the gated peaks; the hit confidence and its envelope; the novelty (scaled to 0..1, then as
    // it is), its rise and ratio; each band's novelty score and rise.
    float detailPercent = 0.0f;
    float thresholdDb = 0.0f;
    float thresholdAmp = 0.0f;
    float sensitivity = 0.0f;
    float holdMs = 0.0f;
    float bodyHoldMs = 0.0f;
    float inputHpfHz = 0.0f;
    float inputLpfHz = 0.0f;
    float rawFramePeak = 0.0f;
    float adaptiveSustainGain = 1.0f;
    float suppressedFrameMagnitude = 0.0f;
    float rawInputPeak = 0.0f;
    float rawPeak = 0.0f;
    float detectorSignal = 0.0f;
    float displayPeakLocal = 0.0f;
    float triggerSignalTarget = 0.0f;
    float triggerSignal = 0.0f;
    float normalizedTimingNovelty = 0.0f;
    float frontScore = 0.0f;
    float frontRise = 0.0f;
    float frontRatio = 0.0f;
    float lowBandNovelty = 0.0f;
    float midBandNovelty = 0.0f;
    float highBandNovelty = 0.0f;
    float lowBandRise = 0.0f;
    float midBandRise = 0.0f;
    float highBandRise = 0.0f;

    // The candidate's largest confidence envelope, novelty and novelty rise so far.
    float frontTrackerPeakSignal = 0.0f;
    float frontTrackerPeakNovelty = 0.0f;
    float frontTrackerFrontRiseEvidence = 0.0f;

    // The hit suppressor's gain, depth and envelopes (body, slow, hold and reference, in that order).
    float suppressorGain = 1.0f;
    float suppressorSuppressionDb = 0.0f;
    float suppressorFastEnv = 0.0f;
    float suppressorBodyEnv = 0.0f;
    float suppressorHoldEnv = 0.0f;
    float suppressorReopenReferenceEnv = 0.0f;
};

// The developer debug log: a lock-free ring of DebugCsvRow that the audio thread fills, and the CSV
// file that flush drains it into. The ring is a single-producer, single-consumer queue: pushDebugRow
// is the only producer, flush the only consumer. A full ring loses the newest rows and counts them;
// the next flush reports the count in a dropped-rows line. Every failure is silent: a log whose file
// cannot be opened stays closed, and flush then writes nothing.
class DebugCsvLog final
{
public:
    static constexpr uint32_t capacity = 65536;
    static constexpr int streamBufferBytes = 32768;
    static constexpr int numColumns = 58;
    static constexpr const char* fileName = "detection-signal-debug.csv";

    // [any thread] The first line of the file, with its line feed.
    static const char* getHeaderLine() noexcept;

    // [message thread] Allocates the ring (capacity rows); the log starts closed.
    DebugCsvLog();
    // [message thread] Closes the file without a further flush.
    ~DebugCsvLog();

    // [message thread, while nothing pushes] Empties the ring and its drop count, closes the current
    // file, then creates the file's folder when missing, deletes the file when it exists and opens a
    // new one with the header line. When that fails the log stays closed.
    void open (const juce::File& file);
    // [message thread or host thread] Closes the file without a further flush.
    void close();
    // [any thread] True while a file is open.
    bool isOpen() const;

    // [audio thread] Copies the row into the ring; when the ring is full the row is lost and counted.
    // Works whether or not a file is open.
    void pushDebugRow (const DebugCsvRow& row) noexcept VANTRELO_NONBLOCKING;
    // [audio thread] The block count and the sample rate that a dropped-rows line records.
    void setCurrentBlock (int64_t block, float sampleRate) noexcept VANTRELO_NONBLOCKING;

    // [any thread] Writes the queued rows and, when rows were lost since the previous flush, one
    // dropped-rows line, then flushes the file. Serialised by the log's own mutex (never taken by the
    // audio thread). Does nothing while the log is closed: the rows stay queued and the drop count
    // keeps its value.
    void flush();

    // [any thread] Rows lost since the last flush that wrote them, and rows waiting in the ring.
    uint64_t getDroppedCount() const noexcept { return dropped.load(); }
    uint32_t getQueuedCount() const noexcept;

    // [any thread] Appends "," when the line is not empty, then x in fixed-point notation with nine
    // digits after the point (never an exponent).
    static void appendCsvNumber (juce::String& line, float x);
    // [any thread] The row as one line of the file: 58 values in the header's order and a line feed.
    static juce::String formatRow (const DebugCsvRow& row);

private:
    void writeDebugCsvRow (const DebugCsvRow& row);

    std::unique_ptr<DebugCsvRow[]> rows;
    std::atomic<uint32_t> readIndex { 0 };   // free-running; slot = index modulo capacity
    std::atomic<uint32_t> writeIndex { 0 };
    std::atomic<uint64_t> dropped { 0 };
    std::atomic<int64_t> currentBlock { 0 };
    std::atomic<float> currentSampleRate { 0.0f };

    mutable std::mutex fileMutex;  // guards the stream and the open flag; orders flushes
    std::unique_ptr<juce::FileOutputStream> stream;
    bool opened = false;

    static_assert ((capacity & (capacity - 1)) == 0, "the ring's slot is the index masked by capacity - 1");

    JUCE_DECLARE_NON_COPYABLE (DebugCsvLog)
};
} // namespace vantrelo::engine
