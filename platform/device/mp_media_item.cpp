/*
 * Serves reads of a library object's property bag and turns stored ids back into unsigned numbers.
 * A missing key and a key stored with a none value look the same to callers of either read method.
 */
#include "platform/device/mp_media_item.h"

#include <set>

Value MPMediaEntity::valueForProperty(const std::string& property) const {
    auto found = properties_.find(property);
    return found == properties_.end() ? Value() : found->second;
}

void MPMediaEntity::enumerateValuesForProperties(
    const std::vector<std::string>& properties,
    const std::function<void(const std::string& property, const Value& value, bool& stop)>& block) const {
    bool stop = false;
    for (const auto& property : properties) {
        auto found = properties_.find(property);
        // Skipping none values here means the block can use what it gets without checking it
        // first.
        if (found == properties_.end() || found->second.isNone()) continue;
        block(property, found->second, stop);
        if (stop) return;
    }
}

// The names are matched exactly; one that is not in the set, such as the playback duration, gives
// false.
bool MPMediaEntity::canFilterByProperty(const std::string& property) {
    static const std::set<std::string> filterable{
        MPMediaItemPropertyPersistentID,        MPMediaItemPropertyMediaType,
        MPMediaItemPropertyTitle,               MPMediaItemPropertyAlbumTitle,
        MPMediaItemPropertyAlbumPersistentID,   MPMediaItemPropertyArtist,
        MPMediaItemPropertyArtistPersistentID,  MPMediaItemPropertyAlbumArtist,
        MPMediaItemPropertyAlbumArtistPersistentID, MPMediaItemPropertyGenre,
        MPMediaItemPropertyGenrePersistentID,   MPMediaItemPropertyComposer,
        MPMediaItemPropertyComposerPersistentID, MPMediaItemPropertyIsCompilation,
        MPMediaItemPropertyPodcastTitle,        MPMediaItemPropertyPodcastPersistentID,
        MPMediaItemPropertyIsCloudItem,
    };
    return filterable.count(property) != 0;
}

std::uint64_t MPMediaEntity::persistentIDValue(const Value& value) {
    // An id with its top bit set is held as a negative integer, and the cast restores it: -1 reads
    // back as 18446744073709551615. Text gives 0 even when it consists of digits.
    if (value.type() != Value::Type::Integer && value.type() != Value::Type::Bool) return 0;
    return static_cast<std::uint64_t>(value.integerValue());
}
