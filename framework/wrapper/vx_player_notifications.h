// The names of the player wrapper's notifications; each text equals its name.
#pragma once

inline const char* const VXPlayerDidCreateMediaHandlerNotification = "VXPlayerDidCreateMediaHandlerNotification";
inline const char* const VXPlayerWillDestroyMediaHandlerNotification = "VXPlayerWillDestroyMediaHandlerNotification";
inline const char* const VXPlayerMediaDidOpenNotification = "VXPlayerMediaDidOpenNotification";
inline const char* const VXPlayerURLDidChangeNotification = "VXPlayerURLDidChangeNotification";
inline const char* const VXPlayerStateDidChangeNotification = "VXPlayerStateDidChangeNotification";
inline const char* const VXPlayerBufferProgressDidChangeNotification = "VXPlayerBufferProgressDidChangeNotification";
inline const char* const VXPlayerMediaElapsedTimeDidChangeNotification =
    "VXPlayerMediaElapsedTimeDidChangeNotification";
inline const char* const VXPlayerMediaDurationDidChangeNotification = "VXPlayerMediaDurationDidChangeNotification";
inline const char* const VXPlayerMediaIdealSizeDidChangeNotification = "VXPlayerMediaIdealSizeDidChangeNotification";
inline const char* const VXPlayerVisualStateDidChangeNotification = "VXPlayerVisualStateDidChangeNotification";
inline const char* const VXPlayerMediaDidConcludeNotification = "VXPlayerMediaDidConcludeNotification";
inline const char* const VXPlayerMediaErrorOccurredNotification = "VXPlayerMediaErrorOccurredNotification";
inline const char* const VXPlayerVolumeDidChangeNotification = "VXPlayerVolumeDidChangeNotification";
inline const char* const VXPlayerMuteDidChangeNotification = "VXPlayerMuteDidChangeNotification";
inline const char* const VXPlayerTracksDidChangeNotification = "VXPlayerTracksDidChangeNotification";
inline const char* const VXPlayerTrackDidStartNotification = "VXPlayerTrackDidStartNotification";
inline const char* const VXPlayerMediaEncodedBitrateDidChangeNotification =
    "VXPlayerMediaEncodedBitrateDidChangeNotification";
inline const char* const VXPlayerVideoAttributesDidChangeNotification = "VXPlayerVideoAttributesDidChangeNotification";
inline const char* const VXPlayerAudioChannelsDidChangeNotification = "VXPlayerAudioChannelsDidChangeNotification";
inline const char* const VXPlayerCodecTypeDidChangeNotification = "VXPlayerCodecTypeDidChangeNotification";
inline const char* const VXPlayerSecurityDidChangeNotification = "VXPlayerSecurityDidChangeNotification";
inline const char* const VXUserInfoOldPlayStateKey = "VXUserInfoOldPlayStateKey";

