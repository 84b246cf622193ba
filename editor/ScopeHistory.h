#pragma once

#include "processor/DisplayFrame.h"

#include <cstdint>
#include <vector>

namespace vantrelo
{
// The scope's history: one column per pixel of the scope's width, index 0 the oldest, the newest at the
// right. The last 1024 display frames span the whole width, so a column gathers 1024 / width frames (a
// fraction of one above 1024 pixels). Owned by the editor and used on the message thread only.
class ScopeHistory
{
public:
    static constexpr int framesShown = 1024;

    // [message thread] Makes the history w columns wide (at least 1). A new width empties the four arrays
    // and the column being built; the held strength and velocity of the last triggered hit survive.
    // Nothing happens at the current width (no allocation).
    void resize (int w);

    // [any thread] Frames per column at a width: 1024 / max(1, width), in floating point.
    static float framesPerColumnFor (int width) noexcept;

    // [message thread] Takes one display frame (values outside their ranges are clamped, non-finite ones
    // read as 0). When the frame completes a column, the column is pushed; when it completes more than one
    // (widths above 1024), the extra columns repeat the level and held maxima of the column just pushed,
    // without a second hit marker.
    void addFrame (const engine::DisplayFrame& frame, float framesPerColumn) noexcept;

    // [message thread] The width and the columns.
    int width() const noexcept { return (int) levels.size(); }
    const std::vector<float>& getLevels() const noexcept { return levels; }
    const std::vector<uint8_t>& getHitMarks() const noexcept { return hitMarks; }
    const std::vector<float>& getHeldStrengths() const noexcept { return heldStrengths; }
    const std::vector<float>& getHeldVelocities() const noexcept { return heldVelocities; }
    // [message thread] Columns pushed since the history was made, and how many times it was emptied by a new
    // width: a painter that keeps a picture of the history knows from them how far it has scrolled.
    uint64_t getPushCount() const noexcept { return pushCount; }
    uint64_t getGeneration() const noexcept { return generation; }
    // [message thread] Strength and velocity of the last frame that reported a triggered hit.
    float getHeldStrength() const noexcept { return heldStrength; }
    float getHeldVelocity() const noexcept { return heldVelocity; }

private:
    void pushColumn (float level, float strengthMax, float velocityMax, bool hit, float framesPerColumn) noexcept;
    void resetAccumulators() noexcept;

    std::vector<float> levels { 0.0f };
    std::vector<uint8_t> hitMarks { 0 };
    std::vector<float> heldStrengths { 0.0f };
    std::vector<float> heldVelocities { 0.0f };

    float frameCount = 0.0f;
    float levelMax = 0.0f;
    bool columnHasHit = false;
    float hitAgeFrames = 0.0f;
    float chosenHitStrength = 0.0f;
    float heldStrengthMax = 0.0f, heldVelocityMax = 0.0f;
    float heldStrength = 0.0f, heldVelocity = 0.0f;
    uint64_t pushCount = 0, generation = 0;
};

// [any thread] The detection threshold in dB for a "detail" value (limited to 0..1): -8.5 dB at 0 down to
// -46 dB at 1, interpolated linearly between the table's steps of 0.1.
float detailToDecibels (float detail) noexcept;

// [any thread] A level's height in the scope, 0 (centre line) .. 1 (edge): linear in amplitude between
// -46 dB and -8.5 dB; the magnitude is limited to 1, a non-finite level reads as 0.
float mapLevelToDetectionRange (float level) noexcept;

// [any thread] The height of the threshold lines for a "detail" value (non-finite reads as 0): 1 at 0
// (the edges), 0 at 1 (the centre line).
float thresholdLineHeight (float detail) noexcept;
} // namespace vantrelo
