// The developer debug log on its own: number formatting, the header and the column order, the row
// ring with its dropped-rows line, and a log whose file cannot be opened. Every test gives the log an
// explicit file in a temporary folder, so these run whether or not the processor compiles the log in.
// Builds without the log check that processors never touch its folder (the processor-level tests of
// the log itself are in tests/serial, built with the log).
#include "tests/support/DebugLogTestSupport.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vantrelo::engine::DebugCsvLog;
using vantrelo::engine::DebugCsvRow;
using namespace vantrelo::test;

namespace
{
// The ring's capacity as an int, so it can serve as a loop bound and an index next to int64_t
// timing samples.
constexpr auto capacity = (int) DebugCsvLog::capacity;

// A row identified by its timing sample. The block number follows from 512-sample blocks: samples
// 0 to 511 give block 1, and 1000 gives block 2. candidateStart is set so that a pushed row never
// formats like a default row.
DebugCsvRow rowAt (int64_t timingSample)
{
    DebugCsvRow row;
    row.block = 1 + timingSample / 512;
    row.streamSample = timingSample;
    row.timingSample = timingSample;
    row.sampleRate = 44100.0f;
    row.candidateStart = 1;
    return row;
}

// Appends x to start through appendCsvNumber. A non-empty start shows whether a comma is put
// before the number.
juce::String formatted (float x, const juce::String& start = {})
{
    auto line = start;
    DebugCsvLog::appendCsvNumber (line, x);
    return line;
}
} // namespace

//==============================================================================
TEST (DebugCsvFormat, NumbersAreFixedPointWithNineDecimals)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The float nearest 0.1 is about 0.1000000015. Rounded to nine decimals it becomes
    // 0.100000001, so any change to the widening or the rounding shows up here.
    const Case cases[] = {
        { 0.5f, "0.500000000" },
        { -46.0f, "-46.000000000" },
        { 44100.0f, "44100.000000000" },
        { 0.0f, "0.000000000" },
        { 4.0e-10f, "0.000000000" },          // too small for nine decimals: zero, not an exponent
        { 1.0e-9f, "0.000000001" },
        { 0.1f, "0.100000001" },              // the float's own value, widened to double
        { 0.0630957f, "0.063095704" },
        { 123456.789f, "123456.789062500" },
        { 1.0e20f, "100000002004087734272.000000000" },  // large values keep fixed notation too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (formatted (c.value), juce::String (c.text));
        // No value, however large or small, may be written with an exponent.
        EXPECT_FALSE (formatted (c.value).containsAnyOf ("eE"));
    }
}

TEST (DebugCsvFormat, CommaOnlyAfterEarlierValues)
{
    // An empty line gets the bare number. Any earlier text, even a single value, gets a comma
    // before the new one.
    EXPECT_EQ (formatted (0.5f), "0.500000000");
    EXPECT_EQ (formatted (0.5f, "7"), "7,0.500000000");
    EXPECT_EQ (formatted (-1.0f, "7,0.500000000"), "7,0.500000000,-1.000000000");
}

TEST (DebugCsvFormat, HeaderLine)
{
    const juce::String expected =
        "block,streamSample,timingSample,sampleRate,detailPercent,thresholdDb,thresholdAmp,sensitivity,holdMs,bodyHoldMs,"
        "inputHpfHz,inputLpfHz,rawFramePeak,adaptiveSustainGain,suppressedFrameMagnitude,rawInputPeak,rawPeak,detectorSignal,"
        "displayPeakLocal,triggerSignalTarget,triggerSignal,normalizedTimingNovelty,frontScore,frontRise,frontRatio,"
        "lowBandNovelty,midBandNovelty,highBandNovelty,lowBandRise,midBandRise,highBandRise,detectorBandMask,"
        "detectorStrongBandMask,frontTrackerActive,frontTrackerPeakSignal,frontTrackerPeakNovelty,"
        "frontTrackerFrontRiseEvidence,frontTrackerDurationSamples,frontTrackerBandConfirmed,candidateStart,"
        "candidateRejected,accepted,inHardHold,thresholdGatePassed,noveltyGatePassed,frontGatePassed,bandGatePassed,"
        "suppressorPhase,suppressorGain,suppressorSuppressionDb,suppressorFastEnv,suppressorBodyEnv,suppressorHoldEnv,"
        "suppressorReopenReferenceEnv,bodyAgeSamples,tailAgeSamples,reopenCooldownSamples,samplesSinceAcceptedHit\n";
    // The header ends with its newline, and its order is the order every row is written in.
    EXPECT_EQ (juce::String (DebugCsvLog::getHeaderLine()), expected);

    // removeDuplicates shrinks the list if any name repeats, so an unchanged size proves every
    // name is unique.
    auto names = debugCsvColumnNames();
    EXPECT_EQ (names.size(), DebugCsvLog::numColumns);
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), DebugCsvLog::numColumns) << "column names are unique";
}

