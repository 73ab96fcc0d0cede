#pragma once

// Property keys of the media entities: items, groups, share participants and share events.

inline constexpr const char* KZMediaItemPropertyPersistentID = "persistentID";
inline constexpr const char* KZMediaItemPropertyMediaType = "mediaType";
inline constexpr const char* KZMediaItemPropertyTitle = "title";
inline constexpr const char* KZMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr const char* KZMediaItemPropertyArtist = "artist";
inline constexpr const char* KZMediaItemPropertyAlbumArtist = "albumArtist";
inline constexpr const char* KZMediaItemPropertyAlbumTrackNumber = "albumTrackNumber";
inline constexpr const char* KZMediaItemPropertyGenre = "genre";
inline constexpr const char* KZMediaItemPropertyComposer = "composer";
inline constexpr const char* KZMediaItemPropertyReleaseDate = "releaseDate";
inline constexpr const char* KZMediaItemPropertyPodcastTitle = "podcastTitle";
inline constexpr const char* KZMediaItemPropertyPlayCount = "KZPlayCountUnified";
inline constexpr const char* KZMediaItemPropertyLastPlayedDate = "KZLastPlayedDateUnified";
inline constexpr const char* KZMediaItemPropertyLastModificationDate = "KZLastModificationDate";
inline constexpr const char* KZMediaItemPropertyLibraryInsertionDate = "KZLibraryInsertionDate";
inline constexpr const char* KZMediaItemPropertyLastSharedFromDate = "KZLastSharedFromDate";
inline constexpr const char* KZMediaItemPropertyLastSharedToDate = "KZLastSharedToDate";
inline constexpr const char* KZMediaItemPropertyDescription = "KZDescription";
inline constexpr const char* KZMediaItemPropertyAssetFileSize = "KZAssetFileSize";
inline constexpr const char* KZMediaItemPropertyLocalFileLocation = "KZLocalFileLocation";

inline constexpr const char* KZMediaItemGroupPropertyName = "name";
inline constexpr const char* KZMediaItemGroupPropertyPersistentID = "playlistPersistentID";
inline constexpr const char* KZMediaItemGroupPropertyDeviceID = "KZGroupDeviceId";
inline constexpr const char* KZMediaItemGroupPropertyLastModificationDate = "KZGroupLastModificationDate";
inline constexpr const char* KZMediaItemGroupPropertyLibraryInsertionDate = "KZGroupLibraryInsertionDate";

inline constexpr const char* KZMediaShareParticipantPropertyEmail = "KZParticipantEmail";
inline constexpr const char* KZMediaShareParticipantPropertyID = "KZParticipantID";
inline constexpr const char* KZMediaShareParticipantPropertyLastSharedToDate = "KZParticipantLastToDate";
inline constexpr const char* KZMediaShareParticipantPropertyLastSharedFromDate = "KZParticipantLastFromDate";
inline constexpr const char* KZMediaShareParticipantPropertyFirstName = "KZParticipantFirstName";
inline constexpr const char* KZMediaShareParticipantPropertyLastName = "KZParticipantLastName";
inline constexpr const char* KZMediaShareParticipantPropertyIDTypeName = "KZParticipantIDTypeName";
inline constexpr const char* KZMediaShareParticipantPropertyOwnerID = "KZParticipantOwnerID";

inline constexpr const char* KZMediaShareToEventPropertyShareDate = "KZToEventDate";
inline constexpr const char* KZMediaShareFromEventPropertyShareDate = "KZFromEventDate";
