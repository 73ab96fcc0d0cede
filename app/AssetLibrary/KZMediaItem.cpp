#include "app/AssetLibrary/KZMediaItem.h"

#include <array>
#include <utility>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

// Persistent-id and title keys by grouping type.
const std::array<std::pair<const char*, const char*>, 8> kGroupingProperties{{
    {KZMediaItemPropertyPersistentID, KZMediaItemPropertyTitle},
    {KZMediaItemPropertyAlbumPersistentID, KZMediaItemPropertyAlbumTitle},
    {KZMediaItemPropertyArtistPersistentID, KZMediaItemPropertyArtist},
    {KZMediaItemPropertyAlbumArtistPersistentID, KZMediaItemPropertyAlbumArtist},
    {KZMediaItemPropertyComposerPersistentID, KZMediaItemPropertyComposer},
    {KZMediaItemPropertyGenrePersistentID, KZMediaItemPropertyGenre},
    {KZMediaItemGroupPropertyPersistentID, KZMediaItemGroupPropertyName},
    {KZMediaItemPropertyPodcastPersistentID, KZMediaItemPropertyPodcastTitle},
}};

}  // namespace

std::optional<std::string> KZMediaItem::titlePropertyForGroupingType(int groupingType) {
    if (groupingType < 0 || groupingType >= static_cast<int>(kGroupingProperties.size())) return std::nullopt;
    return kGroupingProperties[static_cast<std::size_t>(groupingType)].second;
}

std::optional<std::string> KZMediaItem::persistentIDPropertyForGroupingType(int groupingType) {
    if (groupingType < 0 || groupingType >= static_cast<int>(kGroupingProperties.size())) return std::nullopt;
    return kGroupingProperties[static_cast<std::size_t>(groupingType)].first;
}
