#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// The music library's media kinds, bit masks as the library's queries test them.
enum MPMediaType : std::int64_t {
    MPMediaTypeMusic = 0x1,
    MPMediaTypePodcast = 0x2,
    MPMediaTypeAudioBook = 0x4,
    MPMediaTypeAudioITunesU = 0x8,
    MPMediaTypeAnyAudio = 0xFF,
    MPMediaTypeMovie = 0x100,
    MPMediaTypeTVShow = 0x200,
    MPMediaTypeVideoPodcast = 0x400,
    MPMediaTypeMusicVideo = 0x800,
    MPMediaTypeVideoITunesU = 0x1000,
    MPMediaTypeHomeVideo = 0x2000,
    MPMediaTypeVideoUnclassified = 0x8000,
    MPMediaTypeAnyVideo = 0xFF00,
    MPMediaTypeAny = -1,
};

// Property names of music-library items. Persistent ids are unsigned 64-bit values held in a Value's
// integer (read them back with MPMediaEntity::persistentIDValue); numbers are integers, durations
// seconds, dates dates, the asset URL a URL, the artwork an MPMediaItemArtwork (only for files with a picture).
inline const char* const MPMediaItemPropertyPersistentID = "persistentID";
inline const char* const MPMediaItemPropertyMediaType = "mediaType";
inline const char* const MPMediaItemPropertyTitle = "title";
inline const char* const MPMediaItemPropertyAlbumTitle = "albumTitle";
inline const char* const MPMediaItemPropertyAlbumPersistentID = "albumPID";
inline const char* const MPMediaItemPropertyArtist = "artist";
inline const char* const MPMediaItemPropertyArtistPersistentID = "artistPID";
inline const char* const MPMediaItemPropertyAlbumArtist = "albumArtist";
inline const char* const MPMediaItemPropertyAlbumArtistPersistentID = "albumArtistPID";
inline const char* const MPMediaItemPropertyGenre = "genre";
inline const char* const MPMediaItemPropertyGenrePersistentID = "genrePID";
inline const char* const MPMediaItemPropertyComposer = "composer";
inline const char* const MPMediaItemPropertyComposerPersistentID = "composerPID";
inline const char* const MPMediaItemPropertyPlaybackDuration = "playbackDuration";
inline const char* const MPMediaItemPropertyAlbumTrackNumber = "albumTrackNumber";
inline const char* const MPMediaItemPropertyAlbumTrackCount = "albumTrackCount";
inline const char* const MPMediaItemPropertyDiscNumber = "discNumber";
inline const char* const MPMediaItemPropertyDiscCount = "discCount";
inline const char* const MPMediaItemPropertyArtwork = "artwork";
inline const char* const MPMediaItemPropertyLyrics = "lyrics";
inline const char* const MPMediaItemPropertyIsCompilation = "isCompilation";
inline const char* const MPMediaItemPropertyReleaseDate = "releaseDate";
inline const char* const MPMediaItemPropertyBeatsPerMinute = "beatsPerMinute";
inline const char* const MPMediaItemPropertyComments = "comments";
inline const char* const MPMediaItemPropertyAssetURL = "assetURL";
inline const char* const MPMediaItemPropertyPodcastTitle = "podcastTitle";
inline const char* const MPMediaItemPropertyPodcastPersistentID = "podcastPID";
inline const char* const MPMediaItemPropertyPlayCount = "playCount";
inline const char* const MPMediaItemPropertySkipCount = "skipCount";
inline const char* const MPMediaItemPropertyRating = "rating";
inline const char* const MPMediaItemPropertyLastPlayedDate = "lastPlayedDate";
inline const char* const MPMediaItemPropertyUserGrouping = "userGrouping";
inline const char* const MPMediaItemPropertyBookmarkTime = "bookmarkTime";
// Whether the item lies only in the cloud (a number, 0 or 1).
inline const char* const MPMediaItemPropertyIsCloudItem = "isCloudItem";
inline const char* const MPMediaPlaylistPropertyPersistentID = "playlistPersistentID";
inline const char* const MPMediaPlaylistPropertyName = "name";
inline const char* const MPMediaPlaylistPropertyPlaylistAttributes = "playlistAttributes";
inline const char* const MPMediaPlaylistPropertySeedItems = "seedItems";

// An object of the music library: a bag of property values.
class MPMediaEntity : public NSObject {
public:
    explicit MPMediaEntity(ValueDictionary properties) : properties_(std::move(properties)) {}

    // The value, none when the entity has none.
    Value valueForProperty(const std::string& property) const;
    // Calls the block with each of the properties that has a value, in the order given, until it
    // sets stop.
    void enumerateValuesForProperties(
        const std::vector<std::string>& properties,
        const std::function<void(const std::string& property, const Value& value, bool& stop)>& block) const;
    const ValueDictionary& properties() const { return properties_; }

    // True for the properties a query predicate can test.
    static bool canFilterByProperty(const std::string& property);
    // The unsigned 64-bit value a persistent-id property holds; 0 for none or a non-number.
    static std::uint64_t persistentIDValue(const Value& value);

private:
    ValueDictionary properties_;
};

class MPMediaItem : public MPMediaEntity {
public:
    using MPMediaEntity::MPMediaEntity;
    std::uint64_t persistentID() const { return persistentIDValue(valueForProperty(MPMediaItemPropertyPersistentID)); }
    std::int64_t mediaType() const { return valueForProperty(MPMediaItemPropertyMediaType).integerValue(); }
};

using MPMediaItemPtr = std::shared_ptr<MPMediaItem>;
