/*
 * Adapts decoding effort to the time available by turning quality features off and on.
 * UpdateScalabilityInfo records each frame in a sliding window and Recompute rebuilds the totals
 * from it. CpuScalability then weighs those totals and the fill of the output queue against a
 * moving budget, and sets the switches and the skip level. It needs at least one decoded frame in
 * the window, and the queue state and reference time must be current before it is called.
 */
#include "framework/video/vistrel/cpu_scalability.h"

#include <algorithm>

namespace {

constexpr uint32_t kWindowSpan = 1000;
constexpr uint32_t kSwitchHold = 500;
constexpr uint32_t kFarAhead = 86400001;

}  // namespace

void TWCpuScalability::UpdateScalabilityInfo(uint32_t decodeTime, uint32_t notes, uint32_t interpolatedCount,
                                             uint32_t postTime, uint32_t timestamp)
{
    // Interpolated frames get no entry of their own; they reach the totals through the
    // interpolatedCount of other frames.
    if (notes & kTWNoteInterpolated) {
        return;
    }
    // Making room before the push keeps the window at kTWWindowEntries or fewer.
    while (window.size() >= kTWWindowEntries) {
        window.pop_front();
    }
    // An entry exactly 1000 old stays: with the front at 5000, a frame at 6000 keeps it and one at
    // 6001 drops it.
    while (!window.empty() && timestamp - window.front().timestamp > kWindowSpan) {
        window.pop_front();
    }
    window.push_back({decodeTime, !(notes & kTWNoteNoPicture), postTime, interpolatedCount, timestamp});
    Recompute();
}

void TWCpuScalability::Recompute()
{
    // Summing afresh means entries dropped from the window need no subtraction.
    sums = {};
    if (window.empty()) {
        return;
    }
    sums.span = window.back().timestamp - window.front().timestamp;
    for (const TWScalabilityEntry& e : window) {
        if (e.decoded) {
            ++sums.decoded;
            sums.decodeTime += e.decodeTime;
        } else {
            ++sums.skipped;
            sums.skipTime += e.decodeTime;
            // Skips that cost nothing are left out of this count so they do not pull down the
            // average cost of a skip.
            if (e.decodeTime != 0) {
                ++sums.skippedWithCost;
            }
        }
        sums.interpolated += e.interpolated;
        sums.postTime += e.postTime;
    }
}

// Grades the queue from 0, starved, to 4, nearly full. With capacity 5, four waiting frames give
// 4, three give 3 and two give 2. Larger queues also need lead time: with capacity 10, seven
// waiting frames give 3 at a lead of 151, 2 at 100 and 1 at 50.
uint32_t TWCpuScalability::QueueHealth() const
{
    const uint32_t w = queue.waiting;
    const uint32_t c = queue.capacity;
    // A decoder behind playback has no lead at all.
    const int32_t signedLead = static_cast<int32_t>(queue.lastDecodedTimestamp - queue.playbackTime);
    const uint32_t lead = signedLead < 0 ? 0 : uint32_t(signedLead);
    if (c <= 7) {
        if (w + 2 > c) {
            return 4;
        }
        if (w > 2) {
            return 3;
        }
        if (w > 1) {
            return 2;
        }
        return w >= 1 && lead > 30 ? 1 : 0;
    }
    if (w + 2 >= c) {
        return 4;
    }
    if (w >= 7 && lead > 150) {
        return 3;
    }
    if (w >= 4 && lead > 66) {
        return 2;
    }
    return w >= 1 ? 1 : 0;
}

// Estimates the post filter's share of the cost, at most three quarters of it. For cost 400 that
// cap is 300; with a smoothing time of 5, 20 frames and 4 interpolated ones, the estimate is 120.
uint32_t TWCpuScalability::PostFilterCost(uint32_t cost) const
{
    const uint32_t threeQuarters = (3 * cost) >> 2;
    if (smoothingTime == 0) {
        return threeQuarters;
    }
    const uint32_t n = sums.decoded + sums.skipped;
    return std::min(static_cast<uint32_t>((n + sums.interpolated) * smoothingTime), threeQuarters);
}

// Can only clear switches, never set them, so it has to run after the upgrades.
void TWCpuScalability::ApplyForbidden()
{
    switches.postFilter &= !forbidden.postFilter;
    switches.upsampling &= !forbidden.upsampling;
    switches.nonReferenceDecoding &= !forbidden.nonReferenceDecoding;
    switches.cpuStep1 &= !forbidden.cpuStep1;
    switches.cpuStep2 &= !forbidden.cpuStep2;
}

