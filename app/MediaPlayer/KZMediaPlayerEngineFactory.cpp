/*
 * Maps playback pipelines to engine slots and keeps one process-wide table with a maker for each
 * slot. Registration, lookup and creation take the same mutex, so they may run on different
 * threads. A caller first turns a pipeline into a slot, then asks for that slot's engine; both
 * steps can yield nothing.
 */
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"

#include <array>
#include <mutex>

namespace {

struct Makers {
    std::mutex mutex;
    std::array<KZMediaPlayerEngineMaker, KZMediaPlayerEngineSlotCount> makers;
};

Makers& makers() {
    // Built on first use, so a maker registered during static initialization finds the table
    // ready.
    static Makers instance;
    return instance;
}

}  // namespace

std::optional<KZMediaPlayerEngineSlot> KZMediaPlayerEngineSlotForPipeline(KZPlaybackPipeline pipeline) {
    switch (pipeline) {
        case KZPlaybackPipelineAVPlayer:
        case KZPlaybackPipelineAVComposition:
        case KZPlaybackPipelineHLSProxy:
            return KZMediaPlayerEngineSlot::AVPlayer;
        case KZPlaybackPipelineFFmpeg:
            return KZMediaPlayerEngineSlot::FFmpeg;
        case KZPlaybackPipelineVortane:
            return KZMediaPlayerEngineSlot::Vortane;
        case KZPlaybackPipelineWeb:
            return KZMediaPlayerEngineSlot::Web;
        case KZPlaybackPipelineChromeCast:
            return KZMediaPlayerEngineSlot::ChromeCast;
        default:
            return std::nullopt;
    }
}

KZMediaPlayerEngineMaker KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot slot, KZMediaPlayerEngineMaker maker) {
    auto& registry = makers();
    std::lock_guard lock(registry.mutex);
    // After the swap the parameter holds the former maker, empty if the slot had none.
    std::swap(registry.makers[static_cast<int>(slot)], maker);
    return maker;
}

bool KZIsMediaPlayerEngineRegistered(KZMediaPlayerEngineSlot slot) {
    auto& registry = makers();
    std::lock_guard lock(registry.mutex);
    return static_cast<bool>(registry.makers[static_cast<int>(slot)]);
}

KZMediaPlayerPtr KZMakeMediaPlayerEngine(KZMediaPlayerEngineSlot slot,
                                         const std::shared_ptr<KZMediaPlayerController>& controller) {
    // The maker is copied under the lock but called after its release; a maker that itself
    // registers or queries a slot would otherwise deadlock.
    KZMediaPlayerEngineMaker maker;
    {
        auto& registry = makers();
        std::lock_guard lock(registry.mutex);
        maker = registry.makers[static_cast<int>(slot)];
    }
    return maker ? maker(controller) : nullptr;
}