// Every field set to a value of its own: each lands in its column, integers in decimal, flags and
// masks as unsigned numbers, floats with nine decimals.
TEST (DebugCsvFormat, EveryFieldLandsInItsColumn)
{
    DebugCsvRow row;
    row.block = 1001;
    // More than a 32-bit integer holds, so streamSample has to be written at its full width.
    row.streamSample = 9000000001;
    row.timingSample = 1003;
    // 255 must read back as 255 and not as a negative number.
    row.suppressorPhase = 255;
    row.detectorBandMask = 201;
    row.detectorStrongBandMask = 202;
    row.frontTrackerActive = 203;
    row.frontTrackerBandConfirmed = 204;
    row.candidateStart = 205;
    row.candidateRejected = 206;
    row.accepted = 207;
    row.inHardHold = 208;
    row.thresholdGatePassed = 209;
    row.noveltyGatePassed = 210;
    row.frontGatePassed = 211;
    row.bandGatePassed = 212;
    row.bodyAgeSamples = 301;
    row.tailAgeSamples = 302;
    row.reopenCooldownSamples = 303;
    row.frontTrackerDurationSamples = 304;
    // A negative value shows that this column is written signed.
    row.samplesSinceAcceptedHit = -305;
    row.sampleRate = 48000.0f;
    float* const floats[] = {
        &row.detailPercent, &row.thresholdDb, &row.thresholdAmp, &row.sensitivity, &row.holdMs, &row.bodyHoldMs,
        &row.inputHpfHz, &row.inputLpfHz, &row.rawFramePeak, &row.adaptiveSustainGain, &row.suppressedFrameMagnitude,
        &row.rawInputPeak, &row.rawPeak, &row.detectorSignal, &row.displayPeakLocal, &row.triggerSignalTarget,
        &row.triggerSignal, &row.normalizedTimingNovelty, &row.frontScore, &row.frontRise, &row.frontRatio,
        &row.lowBandNovelty, &row.midBandNovelty, &row.highBandNovelty, &row.lowBandRise, &row.midBandRise,
        &row.highBandRise, &row.frontTrackerPeakSignal, &row.frontTrackerPeakNovelty,
        &row.frontTrackerFrontRiseEvidence, &row.suppressorGain, &row.suppressorSuppressionDb, &row.suppressorFastEnv,
        &row.suppressorBodyEnv, &row.suppressorHoldEnv, &row.suppressorReopenReferenceEnv,
    };
    // The values alternate in sign and grow by one: i = 0 gives 1.25, i = 1 gives -2.25, i = 2
    // gives 3.25. A quarter is exact in binary, so each value's nine decimals are known in
    // advance.
    for (size_t i = 0; i < std::size (floats); ++i)
        *floats[i] = (i % 2 == 0 ? 1.0f : -1.0f) * ((float) i + 1.25f);

    struct Column
    {
        const char* name;
        const char* text;
    };
    const Column expected[] = {
        { "block", "1001" },
        { "streamSample", "9000000001" },
        { "timingSample", "1003" },
        { "sampleRate", "48000.000000000" },
        { "detailPercent", "1.250000000" },
        { "thresholdDb", "-2.250000000" },
        { "thresholdAmp", "3.250000000" },
        { "sensitivity", "-4.250000000" },
        { "holdMs", "5.250000000" },
        { "bodyHoldMs", "-6.250000000" },
        { "inputHpfHz", "7.250000000" },
        { "inputLpfHz", "-8.250000000" },
        { "rawFramePeak", "9.250000000" },
        { "adaptiveSustainGain", "-10.250000000" },
        { "suppressedFrameMagnitude", "11.250000000" },
        { "rawInputPeak", "-12.250000000" },
        { "rawPeak", "13.250000000" },
        { "detectorSignal", "-14.250000000" },
        { "displayPeakLocal", "15.250000000" },
        { "triggerSignalTarget", "-16.250000000" },
        { "triggerSignal", "17.250000000" },
        { "normalizedTimingNovelty", "-18.250000000" },
        { "frontScore", "19.250000000" },
        { "frontRise", "-20.250000000" },
        { "frontRatio", "21.250000000" },
        { "lowBandNovelty", "-22.250000000" },
        { "midBandNovelty", "23.250000000" },
        { "highBandNovelty", "-24.250000000" },
        { "lowBandRise", "25.250000000" },
        { "midBandRise", "-26.250000000" },
        { "highBandRise", "27.250000000" },
        { "detectorBandMask", "201" },
        { "detectorStrongBandMask", "202" },
        { "frontTrackerActive", "203" },
        { "frontTrackerPeakSignal", "-28.250000000" },
        { "frontTrackerPeakNovelty", "29.250000000" },
        { "frontTrackerFrontRiseEvidence", "-30.250000000" },
        { "frontTrackerDurationSamples", "304" },
        { "frontTrackerBandConfirmed", "204" },
        { "candidateStart", "205" },
        { "candidateRejected", "206" },
        { "accepted", "207" },
        { "inHardHold", "208" },
        { "thresholdGatePassed", "209" },
        { "noveltyGatePassed", "210" },
        { "frontGatePassed", "211" },
        { "bandGatePassed", "212" },
        { "suppressorPhase", "255" },
        { "suppressorGain", "31.250000000" },
        { "suppressorSuppressionDb", "-32.250000000" },
        { "suppressorFastEnv", "33.250000000" },
        { "suppressorBodyEnv", "-34.250000000" },
        { "suppressorHoldEnv", "35.250000000" },
        { "suppressorReopenReferenceEnv", "-36.250000000" },
        { "bodyAgeSamples", "301" },
        { "tailAgeSamples", "302" },
        { "reopenCooldownSamples", "303" },
        { "samplesSinceAcceptedHit", "-305" },
    };
    // The table must name every column, so adding a column fails here until the table gains its
    // row.
    ASSERT_EQ ((int) std::size (expected), DebugCsvLog::numColumns);

    const auto text = DebugCsvLog::formatRow (row);
    // Every row ends in a single "\n" with no "\r", whatever the platform.
    ASSERT_TRUE (text.endsWith ("\n"));
    EXPECT_FALSE (text.containsChar ('\r'));
    const auto line = splitDebugCsvLine (text.trimCharactersAtEnd ("\n"));
    const auto names = debugCsvColumnNames();
    ASSERT_EQ (line.values.size(), DebugCsvLog::numColumns);
    for (int i = 0; i < DebugCsvLog::numColumns; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        // Besides the value, this checks that the support code's name list agrees with this
        // table's order.
        EXPECT_EQ (names[i], expected[i].name) << "the table follows the header's order";
        EXPECT_EQ (line.values[i], expected[i].text);
    }
}

