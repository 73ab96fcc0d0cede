#pragma once

#include <functional>

#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_image.h"

// Playback state of an engine and of the controller.
using KZMediaPlaybackState = int;
inline constexpr KZMediaPlaybackState KZMediaPlaybackStateStopped = 0;
inline constexpr KZMediaPlaybackState KZMediaPlaybackStatePlaying = 1;
inline constexpr KZMediaPlaybackState KZMediaPlaybackStatePaused = 2;
inline constexpr KZMediaPlaybackState KZMediaPlaybackStateInterrupted = 3;
inline constexpr KZMediaPlaybackState KZMediaPlaybackStateSeekingForward = 4;
inline constexpr KZMediaPlaybackState KZMediaPlaybackStateSeekingBackward = 5;

// Load state: a set of bits, 0 when nothing is known.
using KZMediaLoadState = int;
inline constexpr KZMediaLoadState KZMediaLoadStateUnknown = 0;
inline constexpr KZMediaLoadState KZMediaLoadStatePlayable = 1;
inline constexpr KZMediaLoadState KZMediaLoadStatePlaythroughOK = 2;
inline constexpr KZMediaLoadState KZMediaLoadStateStalled = 4;
inline constexpr KZMediaLoadState KZMediaLoadStateFailed = 8;

// Track kinds of the media (bits); 0 unknown.
using KZMediaTypes = int;
inline constexpr KZMediaTypes KZMediaTypeVideo = 1;
inline constexpr KZMediaTypes KZMediaTypeAudio = 2;

// Where the media comes from.
using KZMediaSourceType = int;
inline constexpr KZMediaSourceType KZMediaSourceTypeUnknown = 0;
inline constexpr KZMediaSourceType KZMediaSourceTypeFile = 1;
inline constexpr KZMediaSourceType KZMediaSourceTypeStreaming = 2;

// How the picture fills the view; engines treat any other value as fill.
using KZMediaScalingMode = int;
inline constexpr KZMediaScalingMode KZMediaScalingModeAspectFit = 1;
inline constexpr KZMediaScalingMode KZMediaScalingModeAspectFill = 2;
inline constexpr KZMediaScalingMode KZMediaScalingModeFill = 3;

// Thumbnail time option: 1 asks for the exact time; any other value accepts any nearby frame.
inline constexpr int KZMediaThumbnailTimeOptionExact = 1;

// Where the sound goes, as announced with the volume sink notification.
inline constexpr int KZMediaPlayerVolumeSinkDevice = 1;
inline constexpr int KZMediaPlayerVolumeSinkCastReceiver = 2;

// The answer to a thumbnail request: requested time, picture (none on failure), actual time of the
// picture and an error.
using KZMediaPlayerThumbnailHandler =
    std::function<void(double requestedTime, const UIImagePtr& image, double actualTime, const NSErrorPtr& error)>;

// The POSIX error code of the phone's platform for an operation that is not supported, with which a
// picture generator answers a request it cannot serve (the host's own ENOTSUP differs).
inline constexpr long KZPOSIXErrorNotSupported = 45;
