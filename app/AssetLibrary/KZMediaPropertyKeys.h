/*
 * Supplies the strings by which predicates and property dictionaries name a property; code passes
 * the constants and compares the text behind them. KZMediaQuery puts them into filters and sort
 * keys, and the library tests use them to fill in new items. Item, group and participant keys are
 * separate sets, so a filter needs the key that fits the query's type: a device filter takes the
 * item key in an item query and the group key in a group query. Compare the strings by content,
 * not by pointer.
 */
#pragma once

// Property keys of the media entities: items, groups, share participants and share events, and the
// names of the special groups.

// Items.
inline constexpr const char* KZMediaItemPropertyPersistentID = "persistentID";
// A key apart from the plain persistent ID. KZMediaQuery looks items up by this one without a
// device filter, whereas lookups by plain persistent ID can be narrowed to a device.
inline constexpr const char* KZMediaItemPropertyGlobalPersistentID = "KZGlobalPersistentID";
// Holds a number. KZMediaQuery::isPredicateNecessary treats a filter of -1 on this key as one that
// can be dropped.
inline constexpr const char* KZMediaItemPropertyMediaType = "mediaType";
// The key that autocompletion searches in, by prefix for short text and by substring for longer
// text.
inline constexpr const char* KZMediaItemPropertyTitle = "title";
inline constexpr const char* KZMediaItemPropertyAlbumTitle = "albumTitle";
// The persistent ID keys of related entities end in "PID", unlike the item's own "persistentID".
// Don't derive one string from another.
inline constexpr const char* KZMediaItemPropertyAlbumPersistentID = "albumPID";
inline constexpr const char* KZMediaItemPropertyArtist = "artist";
inline constexpr const char* KZMediaItemPropertyArtistPersistentID = "artistPID";
inline constexpr const char* KZMediaItemPropertyAlbumArtist = "albumArtist";
inline constexpr const char* KZMediaItemPropertyAlbumArtistPersistentID = "albumArtistPID";
inline constexpr const char* KZMediaItemPropertyGenre = "genre";
inline constexpr const char* KZMediaItemPropertyGenrePersistentID = "genrePID";
inline constexpr const char* KZMediaItemPropertyComposer = "composer";
inline constexpr const char* KZMediaItemPropertyComposerPersistentID = "composerPID";
inline constexpr const char* KZMediaItemPropertyPlaybackDuration = "playbackDuration";
inline constexpr const char* KZMediaItemPropertyAlbumTrackNumber = "albumTrackNumber";
inline constexpr const char* KZMediaItemPropertyAlbumTrackCount = "albumTrackCount";
inline constexpr const char* KZMediaItemPropertyDiscNumber = "discNumber";
inline constexpr const char* KZMediaItemPropertyDiscCount = "discCount";
inline constexpr const char* KZMediaItemPropertyArtwork = "artwork";
inline constexpr const char* KZMediaItemPropertyArtistArtwork = "artistArtwork";
inline constexpr const char* KZMediaItemPropertyArtworkURL = "artworkURL";
inline constexpr const char* KZMediaItemPropertyArtistArtworkURL = "artistArtworkURL";
inline constexpr const char* KZMediaItemPropertyIsCompilation = "isCompilation";
inline constexpr const char* KZMediaItemPropertyReleaseDate = "releaseDate";
// The deletion tests store the absolute string of a file URL here, not a bare path. The file it
// points to goes once the item's deletion is saved.
inline constexpr const char* KZMediaItemPropertyAssetURL = "assetURL";
// Names the device an item belongs to. Items on this device carry KZLocalDeviceIdentifier, which
// the local queries filter on.
inline constexpr const char* KZMediaItemPropertyDeviceID = "deviceID";
inline constexpr const char* KZMediaItemPropertyAssetFileName = "KZAssetFileName";
inline constexpr const char* KZMediaItemPropertyAssetFileSize = "KZAssetFileSize";
inline constexpr const char* KZMediaItemPropertyPodcastTitle = "podcastTitle";
inline constexpr const char* KZMediaItemPropertyPodcastPersistentID = "podcastPID";
// The string differs from the constant's name by the ending "Unified", as does the last played
// date below; search for both spellings when tracing a use.
inline constexpr const char* KZMediaItemPropertyPlayCount = "KZPlayCountUnified";
inline constexpr const char* KZMediaItemPropertyLastPlayedDate = "KZLastPlayedDateUnified";
inline constexpr const char* KZMediaItemPropertyLastPlayedPosition = "lastPlayedPosition";
// A number. The queries for local items combine it with the local device's ID; in
// queryForItemsWithMediaType a location of 0 means no filter on it.
inline constexpr const char* KZMediaItemPropertyLocalFileLocation = "KZLocalFileLocation";
inline constexpr const char* KZMediaItemPropertyLocalFileOrigin = "KZLocalFileOrigin";
inline constexpr const char* KZMediaItemPropertyLastModificationDate = "KZLastModificationDate";
inline constexpr const char* KZMediaItemPropertyLibraryInsertionDate = "KZLibraryInsertionDate";
// Group names as seen from an item, used to find the items of named groups. A group's own name has
// a different key, KZMediaItemGroupPropertyName.
inline constexpr const char* KZMediaItemPropertyGroupNames = "KZGroupNames";
inline constexpr const char* KZMediaItemPropertyContainerFileType = "KZContainerFileType";
inline constexpr const char* KZMediaItemPropertyAudioCodecs = "KZAudioCodecs";
inline constexpr const char* KZMediaItemPropertyVideoCodecs = "KZVideoCodecs";
inline constexpr const char* KZMediaItemPropertyDescription = "KZDescription";
inline constexpr const char* KZMediaItemPropertyContainerBitRate = "KZContainerBitRate";
inline constexpr const char* KZMediaItemPropertyAudioBitRate = "KZAudioBitRate";
inline constexpr const char* KZMediaItemPropertyVideoBitRate = "KZVideoBitRate";
inline constexpr const char* KZMediaItemPropertyVideoProfile = "KZVideoProfile";
inline constexpr const char* KZMediaItemPropertyVideoProfileLevel = "KZVideoProfileLevel";
inline constexpr const char* KZMediaItemPropertyVideoBFrameLevel = "KZVideoBFrameLevel";
inline constexpr const char* KZMediaItemPropertyVideoWidth = "KZVideoWidth";
inline constexpr const char* KZMediaItemPropertyVideoHeight = "KZVideoHeight";
inline constexpr const char* KZMediaItemPropertyVideoFrameRate = "KZVideoFrameRate";
inline constexpr const char* KZMediaItemPropertyAudioProfile = "KZAudioProfile";
inline constexpr const char* KZMediaItemPropertyAudioProfileLevel = "KZAudioProfileLevel";
inline constexpr const char* KZMediaItemPropertyAudioChannelCount = "KZAudioChannelCount";
inline constexpr const char* KZMediaItemPropertyAudioSampleRate = "KZAudioSampleRate";
inline constexpr const char* KZMediaItemPropertyAudioSampleFormat = "KZAudioSampleFormat";
inline constexpr const char* KZMediaItemPropertyShareURL = "KZShareURL";
// The string has "Item" in it, which the constant's name lacks. Filters for items inside given
// groups use this key, not the group's own persistent ID.
inline constexpr const char* KZMediaItemPropertyGroupIDs = "KZItemGroupIDs";
// A number read as bits, so filters on it use BitsSet rather than EqualTo. A value of 6, for
// example, carries both 2 and 4.
inline constexpr const char* KZMediaItemPropertyShareState = "KZShareState";
inline constexpr const char* KZMediaItemPropertySharedMaster = "KZSharedMaster";
inline constexpr const char* KZMediaItemPropertyFlags = "KZItemFlags";
inline constexpr const char* KZMediaItemPropertyMediaSource = "KZMediaSource";
inline constexpr const char* KZMediaItemPropertyShareToEvents = "KZShareToEvents";
inline constexpr const char* KZMediaItemPropertyShareFromEvents = "KZShareFromEvents";
// Recipients of an item. A query with an empty participant list compares this key with null
// instead of dropping the filter.
inline constexpr const char* KZMediaItemPropertySharedToIDs = "KZSharedToIDs";
// The counterpart for senders, with the same treatment of an empty participant list.
inline constexpr const char* KZMediaItemPropertySharedFromIDs = "KZSharedFromIDs";
inline constexpr const char* KZMediaItemPropertyLastSharedToDate = "KZLastSharedToDate";
inline constexpr const char* KZMediaItemPropertyLastSharedFromDate = "KZLastSharedFromDate";