TEST (DebugCsvFormat, ConstructionValues)
{
    // A default-constructed row, which shows the construction value of each column.
    const auto line = splitDebugCsvLine (DebugCsvLog::formatRow (DebugCsvRow {}).trimCharactersAtEnd ("\n"));
    const auto names = debugCsvColumnNames();
    ASSERT_EQ (line.values.size(), DebugCsvLog::numColumns);
    for (int i = 0; i < DebugCsvLog::numColumns; ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto& value = line.values[i];
        // Only these three columns start away from zero: the two gains at 1 and
        // samplesSinceAcceptedHit at -1.
        if (names[i] == "adaptiveSustainGain" || names[i] == "suppressorGain")
            EXPECT_EQ (value, "1.000000000");
        else if (names[i] == "samplesSinceAcceptedHit")
            EXPECT_EQ (value, "-1");
        else
            EXPECT_TRUE (value == "0" || value == "0.000000000") << value;
    }
}

//==============================================================================
class DebugCsvLogFile : public ::testing::Test
{
protected:
    DebugLogTempFolder temp;
    // Each test gets a new log, so queued rows and counts never carry over from another test.
    std::unique_ptr<DebugCsvLog> log = std::make_unique<DebugCsvLog>();

    // The "logs" folder does not exist yet, so opening the log has to create it.
    juce::File csvFile() const { return temp.file ("logs").getChildFile (DebugCsvLog::fileName); }
};

