/*
 * Maps media property keys to the bit numbers used in changed-property masks, and reads the
 * initial-import flag out of operation tags. Item keys and group keys have separate tables, each
 * built on the first call of its function and kept from then on. A key missing from its table gets
 * the number just past the highest one in it: 58 after 57 for items, 4 after 3 for groups.
 */
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"

#include <unordered_map>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

int KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName(const std::string& key) {
    // The values are bit positions, not masks: the title's 3 stands for 1 << 3 = 8. Positions run
    // up to 57, with 58 for unknown keys, so a mask of them needs a 64-bit type and a 64-bit
    // shift. The sequence jumps from 36 to 54, so a number can't be derived from a row's place in
    // the table.
    static const std::unordered_map<std::string, int> table = {
        {KZMediaItemPropertyPersistentID, 0},
        {KZMediaItemPropertyGlobalPersistentID, 1},
        {KZMediaItemPropertyMediaType, 2},
        {KZMediaItemPropertyTitle, 3},
        {KZMediaItemPropertyAlbumTitle, 4},
        {KZMediaItemPropertyAlbumPersistentID, 5},
        {KZMediaItemPropertyArtist, 6},
        {KZMediaItemPropertyArtistPersistentID, 7},
        {KZMediaItemPropertyAlbumArtist, 8},
        {KZMediaItemPropertyAlbumArtistPersistentID, 9},
        {KZMediaItemPropertyGenre, 10},
        {KZMediaItemPropertyGenrePersistentID, 11},
        {KZMediaItemPropertyComposer, 12},
        {KZMediaItemPropertyComposerPersistentID, 13},
        {KZMediaItemPropertyPlaybackDuration, 14},
        {KZMediaItemPropertyAlbumTrackNumber, 15},
        {KZMediaItemPropertyAlbumTrackCount, 16},
        {KZMediaItemPropertyDiscNumber, 17},
        {KZMediaItemPropertyDiscCount, 18},
        {KZMediaItemPropertyArtwork, 19},
        {KZMediaItemPropertyArtistArtwork, 20},
        {KZMediaItemPropertyArtworkURL, 21},
        {KZMediaItemPropertyArtistArtworkURL, 22},
        {KZMediaItemPropertyIsCompilation, 23},
        {KZMediaItemPropertyReleaseDate, 24},
        {KZMediaItemPropertyAssetURL, 25},
        {KZMediaItemPropertyDeviceID, 26},
        {KZMediaItemPropertyAssetFileName, 27},
        {KZMediaItemPropertyAssetFileSize, 28},
        {KZMediaItemPropertyLastModificationDate, 29},
        {KZMediaItemPropertyPodcastTitle, 30},
        {KZMediaItemPropertyPodcastPersistentID, 31},
        {KZMediaItemPropertyPlayCount, 32},
        {KZMediaItemPropertyLastPlayedDate, 33},
        {KZMediaItemPropertyLastPlayedPosition, 34},
        {KZMediaItemPropertyLocalFileLocation, 35},
        {KZMediaItemPropertyLocalFileOrigin, 36},
        {KZMediaItemPropertyShareURL, 54},
        {KZMediaItemPropertyShareState, 55},
        {KZMediaItemPropertySharedMaster, 56},
        {KZMediaItemPropertyFlags, 57},
    };
    // An unknown key must not come out as 0, since 0 is the persistent id's bit.
    auto found = table.find(key);
    return found == table.end() ? KZMediaItemPropertyEnumerationUnknown : found->second;
}

int KZMediaLibraryPropertyEnumerations::mediaItemGroupPropertyEnumerationForPropertyName(const std::string& key) {
    // These numbers start again at 0 and overlap the item table: 1 is the name here but the global
    // persistent id there. A mask therefore has meaning only together with the kind of entity it
    // belongs to.
    static const std::unordered_map<std::string, int> table = {
        {KZMediaItemGroupPropertyPersistentID, 0},
        {KZMediaItemGroupPropertyName, 1},
        {KZMediaItemGroupPropertyDeviceID, 2},
        {KZMediaItemGroupPropertyEditable, 3},
    };
    auto found = table.find(key);
    return found == table.end() ? KZMediaItemGroupPropertyEnumerationUnknown : found->second;
}

bool KZMediaLibraryPropertyEnumerations::initialImportOperationTagValueFromOperationTags(const Value& operationTags) {
    const Value& tag = operationTags[KZMediaOperationTagsInitialImportKey];
    // The type is checked before the value, so a tag of another type, such as text, counts as
    // false instead of being converted. A boolean passes the number check.
    return tag.isNumber() && tag.boolValue();
}
