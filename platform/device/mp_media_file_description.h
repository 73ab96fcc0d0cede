#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// What probing a file of the music folder found: its streams, its duration and its container's tags.
struct MPMediaFileDescription {
    bool hasVideo = false;  // a video stream that is not attached cover art
    bool hasAudio = false;
    bool hasArtwork = false;  // a picture attached to the file (cover art)
    double duration = 0;    // seconds; 0 when unknown
    // Container tags by lower-case key, as the demuxer names them ("title", "media_type", "track" ...).
    std::map<std::string, std::string> tags;
};

// Turning a probed file into the values of its music-library item.
class MPMediaFileItemProperties {
public:
    // The item's kind: the MP4 kind tag ("media_type": 0 and 9 movie, 10 TV show, 6 music video, 21
    // podcast, 23 iTunes U, 2 audio book) or the podcast flag ("podcast"), read for a video or a
    // sound file as the kind allows; an untagged video is unclassified (0x8000), a sound file music.
    static std::int64_t mediaTypeForFile(const MPMediaFileDescription& file);
    // A stable non-zero 64-bit id of a text within a kind (FNV-1a over kind, a 0 byte and the text):
    // items by their path relative to the music folder, albums, artists and the rest by their names.
    static std::uint64_t persistentIDForText(const std::string& kind, const std::string& text);
    // "ipod-library://item/item.<ext>?id=<decimal id>", ext lower case.
    static NSURL assetURL(std::uint64_t persistentID, const std::string& extension);
    // The item's properties: persistent id from the relative path, kind, title (falling back to the
    // file name without its extension), album, artist, album artist, genre, composer and their ids,
    // podcast title and id (the album of a podcast), duration, track and disc numbers and counts,
    // compilation flag, release date, lyrics, comments, grouping, asset URL, never a cloud item.
    static ValueDictionary propertiesForFile(const std::string& relativePath, const MPMediaFileDescription& file);
    // A "date" tag's leading year, year-month or year-month-day as a date at midnight UTC; none
    // when it does not start with a plausible year.
    static std::optional<NSDate> releaseDateFromTag(const std::string& text);
};
