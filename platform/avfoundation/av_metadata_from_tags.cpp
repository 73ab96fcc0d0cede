/*
 * Turns a demuxer's flat list of name and text pairs into metadata items grouped by format.
 * AVMetadataFromTags drops the structural tags, then sends the others down one of four routes,
 * chosen by the storage kind and by whether the name has a dot. Fixed tables translate generic
 * names into a format's own key and, where there is one, the common key; itemFor builds the item
 * from the table row. The tables do not change once built, so a call alters only its own lists.
 */
#include "platform/avfoundation/av_metadata_from_tags.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>

#include "platform/avfoundation/av_metadata_keys.h"
#include "platform/avfoundation/lowercased.h"

namespace {

// Decides how itemFor reads a tag's text: Text keeps "3/10" whole, Number makes it 3.
enum class Kind { Text, Number };

// One table row. The pointers are not owned; they refer to string constants that last as long as
// the program.
struct Mapping {
    const char* key;
    const char* commonKey;  // "" for none
    Kind kind = Kind::Text;
};

// Lookups match the demuxer's generic name exactly, case included. Every row is text, track and
// disc too, so an ID3 "7/9" keeps its total.
const std::map<std::string, Mapping>& id3Mappings() {
    // Built once, on the first call, even when several threads arrive together. Callers share the
    // one map by reference, which is what lets an iterator from one call's find be compared with
    // another call's end.
    static const std::map<std::string, Mapping> mappings = {
        {"title", {AVMetadataID3MetadataKeyTitleDescription, AVMetadataCommonKeyTitle}},
        {"artist", {AVMetadataID3MetadataKeyLeadPerformer, AVMetadataCommonKeyArtist}},
        {"album", {AVMetadataID3MetadataKeyAlbumTitle, AVMetadataCommonKeyAlbumName}},
        {"genre", {AVMetadataID3MetadataKeyContentType, AVMetadataCommonKeyType}},
        {"composer", {AVMetadataID3MetadataKeyComposer, AVMetadataCommonKeyCreator}},
        {"track", {AVMetadataID3MetadataKeyTrackNumber, ""}},
        {"disc", {AVMetadataID3MetadataKeyPartOfASet, ""}},
        {"album_artist", {AVMetadataID3MetadataKeyBand, ""}},
        {"date", {AVMetadataID3MetadataKeyRecordingTime, AVMetadataCommonKeyCreationDate}},
        {"comment", {AVMetadataID3MetadataKeyComments, AVMetadataCommonKeyDescription}},
        {"copyright", {AVMetadataID3MetadataKeyCopyright, AVMetadataCommonKeyCopyrights}},
        {"publisher", {AVMetadataID3MetadataKeyPublisher, AVMetadataCommonKeyPublisher}},
        {"encoded_by", {AVMetadataID3MetadataKeyEncodedBy, ""}},
        {"encoder", {AVMetadataID3MetadataKeyEncodedWith, AVMetadataCommonKeySoftware}},
        {"language", {AVMetadataID3MetadataKeyLanguage, AVMetadataCommonKeyLanguage}},
        {"lyrics", {AVMetadataID3MetadataKeyUnsynchronizedLyric, ""}},
    };
    return mappings;
}

// Track, disc and compilation are the numeric rows. Here "description" maps to the common
// description key, which the ID3 table gives to "comment".
const std::map<std::string, Mapping>& itemListMappings() {
    static const std::map<std::string, Mapping> mappings = {
        {"title", {AVMetadataiTunesMetadataKeySongName, AVMetadataCommonKeyTitle}},
        {"artist", {AVMetadataiTunesMetadataKeyArtist, AVMetadataCommonKeyArtist}},
        {"album_artist", {AVMetadataiTunesMetadataKeyAlbumArtist, ""}},
        {"album", {AVMetadataiTunesMetadataKeyAlbum, AVMetadataCommonKeyAlbumName}},
        {"genre", {AVMetadataiTunesMetadataKeyUserGenre, AVMetadataCommonKeyType}},
        {"composer", {AVMetadataiTunesMetadataKeyComposer, AVMetadataCommonKeyCreator}},
        {"date", {AVMetadataiTunesMetadataKeyReleaseDate, AVMetadataCommonKeyCreationDate}},
        {"track", {AVMetadataiTunesMetadataKeyTrackNumber, "", Kind::Number}},
        {"disc", {AVMetadataiTunesMetadataKeyDiscNumber, "", Kind::Number}},
        {"compilation", {AVMetadataiTunesMetadataKeyDiscCompilation, "", Kind::Number}},
        {"comment", {AVMetadataiTunesMetadataKeyUserComment, ""}},
        {"encoder", {AVMetadataiTunesMetadataKeyEncodingTool, AVMetadataCommonKeySoftware}},
        {"copyright", {AVMetadataiTunesMetadataKeyCopyright, AVMetadataCommonKeyCopyrights}},
        {"description", {AVMetadataiTunesMetadataKeyDescription, AVMetadataCommonKeyDescription}},
        {"grouping", {AVMetadataiTunesMetadataKeyGrouping, ""}},
        {"lyrics", {AVMetadataiTunesMetadataKeyLyrics, ""}},
    };
    return mappings;
}

// Has no rows for track, disc or lyrics, so undotted movie tags of those names yield no items.
const std::map<std::string, Mapping>& userDataMappings() {
    static const std::map<std::string, Mapping> mappings = {
        {"title", {AVMetadataQuickTimeUserDataKeyFullName, AVMetadataCommonKeyTitle}},
        {"artist", {AVMetadataQuickTimeUserDataKeyArtist, AVMetadataCommonKeyArtist}},
        {"album", {AVMetadataQuickTimeUserDataKeyAlbum, AVMetadataCommonKeyAlbumName}},
        {"genre", {AVMetadataQuickTimeUserDataKeyGenre, AVMetadataCommonKeyType}},
        {"composer", {AVMetadataQuickTimeUserDataKeyComposer, AVMetadataCommonKeyCreator}},
        {"date", {AVMetadataQuickTimeUserDataKeyCreationDate, AVMetadataCommonKeyCreationDate}},
        {"location", {AVMetadataQuickTimeUserDataKeyLocationISO6709, AVMetadataCommonKeyLocation}},
        {"comment", {AVMetadataQuickTimeUserDataKeyComment, ""}},
        {"description", {AVMetadataQuickTimeUserDataKeyDescription, AVMetadataCommonKeyDescription}},
        {"encoder", {AVMetadataQuickTimeUserDataKeySoftware, AVMetadataCommonKeySoftware}},
        {"copyright", {AVMetadataQuickTimeUserDataKeyCopyright, AVMetadataCommonKeyCopyrights}},
        {"author", {AVMetadataQuickTimeUserDataKeyAuthor, AVMetadataCommonKeyAuthor}},
        {"make", {AVMetadataQuickTimeUserDataKeyMake, AVMetadataCommonKeyMake}},
        {"model", {AVMetadataQuickTimeUserDataKeyModel, AVMetadataCommonKeyModel}},
    };
    return mappings;
}

// Common keys of movie metadata keys.
const std::map<std::string, std::string>& movieMetadataCommonKeys() {
    // Looked up with the result of movieMetadataKey, case included: "location.ISO6709" is found,
    // "location.iso6709" is not.
    static const std::map<std::string, std::string> keys = {
        {AVMetadataQuickTimeMetadataKeyTitle, AVMetadataCommonKeyTitle},
        {AVMetadataQuickTimeMetadataKeyArtist, AVMetadataCommonKeyArtist},
        {AVMetadataQuickTimeMetadataKeyAlbum, AVMetadataCommonKeyAlbumName},
        {AVMetadataQuickTimeMetadataKeyGenre, AVMetadataCommonKeyType},
        {AVMetadataQuickTimeMetadataKeyComposer, AVMetadataCommonKeyCreator},
        {AVMetadataQuickTimeMetadataKeyCreationDate, AVMetadataCommonKeyCreationDate},
        {AVMetadataQuickTimeMetadataKeyLocationISO6709, AVMetadataCommonKeyLocation},
        {AVMetadataQuickTimeMetadataKeyDescription, AVMetadataCommonKeyDescription},
        {AVMetadataQuickTimeMetadataKeySoftware, AVMetadataCommonKeySoftware},
        {AVMetadataQuickTimeMetadataKeyMake, AVMetadataCommonKeyMake},
        {AVMetadataQuickTimeMetadataKeyModel, AVMetadataCommonKeyModel},
    };
    return keys;
}

// Structure of the file rather than tags about its content.
bool isContainerTag(const std::string& name) {
    static const std::set<std::string> names = {"major_brand", "minor_version", "compatible_brands", "creation_time"};
    return names.count(name) != 0;
}

// A movie metadata key as the demuxer reports it carries the keys table's reverse-domain prefix,
// which ends in "quicktime."; the key proper follows it.
std::string movieMetadataKey(const std::string& name) {
    const std::string marker = "quicktime.";
    // The search runs on a lower-cased copy so that the marker matches in any case, but the cut is
    // made in the original name, which keeps the capitals of "location.ISO6709". This needs
    // lowercased to keep the length. In "com.x.quicktime.make" the marker is at 6 and 10 long, so
    // the key starts at 16: "make".
    const std::size_t at = lowercased(name).rfind(marker);
    return at == std::string::npos ? name : name.substr(at + marker.size());
}

// The dot tells a movie metadata key from a generic name; no generic name in the tables has one.
bool isMovieMetadataName(const std::string& name) { return name.find('.') != std::string::npos; }

// Skips leading white space, then gathers digits up to the first other character, so " 3/10" gives
// 3. Signs are not accepted: "-1" gives no number, and neither does "two" or an empty text.
Value leadingNumber(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::int64_t number = 0;
    std::size_t digits = 0;
    // The cast is needed because isdigit is undefined for negative char values, which bytes of
    // UTF-8 text can be. Stopping at 18 digits keeps the result at or below 999999999999999999,
    // which fits in 64 bits; further digits are ignored.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 18; ++at, ++digits)
        number = number * 10 + (text[at] - '0');
    // The digit count tells a real "0" from a text without digits.
    if (digits == 0) return Value();
    return Value(static_cast<long long>(number));
}

// Answers null when no value could be read, as for a numeric row with the text "two"; callers test
// for that before storing the item.
AVMetadataItemPtr itemFor(const char* keySpace, const Mapping& mapping, const std::string& text) {
    Value value = mapping.kind == Kind::Number ? leadingNumber(text) : Value(text);
    if (!value) return nullptr;
    return std::make_shared<AVMetadataItem>(keySpace, mapping.key, std::move(value), mapping.commonKey);
}

}  // namespace