// Groups.
inline constexpr const char* KZMediaItemGroupPropertyPersistentID = "playlistPersistentID";
// Doubles as the default sort key for the groups of one device. A filter on it, or on the group's
// persistent ID, makes a group query count as a single-group query.
inline constexpr const char* KZMediaItemGroupPropertyName = "name";
// Differs from the item key "deviceID" in prefix and in the case of "Id". The raw attribute of a
// stored group is "deviceId", so neither string can stand in for it.
inline constexpr const char* KZMediaItemGroupPropertyDeviceID = "KZGroupDeviceId";
inline constexpr const char* KZMediaItemGroupPropertyEditable = "KZGroupEditable";
inline constexpr const char* KZMediaItemGroupPropertyLastModificationDate = "KZGroupLastModificationDate";
inline constexpr const char* KZMediaItemGroupPropertyLibraryInsertionDate = "KZGroupLibraryInsertionDate";
// Null under this key marks a root group: queryForRootGroupsFromDevices filters for exactly that.
inline constexpr const char* KZMediaItemGroupPropertyParentGroupIDs = "KZGroupParentGroupIDs";

// Names of special groups.
inline constexpr const char* KZMediaItemGroupNameDaily = "KZGroupNameDaily";
// These are values to look for under the group name key, not keys themselves.
inline constexpr const char* KZMediaItemGroupNameNewAndPopular = "KZGroupNameNewAndPopular";
inline constexpr const char* KZMediaItemGroupNameSports = "KZGroupNameSports";
inline constexpr const char* KZMediaItemGroupNameEntertainment = "KZGroupNameEntertainment";
inline constexpr const char* KZMediaItemGroupNameMusic = "KZGroupNameMusic";
inline constexpr const char* KZMediaItemGroupNameNewsAndPolitics = "KZGroupNameNewsAndPolitics";
inline constexpr const char* KZMediaItemGroupNameBookmarked = "KZGroupNameBookmarked";
// Here the string repeats the constant's own name, unlike its neighbours, which start with
// "KZGroupName". The cloud root below follows the same pattern, so a prefix test would miss both.
inline constexpr const char* KZMediaItemGroupNamePlayedOnWeb = "KZMediaItemGroupNamePlayedOnWeb";

