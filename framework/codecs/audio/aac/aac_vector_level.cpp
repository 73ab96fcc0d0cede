/*
 * Keeps one process-wide level, set from the processor's features on first use; relaxed atomics
 * suffice because no other data is published through it.
 */
#include "framework/codecs/audio/aac/aac_vector_level.h"

#include <atomic>

namespace {

AACVectorLevel processorVectorLevel()
{
    static const AACVectorLevel level = __builtin_cpu_supports("avx2") ? AACVectorLevel::kAvx2 : AACVectorLevel::kNone;
    return level;
}

std::atomic<AACVectorLevel>& chosenVectorLevel()
{
    static std::atomic<AACVectorLevel> level{processorVectorLevel()};
    return level;
}

}  // namespace

AACVectorLevel ewac_VectorLevel()
{
    return chosenVectorLevel().load(std::memory_order_relaxed);
}

void ewac_SetVectorLevel(AACVectorLevel level)
{
    const AACVectorLevel best = processorVectorLevel();
    // The comparison needs the enum to list its levels from lowest to highest.
    chosenVectorLevel().store(level > best ? best : level, std::memory_order_relaxed);
}
