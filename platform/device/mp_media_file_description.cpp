#include "platform/device/mp_media_file_description.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "platform/device/mp_media_item.h"

namespace {

const std::string* tag(const MPMediaFileDescription& file, const char* key) {
    auto found = file.tags.find(key);
    if (found == file.tags.end() || found->second.empty()) return nullptr;
    return &found->second;
}

std::optional<long> leadingNumber(const std::string& text, std::size_t* end = nullptr) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 9) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == start) return std::nullopt;
    if (end) *end = i;
    return value;
}

// "3/12" gives 3 and 12; "3" gives 3 alone.
void setNumberAndCount(ValueDictionary& properties, const std::string* text, const char* numberKey,
                       const char* countKey) {
    if (!text) return;
    std::size_t end = 0;
    if (auto number = leadingNumber(*text, &end); number && *number > 0) properties[numberKey] = Value(*number);
    const std::size_t slash = text->find('/', end);
    if (slash == std::string::npos) return;
    if (auto count = leadingNumber(text->substr(slash + 1)); count && *count > 0) properties[countKey] = Value(*count);
}

void setNamed(ValueDictionary& properties, const std::string* name, const char* nameKey, const char* idKey,
              const char* kind) {
    if (!name) return;
    properties[nameKey] = Value(*name);
    properties[idKey] = Value(static_cast<long long>(MPMediaFileItemProperties::persistentIDForText(kind, *name)));
}

}  // namespace

std::int64_t MPMediaFileItemProperties::mediaTypeForFile(const MPMediaFileDescription& file) {
    std::optional<long> kind;
    if (const std::string* text = tag(file, "media_type")) kind = leadingNumber(*text);
    const std::string* podcastFlag = tag(file, "podcast");
    const bool podcast = kind == 21 || (!kind && podcastFlag && leadingNumber(*podcastFlag).value_or(0) != 0);
    if (file.hasVideo) {
        if (podcast) return MPMediaTypeVideoPodcast;
        switch (kind.value_or(-1)) {
            case 0:
            case 9: return MPMediaTypeMovie;
            case 10: return MPMediaTypeTVShow;
            case 6: return MPMediaTypeMusicVideo;
            case 23: return MPMediaTypeVideoITunesU;
            default: return MPMediaTypeVideoUnclassified;
        }
    }
    if (podcast) return MPMediaTypePodcast;
    switch (kind.value_or(-1)) {
        case 2: return MPMediaTypeAudioBook;
        case 23: return MPMediaTypeAudioITunesU;
        default: return MPMediaTypeMusic;
    }
}

std::uint64_t MPMediaFileItemProperties::persistentIDForText(const std::string& kind, const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (unsigned char c : kind) mix(c);
    mix(0);
    for (unsigned char c : text) mix(c);
    return hash == 0 ? 1 : hash;
}

NSURL MPMediaFileItemProperties::assetURL(std::uint64_t persistentID, const std::string& extension) {
    std::string ext = extension;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return NSURL::URLWithString("ipod-library://item/item." + percentEncode(ext, "") +
                                "?id=" + std::to_string(persistentID));
}

std::optional<NSDate> MPMediaFileItemProperties::releaseDateFromTag(const std::string& text) {
    if (text.size() < 4) return std::nullopt;
    for (int i = 0; i < 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    const int year = std::stoi(text.substr(0, 4));
    if (year < 1000) return std::nullopt;
    int month = 1;
    int day = 1;
    auto twoDigits = [&text](std::size_t at) -> std::optional<int> {
        if (text.size() < at + 3 || text[at] != '-' || !std::isdigit(static_cast<unsigned char>(text[at + 1])) ||
            !std::isdigit(static_cast<unsigned char>(text[at + 2]))) {
            return std::nullopt;
        }
        return (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
    };
    if (auto m = twoDigits(4); m && *m >= 1 && *m <= 12) {
        month = *m;
        if (auto d = twoDigits(7); d && *d >= 1 && *d <= 31) day = *d;
    }
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&time)));
}

ValueDictionary MPMediaFileItemProperties::propertiesForFile(const std::string& relativePath,
                                                             const MPMediaFileDescription& file) {
    ValueDictionary properties;
    const std::uint64_t id = persistentIDForText("item", relativePath);
    const std::filesystem::path path(relativePath);
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const std::int64_t mediaType = mediaTypeForFile(file);

    properties[MPMediaItemPropertyPersistentID] = Value(static_cast<long long>(id));
    properties[MPMediaItemPropertyMediaType] = Value(static_cast<long long>(mediaType));
    const std::string* title = tag(file, "title");
    properties[MPMediaItemPropertyTitle] = Value(title ? *title : path.stem().string());
    setNamed(properties, tag(file, "album"), MPMediaItemPropertyAlbumTitle, MPMediaItemPropertyAlbumPersistentID, "album");
    setNamed(properties, tag(file, "artist"), MPMediaItemPropertyArtist, MPMediaItemPropertyArtistPersistentID, "artist");
    setNamed(properties, tag(file, "album_artist"), MPMediaItemPropertyAlbumArtist,
             MPMediaItemPropertyAlbumArtistPersistentID, "albumArtist");
    setNamed(properties, tag(file, "genre"), MPMediaItemPropertyGenre, MPMediaItemPropertyGenrePersistentID, "genre");
    setNamed(properties, tag(file, "composer"), MPMediaItemPropertyComposer, MPMediaItemPropertyComposerPersistentID,
             "composer");
    if (mediaType & (MPMediaTypePodcast | MPMediaTypeVideoPodcast)) {
        const std::string* show = tag(file, "album");
        setNamed(properties, show ? show : tag(file, "show"), MPMediaItemPropertyPodcastTitle,
                 MPMediaItemPropertyPodcastPersistentID, "podcast");
    }
    if (file.duration > 0) properties[MPMediaItemPropertyPlaybackDuration] = Value(file.duration);
    setNumberAndCount(properties, tag(file, "track"), MPMediaItemPropertyAlbumTrackNumber,
                      MPMediaItemPropertyAlbumTrackCount);
    setNumberAndCount(properties, tag(file, "disc"), MPMediaItemPropertyDiscNumber, MPMediaItemPropertyDiscCount);
    const std::string* compilation = tag(file, "compilation");
    properties[MPMediaItemPropertyIsCompilation] = Value(compilation && leadingNumber(*compilation).value_or(0) != 0);
    if (const std::string* date = tag(file, "date")) {
        if (auto released = releaseDateFromTag(*date)) properties[MPMediaItemPropertyReleaseDate] = Value(*released);
    }
    if (const std::string* lyrics = tag(file, "lyrics")) properties[MPMediaItemPropertyLyrics] = Value(*lyrics);
    if (const std::string* comment = tag(file, "comment")) properties[MPMediaItemPropertyComments] = Value(*comment);
    if (const std::string* grouping = tag(file, "grouping")) properties[MPMediaItemPropertyUserGrouping] = Value(*grouping);
    properties[MPMediaItemPropertyAssetURL] = Value(assetURL(id, extension));
    properties[MPMediaItemPropertyIsCloudItem] = Value(0);
    return properties;
}