TEST_F (DebugCsvLogFile, OpeningCreatesTheFolderAndStartsANewFileWithTheHeader)
{
    const auto file = csvFile();
    ASSERT_FALSE (file.getParentDirectory().exists());

    log->open (file);
    ASSERT_TRUE (log->isOpen());
    EXPECT_EQ (file.loadFileAsString(), DebugCsvLog::getHeaderLine());

    // Opening again deletes what the file held (and whatever was still queued).
    log->pushDebugRow (rowAt (5));
    log->flush();
    ASSERT_TRUE (file.appendText ("left over\n"));
    log->pushDebugRow (rowAt (6));
    log->open (file);
    log->flush();
    EXPECT_EQ (file.loadFileAsString(), DebugCsvLog::getHeaderLine());
    EXPECT_EQ (log->getQueuedCount(), 0u);

    // Plain 8-bit text: the first byte is the header's, no byte-order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 0u);
    // 'b' is the first letter of "block", the header's first column.
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[0], 'b');
}

TEST_F (DebugCsvLogFile, FlushWritesQueuedRowsInOrderOnce)
{
    log->open (csvFile());
    // 300 rows fit well inside the ring, so none are dropped.
    for (int64_t t = 0; t < 300; ++t)
        log->pushDebugRow (rowAt (t));
    EXPECT_EQ (log->getQueuedCount(), 300u);
    log->flush();
    EXPECT_EQ (log->getQueuedCount(), 0u);
    // A flush with an empty queue must not write any row a second time.
    log->flush(); // nothing new
    for (int64_t t = 300; t < 310; ++t)
        log->pushDebugRow (rowAt (t));
    log->flush();

    const auto csv = readDebugCsv (csvFile());
    EXPECT_EQ (csv.header + "\n", DebugCsvLog::getHeaderLine());
    ASSERT_EQ (csv.lines.size(), 310u);
    for (size_t i = 0; i < csv.lines.size(); ++i)
    {
        ASSERT_EQ (csv.lines[i].values.size(), DebugCsvLog::numColumns);
        EXPECT_EQ (csv.lines[i].integer ("timingSample"), (int64_t) i);
        // Each line must match formatRow of the same row byte for byte, not only in its
        // timingSample.
        EXPECT_EQ (csv.lines[i].values.joinIntoString (",") + "\n", DebugCsvLog::formatRow (rowAt ((int64_t) i)));
    }
}

