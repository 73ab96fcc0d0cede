#pragma once

// The message the player screen shows while it waits for media.
inline constexpr const char* KZPlayerBufferingMessageKey = "MP_BUFFERING_PLAYBACK";
