#pragma once

// Notifications of the player controller; the object is the controller.
inline constexpr const char* KZMediaPlayerPrepareToPlayProgressNotification =
    "KZMediaPlayerPrepareToPlayProgressNotification";
inline constexpr const char* KZMediaPlayerLoadStateDidChangeNotification = "KZMediaPlayerLoadStateDidChangeNotification";
inline constexpr const char* KZMediaPlayerPlaybackStateDidChangeNotification =
    "KZMediaPlayerPlaybackStateDidChangeNotification";
inline constexpr const char* KZMediaPlayerPlaybackDidFinishNotification = "KZMediaPlayerPlaybackDidFinishNotification";
inline constexpr const char* KZMediaSourceTypeAvailableNotification = "KZMediaSourceTypeAvailableNotification";
inline constexpr const char* KZMediaMediaTypesAvailableNotification = "KZMediaMediaTypesAvailableNotification";
inline constexpr const char* KZMediaDurationAvailableNotification = "KZMediaDurationAvailableNotification";
inline constexpr const char* KZMediaNaturalMovieSizeAvailableNotification = "KZMediaNaturalMovieSizeAvailableNotification";
inline constexpr const char* KZMediaPlayerCurrentPlaybackTimeDidChangeNotification =
    "KZMediaPlayerCurrentPlaybackTimeDidChangeNotification";

// User info of the progress notification: the progress as a float number, negative when unknown.
inline constexpr const char* KZMediaPlayerPrepareToPlayProgressUserInfoKey = "progress";
// User info of the finish notification: 0 played to the end, 1 failed, with the error under "error".
inline constexpr const char* KZMediaPlayerPlaybackDidFinishReasonUserInfoKey =
    "KZMediaPlayerPlaybackDidFinishReasonUserInfoKey";
inline constexpr const char* KZMediaPlayerPlaybackDidFinishErrorUserInfoKey = "error";
inline constexpr int KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded = 0;
inline constexpr int KZMediaPlayerPlaybackDidFinishReasonPlaybackError = 1;

// Notifications of the engines themselves; the object is the engine.
inline constexpr const char* KZMediaPlayerVolumeDidChangeNotification = "KZMediaPlayerVolumeDidChangeNotification";
inline constexpr const char* KZMediaPlayerVolumeDidChangeNotification_UserInfoVolumeKey = "volume";
inline constexpr const char* KZMediaPlayerVolumeSinkDidChangeNotification = "KZMediaPlayerVolumeSinkDidChangeNotification";
inline constexpr const char* KZMediaPlayerVolumeSinkDidChangeNotification_UserInfoVolumeSinkKey = "volumeSink";