// More rows than the ring holds between two flushes: the first 65536 are written, then one line that
// reports how many were lost; later rows reuse the ring's slots.
TEST_F (DebugCsvLogFile, AFullRingLosesTheNewestRowsAndReportsThem)
{
    log->open (csvFile());
    // The block and rate set here are replaced before the flush. The dropped-rows line then shows
    // 81, which proves it takes the block current when it is written.
    log->setCurrentBlock (77, 48000.0f);
    constexpr int lost = 5;
    // The first capacity rows fill the ring, and the last 5 pushes find it full.
    for (int64_t t = 0; t < capacity + lost; ++t)
        log->pushDebugRow (rowAt (t));
    EXPECT_EQ (log->getQueuedCount(), (uint32_t) capacity);
    EXPECT_EQ (log->getDroppedCount(), (uint64_t) lost);

    log->setCurrentBlock (81, 48000.0f);
    log->flush();
    // Writing the report resets the count, so the same losses are never reported twice.
    EXPECT_EQ (log->getDroppedCount(), 0u);

    // These rows are pushed after the flush has emptied the ring, so they find free slots again.
    for (int64_t t = 0; t < 3; ++t)
        log->pushDebugRow (rowAt (1000000 + t));
    log->flush();

    const auto csv = readDebugCsv (csvFile());
    // capacity kept rows, then the one dropped-rows line, then the 3 later rows.
    ASSERT_EQ (csv.lines.size(), (size_t) capacity + 1 + 3);
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ (csv.lines[(size_t) i].integer ("timingSample"), i);

    // The report sits after the rows that were kept and before the rows pushed after the flush,
    // which marks where the gap was.
    const auto& dropped = csv.lines[(size_t) capacity];
    EXPECT_EQ (dropped["block"], "81");
    EXPECT_EQ (dropped["streamSample"], "-1");
    EXPECT_EQ (dropped["timingSample"], "-1");
    EXPECT_EQ (dropped["sampleRate"], "48000.000000000");
    EXPECT_EQ (dropped["adaptiveSustainGain"], "1.000000000");
    EXPECT_EQ (dropped["suppressorGain"], "1.000000000");
    // The last column, samplesSinceAcceptedHit, carries the number of rows lost. A timingSample of
    // -1 marks the line as a report.
    EXPECT_EQ (dropped.values[DebugCsvLog::numColumns - 1], juce::String (lost));
    // Everything else keeps its construction value.
    DebugCsvRow expected;
    expected.block = 81;
    expected.streamSample = -1;
    expected.timingSample = -1;
    expected.sampleRate = 48000.0f;
    expected.samplesSinceAcceptedHit = lost;
    // Comparing the whole line with a default row changed in just these fields proves that every
    // other column keeps its construction value.
    EXPECT_EQ (dropped.values.joinIntoString (",") + "\n", DebugCsvLog::formatRow (expected));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (csv.lines[(size_t) capacity + 1 + (size_t) i].integer ("timingSample"), 1000000 + i);
}

// A folder path taken by a regular file, or a file name taken by a folder: the log stays closed, the
// ring fills and then counts every further row, and flushing writes nothing anywhere.
TEST_F (DebugCsvLogFile, AnUnopenableFileLeavesTheLogClosedAndSilent)
{
    struct Case
    {
        const char* name;
        bool folderIsARegularFile;
    };
    for (const auto& c : { Case { "folder is a regular file", true }, Case { "file name is a folder", false } })
    {
        SCOPED_TRACE (c.name);
        DebugLogTempFolder place;
        const auto folder = place.file ("logs");
        const auto file = folder.getChildFile (DebugCsvLog::fileName);
        // A regular file where the folder should be stops the folder from being created; a folder
        // where the file should be stops the file from being opened.
        if (c.folderIsARegularFile)
            ASSERT_TRUE (folder.replaceWithText ("not a folder"));
        else
            ASSERT_TRUE (file.createDirectory());

        auto closed = std::make_unique<DebugCsvLog>();
        closed->open (file);
        EXPECT_FALSE (closed->isOpen());

        // A closed log still queues rows up to capacity, then only counts them.
        for (int64_t t = 0; t < capacity + 7; ++t)
            closed->pushDebugRow (rowAt (t));
        EXPECT_EQ (closed->getQueuedCount(), (uint32_t) capacity);
        EXPECT_EQ (closed->getDroppedCount(), 7u);
        closed->pushDebugRow (rowAt (0));
        EXPECT_EQ (closed->getDroppedCount(), 8u) << "every further row only raises the count";

        closed->flush();
        EXPECT_EQ (closed->getQueuedCount(), (uint32_t) capacity) << "nothing is drained while closed";
        EXPECT_EQ (closed->getDroppedCount(), 8u) << "the count keeps its value while closed";
        // The log is destroyed before the disk is checked, so its destruction is also shown to
        // write nothing.
        closed.reset();

        if (c.folderIsARegularFile)
        {
            EXPECT_TRUE (folder.existsAsFile());
            EXPECT_EQ (folder.loadFileAsString(), "not a folder");
        }
        else
        {
            EXPECT_TRUE (file.isDirectory());
            EXPECT_EQ (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        }
        // The single entry is the "logs" path made above, as a file or as a folder.
        EXPECT_EQ (place.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "nothing else was created";
    }
}

// One thread pushes while another flushes: every row arrives once, in order, and the rows written
// plus the rows reported lost account for every push.
TEST_F (DebugCsvLogFile, AProducerAndAFlushingThreadHandOverEveryRow)
{
    log->open (csvFile());
    constexpr int64_t total = 4000;
    // Set after the last push. The flushing loop runs until it sees the flag, and the flush after
    // join drains whatever arrived after that loop's last pass.
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        for (int64_t t = 0; t < total; ++t)
        {
            log->pushDebugRow (rowAt (t));
            // Yielding every 64 pushes lets the flushing thread run between pushes, so the two
            // threads take turns on the ring many times.
            if (t % 64 == 0)
                std::this_thread::yield();
        }
        done.store (true);
    });
    while (! done.load())
        log->flush();
    producer.join();
    log->flush();

    const auto csv = readDebugCsv (csvFile());
    int64_t written = 0, lostRows = 0, previous = -1;
    for (const auto& line : csv.lines)
    {
        ASSERT_EQ (line.values.size(), DebugCsvLog::numColumns);
        const auto t = line.integer ("timingSample");
        // rowAt never makes a negative timing sample, so a negative one can only be a dropped-rows
        // line; its last column gives the number lost.
        if (t < 0)
        {
            lostRows += line.integer ("samplesSinceAcceptedHit");
            continue;
        }
        // Strictly increasing samples prove both order and that no row was written twice.
        EXPECT_GT (t, previous);
        previous = t;
        ++written;
    }
    // Every push is either written or counted as lost, with nothing unaccounted for.
    EXPECT_EQ (written + lostRows, total);
}

