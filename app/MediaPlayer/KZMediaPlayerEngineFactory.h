#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "app/MediaPlayer/KZMediaPlayer.h"

class KZMediaPlayerController;

// The controller's engine slots, one per engine class.
enum class KZMediaPlayerEngineSlot { AVPlayer, Vortane, FFmpeg, Web, ChromeCast };
inline constexpr int KZMediaPlayerEngineSlotCount = 5;

// The slot whose engine plays a pipeline: 1-3 the platform player, 4 FFmpeg, 5 the framework, 6 the
// web player, 7 the cast receiver; none for any other value.
std::optional<KZMediaPlayerEngineSlot> KZMediaPlayerEngineSlotForPipeline(KZPlaybackPipeline pipeline);

// Makes the engine of a slot for a controller. Each engine registers its maker; a slot without one
// makes no engine, and the controller refuses the pipelines of that slot.
using KZMediaPlayerEngineMaker =
    std::function<KZMediaPlayerPtr(const std::shared_ptr<KZMediaPlayerController>& controller)>;

// Registers (or, with an empty function, removes) the maker of a slot; answers the maker it replaces,
// so a test can put it back.
KZMediaPlayerEngineMaker KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot slot, KZMediaPlayerEngineMaker maker);
bool KZIsMediaPlayerEngineRegistered(KZMediaPlayerEngineSlot slot);
// The registered maker's engine; none without a maker.
KZMediaPlayerPtr KZMakeMediaPlayerEngine(KZMediaPlayerEngineSlot slot,
                                         const std::shared_ptr<KZMediaPlayerController>& controller);
