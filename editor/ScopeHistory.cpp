// The scope's history and its intake of display frames, and the scope's vertical scale.
#include "editor/ScopeHistory.h"

#include "editor/EditorAnimation.h"
#include "processor/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace vantrelo
{
namespace
{
// A non-finite value reads as 0 before clamping.
float clamp01 (float value) noexcept
{
    return std::clamp (finiteOrZero (value), 0.0f, 1.0f);
}

// An amplitude from dB; -100 dB or less counts as 0.
float decibelsToAmplitude (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}
} // namespace

void ScopeHistory::resize (int w)
{
    // The width is at least 1, so the newest index w - 1 used by pushColumn always exists.
    const auto columns = std::max (1, w);
    if (columns == width())
        return;

    levels.assign ((size_t) columns, 0.0f);
    hitMarks.assign ((size_t) columns, 0);
    heldStrengths.assign ((size_t) columns, 0.0f);
    heldVelocities.assign ((size_t) columns, 0.0f);
    // The column under construction is dropped together with the arrays. The generation bump tells
    // a painter holding a picture of the old history to redraw it whole.
    frameCount = 0.0f;
    resetAccumulators();
    ++generation;
}

float ScopeHistory::framesPerColumnFor (int width) noexcept
{
    // At width 512 this gives 2 frames per column; at width 2048 it gives 0.5.
    return (float) framesShown / (float) std::max (1, width);
}

void ScopeHistory::resetAccumulators() noexcept
{
    levelMax = 0.0f;
    columnHasHit = false;
    hitAgeFrames = 0.0f;
    chosenHitStrength = 0.0f;
    heldStrengthMax = 0.0f;
    heldVelocityMax = 0.0f;
}

void ScopeHistory::addFrame (const engine::DisplayFrame& frame, float framesPerColumn) noexcept
{
    // A step below this would push more columns than the history has for one frame.
    framesPerColumn = std::max (finiteOrZero (framesPerColumn), 1.0f / (float) std::max (1, width()));

    // Once a hit is chosen, its age grows by one each frame, so at push time it counts frames back
    // from the column's end.
    if (columnHasHit)
        hitAgeFrames += 1.0f;

    // Held values persist from frame to frame until the next triggered frame replaces them.
    if (frame.triggered != 0)
    {
        heldStrength = clamp01 (frame.hitStrength);
        heldVelocity = clamp01 (frame.hitVelocity);
    }

    levelMax = std::max (levelMax, clamp01 (frame.confidence));
    heldStrengthMax = std::max (heldStrengthMax, heldStrength);
    heldVelocityMax = std::max (heldVelocityMax, heldVelocity);

    // Within one column, the hit with the greatest held strength is kept; on a tie, the later hit
    // wins.
    if (frame.hitInFrame != 0 && (! columnHasHit || heldStrength >= chosenHitStrength))
    {
        columnHasHit = true;
        hitAgeFrames = std::clamp (finiteOrZero (frame.hitAge), 0.0f, 1024.0f);
        chosenHitStrength = heldStrength;
    }

    frameCount += 1.0f;
    // Fractional counts carry over between columns. With framesPerColumn = 2.5, a push comes after
    // frame 3 (leaving 0.5), then after frame 5 (leaving 0), so columns alternate between 3 and 2
    // frames.
    if (frameCount < framesPerColumn)
        return;

    // These are copied because resetAccumulators clears them before the extra columns need them.
    const auto level = levelMax, strength = heldStrengthMax, velocity = heldVelocityMax;
    pushColumn (level, strength, velocity, columnHasHit, framesPerColumn);
    frameCount -= framesPerColumn;
    resetAccumulators();

    // Wider than 1024 pixels, one frame spans several columns: they show the same values.
    for (int extra = 0; frameCount >= framesPerColumn && extra < width(); ++extra)
    {
        pushColumn (level, strength, velocity, false, framesPerColumn);
        frameCount -= framesPerColumn;
    }

    // Caps the carried remainder at one column, so a leftover backlog cannot grow.
    frameCount = std::min (frameCount, framesPerColumn);
}

void ScopeHistory::pushColumn (float level, float strengthMax, float velocityMax, bool hit, float framesPerColumn) noexcept
{
    const auto w = width();
    // Counts every column pushed, including repeats, so a painter can shift its picture by the
    // difference.
    ++pushCount;
    const auto shiftLeft = [] (auto& column)
    {
        // Shifts one place left, which drops the oldest column.
        std::move (column.begin() + 1, column.end(), column.begin());
    };

    shiftLeft (levels);
    shiftLeft (hitMarks);
    shiftLeft (heldStrengths);
    shiftLeft (heldVelocities);

    const auto newest = (size_t) (w - 1);
    levels[newest] = clamp01 (level);
    // After the shift the last slot still holds its previous value, so each array's newest slot is
    // written here.
    hitMarks[newest] = 0;
    heldStrengths[newest] = clamp01 (strengthMax);
    heldVelocities[newest] = clamp01 (velocityMax);

    if (! hit)
        return;

    // k is the number of columns back from the newest. With hitAgeFrames = 5 and framesPerColumn =
    // 2, k = 2, so the mark lands at w - 3.
    const auto k = (int) std::floor (hitAgeFrames / std::max (framesPerColumn, 0.001f));
    const auto index = w - 1 - std::max (0, k);
    if (index < 0 || index >= w)
        return; // older than the whole history

    hitMarks[(size_t) index] = 1;
    // A marked column keeps the larger of its own maxima and those of the column that carried the
    // hit.
    heldStrengths[(size_t) index] = std::max (heldStrengths[(size_t) index], clamp01 (strengthMax));
    heldVelocities[(size_t) index] = std::max (heldVelocities[(size_t) index], clamp01 (velocityMax));
}

//==============================================================================
float detailToDecibels (float detail) noexcept
{
    const auto& xs = engine::thresholdTableX;
    const auto& dbs = engine::thresholdTableDb;
    const auto x = std::clamp (detail, 0.0f, 1.0f);

    // This walks to the first table step at or above x and interpolates linearly from the step
    // before it.
    for (size_t i = 1; i < xs.size(); ++i)
    {
        if (xs[i] >= x)
        {
            // The span is guarded so that two equal table x values cannot cause a division by
            // zero.
            const auto span = std::max (1.0e-6f, xs[i] - xs[i - 1]);
            const auto t = (x - xs[i - 1]) / span;
            return dbs[i - 1] + (dbs[i] - dbs[i - 1]) * t;
        }
    }

    return dbs.back();
}

float mapLevelToDetectionRange (float level) noexcept
{
    // lo is the amplitude at the most sensitive detail and hi at the least sensitive. A level of
    // hi maps to 1, and a level of lo or below maps to 0.
    const auto lo = decibelsToAmplitude (detailToDecibels (1.0f));
    const auto hi = decibelsToAmplitude (detailToDecibels (0.0f));
    const auto magnitude = std::min (std::abs (finiteOrZero (level)), 1.0f);
    return std::clamp ((magnitude - lo) / std::max (hi - lo, 0.000001f), 0.0f, 1.0f);
}

float thresholdLineHeight (float detail) noexcept
{
    // Maps detail to dB, then to amplitude, then through the same mapping as the levels, so a
    // column reaches the line exactly when its level reaches the threshold.
    return mapLevelToDetectionRange (decibelsToAmplitude (detailToDecibels (finiteOrZero (detail))));
}
} // namespace vantrelo