//==============================================================================
#if ! VANTRELO_DEBUG_LOG
// Without the log, nothing a processor does creates or changes the log's folder or file: construction,
// processing hits, the timer's flush, releaseResources and destruction.
TEST (DebugLogCompiledOut, ProcessorsNeverTouchTheLogsFolder)
{
    EXPECT_FALSE (NewProjectAudioProcessor::debugLogCompiledIn);
    const auto file = NewProjectAudioProcessor::getDebugLogFile();
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE (juce::File::isAbsolutePath (folder.getFullPathName()));
    EXPECT_EQ (file.getFileName(), DebugCsvLog::fileName);

    // The folder or file may already exist from other runs, so the test compares against what was
    // there before and does not require their absence.
    const auto folderExisted = folder.exists();
    const auto fileExisted = file.exists();
    const auto fileSize = file.getSize();
    const auto fileTime = file.getLastModificationTime();

    constexpr double rate = 48000.0;
    // A drum track of 2.4 s at 48 kHz, long enough for the detector to accept hits.
    const auto track = makeDrumTrack (rate, (int) (rate * 2.4), makeGroove (rate, 1));
    {
        auto first = makePreparedProcessor (rate, 512);
        // Two processors with different block sizes, both alive at once.
        auto second = makePreparedProcessor (rate, 256);
        for (auto* p : { first.get(), second.get() })
        {
            auto hits = std::make_unique<NewProjectAudioProcessor::AcceptedHitLog>();
            // The hit log shows that the detector made decisions, so the code that would write the
            // debug log actually ran.
            p->setAcceptedHitLog (hits.get());
            runBlocks (*p, track, fixedBlocks (p == first.get() ? 512 : 256));
            // The hit log is destroyed at the end of this iteration, so the processor must stop
            // pointing at it first.
            p->setAcceptedHitLog (nullptr);
            EXPECT_GT (hits->size(), 0) << "the detector made decisions";
            p->flushDebugLogs();
            p->releaseResources();
        }
    }

    EXPECT_EQ (folder.exists(), folderExisted);
    EXPECT_EQ (file.exists(), fileExisted);
    // Size and modification time are compared only for a file that existed before, since a file
    // that did not exist has neither.
    if (fileExisted)
    {
        EXPECT_EQ (file.getSize(), fileSize);
        EXPECT_EQ (file.getLastModificationTime(), fileTime);
    }
}
#endif