inline constexpr const char* KZMediaItemSpecialGroupNameCloudRoot = "KZMediaItemSpecialGroupNameCloudRoot";

// Share participants.
inline constexpr const char* KZMediaShareParticipantPropertyEmail = "KZParticipantEmail";
inline constexpr const char* KZMediaShareParticipantPropertyIDType = "KZParticipantIDType";
inline constexpr const char* KZMediaShareParticipantPropertyIDTypeName = "KZParticipantIDTypeName";
// Identifies the participant, whereas the owner ID below tells whose list the participant is on.
// Queries by participant ID usually filter on both.
inline constexpr const char* KZMediaShareParticipantPropertyID = "KZParticipantID";
// Filtered against the cloud account's GUID, if there is one, and the local device identifier.
inline constexpr const char* KZMediaShareParticipantPropertyOwnerID = "KZParticipantOwnerID";
// A value here marks a participant as a recipient; the date below does the same for senders. Both
// strings drop the word "Shared".
inline constexpr const char* KZMediaShareParticipantPropertyLastSharedToDate = "KZParticipantLastToDate";
inline constexpr const char* KZMediaShareParticipantPropertyLastSharedFromDate = "KZParticipantLastFromDate";
inline constexpr const char* KZMediaShareParticipantPropertyFirstName = "KZParticipantFirstName";
inline constexpr const char* KZMediaShareParticipantPropertyLastName = "KZParticipantLastName";
inline constexpr const char* KZMediaShareParticipantPropertyImageURL = "KZParticipantImageURL";
inline constexpr const char* KZMediaShareParticipantPropertyStatus = "KZParticipantStatus";
inline constexpr const char* KZMediaShareParticipantPropertyShareToEvents = "KZParticipantShareToEvents";
inline constexpr const char* KZMediaShareParticipantPropertyShareFromEvents = "KZParticipantShareFromEvents";

// Share events.
inline constexpr const char* KZMediaShareToEventPropertyShareNote = "KZToEventNote";
// Events sharing to others and from others have parallel sets of keys that differ in "To" and
// "From". Mixing them up compiles without complaint.
inline constexpr const char* KZMediaShareToEventPropertyShareDate = "KZToEventDate";
inline constexpr const char* KZMediaShareToEventPropertyShareItem = "KZToEventItem";
inline constexpr const char* KZMediaShareToEventPropertyShareParticipant = "KZToEventParticipant";

inline constexpr const char* KZMediaShareFromEventPropertyShareNote = "KZFromEventNote";
inline constexpr const char* KZMediaShareFromEventPropertyShareDate = "KZFromEventDate";
inline constexpr const char* KZMediaShareFromEventPropertyShareItem = "KZFromEventItem";
inline constexpr const char* KZMediaShareFromEventPropertyShareParticipant = "KZFromEventParticipant";