void TWCpuScalability::CpuScalability()
{
    // Guards the divisions by sums.decoded below; the switches and budget stay as they were.
    if (sums.decoded == 0) {
        return;
    }
    const uint32_t n = sums.decoded + sums.skipped;
    // Skipped frames per decoded frame, rounded up: 10 decoded and 20 skipped give 29 / 10 = 2. It
    // is 0 exactly when nothing was skipped.
    const uint32_t ratio = (n - 1) / sums.decoded;
    uint32_t step = 0;
    uint32_t leadNeed = 0;
    if (sums.skippedWithCost != 0) {
        // The average skip cost times the decoded count: 10 decoded and 60 spent on 12 costly
        // skips give a step of 50 and a leadNeed of 10.
        step = sums.decoded * sums.skipTime / sums.skippedWithCost;
        leadNeed = 2 * sums.skipTime / sums.skippedWithCost;
    } else if (ratio != 0) {
        step = leadNeed = 100;
    }
    uint32_t health = QueueHealth();
    uint32_t cost = sums.decodeTime + sums.skipTime + sums.postTime;

    // Once set, engaged is not cleared here. Until then the budget stands still and the queue is
    // treated as full, so a queue still filling at the start does not count as overload.
    if (health == 3 || framesPastStart >= 11) {
        engaged = true;
    }
    bool hold = false;
    if (engaged) {
        // Indexed by health. The budget falls much faster than it grows: one pass at health 0
        // takes 20, which needs ten passes at health 4 to win back.
        static constexpr int32_t kBudgetStep[5] = {-20, -10, -2, 1, 2};
        const int32_t moved = int32_t(budget) + kBudgetStep[health];
        budget = uint32_t(std::clamp<int32_t>(moved, kTWBudgetMin, kTWBudgetMax));
    } else {
        hold = true;
        health = 4;
    }

    bool changed = false;
    uint32_t sinceChange = referenceTime - lastSwitchChange;
    if (sinceChange > kSwitchHold) {
        // Each feature dropped lowers the cost estimate, so the next test may spare its feature.
        // With cost 900, budget 700, postTime 250 and health 4, dropping upsampling leaves 650 and
        // the rest stays on.
        if (switches.upsampling && (cost > budget || health <= 2)) {
            switches.upsampling = false;
            cost -= std::min(cost, sums.postTime);
            changed = true;
        }
        if (switches.postFilter && (cost > budget || health <= 3)) {
            switches.postFilter = false;
            cost -= std::min(cost, PostFilterCost(cost));
            changed = true;
        }
        if (switches.cpuStep2 && (cost > budget || health <= 2)) {
            switches.cpuStep2 = false;
            cost = cost * 85 / 100;
            // The else below allows one CPU step per pass, and cpuStep1 goes only once cpuStep2 is
            // off.
            changed = true;
        } else if (switches.cpuStep1 && (cost > budget || health == 0)) {
            switches.cpuStep1 = false;
            cost = (3 * cost) >> 2;
            changed = true;
        }
    }

    if (ratio != 0) {
        const uint32_t ahead = referenceTime - queue.playbackTime;
        // If playback has passed the reference time, the unsigned difference wraps to a huge
        // value, which the upper bound rejects.
        if ((ahead >= leadNeed && ahead < kFarAhead) || health != 0 || hold) {
            if (sinceChange > kSwitchHold) {
                while (cost > budget && skipLevel < 3 && (hold || (skipLevel <= 2 && health == 1))) {
                    ++skipLevel;
                    cost -= std::min(cost, step);
                    changed = true;
                }
                // Levels are given back while a whole step still fits: at level 2, cost 500, step
                // 100 and budget 750, the level returns to 0 at cost 700. A level raised just
                // above cannot be undone here, as cost plus step is then over budget.
                while (cost + step < budget && skipLevel > 0) {
                    --skipLevel;
                    cost += step;
                    changed = true;
                }
            }
            // With a ratio of 2, levels 0 and 1 keep non-reference decoding on and level 2 turns
            // it off.
            switches.nonReferenceDecoding = skipLevel < ratio;
        } else {
            switches.nonReferenceDecoding = false;
        }
    }

    if (changed) {
        lastSwitchChange = referenceTime;
    }
    // Taken again because a change above resets it to 0, which rules out upgrading in the same
    // pass.
    sinceChange = referenceTime - lastSwitchChange;
    if (sinceChange > kSwitchHold && switches.nonReferenceDecoding && skipLevel == 0 && health == 4) {
        bool upgraded = false;
        // The CPU steps are tried before and again after the post filter.
        const auto upgradeCpuSteps = [&] {
            if (!switches.cpuStep1 && 4 * cost / 3 < budget) {
                switches.cpuStep1 = true;
                cost = 4 * cost / 3;
                upgraded = true;
            }
            if (!switches.cpuStep2 && 12 * cost / 10 < budget) {
                switches.cpuStep2 = true;
                cost = 11 * cost / 10;
                upgraded = true;
            }
        };
        upgradeCpuSteps();
        // The estimated filter cost must fit strictly: cost 400 without smoothing needs a budget
        // above 700.
        if (!switches.postFilter && cost + PostFilterCost(cost) < budget) {
            cost += PostFilterCost(cost);
            switches.postFilter = true;
            upgraded = true;
        }
        upgradeCpuSteps();
        if (!switches.upsampling && 2 * cost < budget) {
            switches.upsampling = true;
            upgraded = true;
        }
        if (upgraded) {
            lastSwitchChange = referenceTime;
        }
    }
    ApplyForbidden();
}