AVMetadataByFormat AVMetadataFromTags(AVTagStorage storage, const std::vector<std::pair<std::string, std::string>>& tags) {
    std::vector<AVMetadataItemPtr> id3;
    std::vector<AVMetadataItemPtr> itemList;
    std::vector<AVMetadataItemPtr> movieMetadata;
    std::vector<AVMetadataItemPtr> userData;
    for (const auto& [name, text] : tags) {
        if (isContainerTag(name)) continue;
        // ID3 is settled first, so a dotted name there is kept as a frame identifier and never
        // reaches the movie metadata route.
        if (storage == AVTagStorage::ID3) {
            auto found = id3Mappings().find(name);
            if (found != id3Mappings().end()) {
                if (auto item = itemFor(AVMetadataKeySpaceID3, found->second, text)) id3.push_back(item);
            } else {
                // Frames the demuxer has no generic name for keep their own identifier.
                id3.push_back(std::make_shared<AVMetadataItem>(AVMetadataKeySpaceID3, name, Value(text)));
            }
            continue;
        }
        // Must come before the MPEG-4 branch, whose table has no dotted names and would drop these
        // keys.
        if (isMovieMetadataName(name)) {
            const std::string key = movieMetadataKey(name);
            auto common = movieMetadataCommonKeys().find(key);
            movieMetadata.push_back(std::make_shared<AVMetadataItem>(
                AVMetadataKeySpaceQuickTimeMetadata, key, Value(text),
                common == movieMetadataCommonKeys().end() ? std::string() : common->second));
            continue;
        }
        // An MPEG-4 location falls through to the user data table. Other names missing from the
        // item-list table, such as "make", are dropped here and not tried against user data.
        if (storage == AVTagStorage::MPEG4 && name != "location") {
            auto found = itemListMappings().find(name);
            if (found != itemListMappings().end())
                if (auto item = itemFor(AVMetadataKeySpaceiTunes, found->second, text)) itemList.push_back(item);
            continue;
        }
        auto found = userDataMappings().find(name);
        if (found != userDataMappings().end())
            if (auto item = itemFor(AVMetadataKeySpaceQuickTimeUserData, found->second, text)) userData.push_back(item);
    }
    AVMetadataByFormat formats;
    // These four lines fix the order callers see, whatever the order of the tags. Within a format,
    // items keep tag order and repeated tags give repeated items.
    if (!id3.empty()) formats.emplace_back(AVMetadataFormatID3Metadata, std::move(id3));
    if (!itemList.empty()) formats.emplace_back(AVMetadataFormatiTunesMetadata, std::move(itemList));
    if (!movieMetadata.empty()) formats.emplace_back(AVMetadataFormatQuickTimeMetadata, std::move(movieMetadata));
    if (!userData.empty()) formats.emplace_back(AVMetadataFormatQuickTimeUserData, std::move(userData));
    return formats;
}
