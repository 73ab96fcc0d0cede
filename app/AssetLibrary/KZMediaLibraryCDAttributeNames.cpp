#include "app/AssetLibrary/KZMediaLibraryCDAttributeNames.h"

#include <map>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

using AttributeMap = std::map<std::string, std::string>;

const AttributeMap& itemAttributes() {
    static const AttributeMap map{
    {KZMediaItemPropertyAlbumArtist, "albumArtist"},
    {KZMediaItemPropertyAlbumArtistPersistentID, "albumArtistPersistentId"},
    {KZMediaItemPropertyAlbumPersistentID, "albumPersistentId"},
    {KZMediaItemPropertyAlbumTitle, "albumTitle"},
    {KZMediaItemPropertyAlbumTrackCount, "albumTrackCount"},
    {KZMediaItemPropertyAlbumTrackNumber, "albumTrackNumber"},
    {KZMediaItemPropertyArtist, "artist"},
    {KZMediaItemPropertyArtistArtworkURL, "artistArtworkUrl"},
    {KZMediaItemPropertyArtistPersistentID, "artistPersistentId"},
    {KZMediaItemPropertyArtworkURL, "artworkUrl"},
    {KZMediaItemPropertyAssetFileName, "assetFileName"},
    {KZMediaItemPropertyAssetFileSize, "assetFileSize"},
    {KZMediaItemPropertyAudioBitRate, "audioBitRate"},
    {KZMediaItemPropertyAudioChannelCount, "audioChannelCount"},
    {KZMediaItemPropertyAudioCodecs, "audioCodecs"},
    {KZMediaItemPropertyAudioProfile, "audioProfile"},
    {KZMediaItemPropertyAudioProfileLevel, "audioProfileLevel"},
    {KZMediaItemPropertyAudioSampleFormat, "audioSampleFormat"},
    {KZMediaItemPropertyAudioSampleRate, "audioSampleRate"},
    {KZMediaItemPropertyComposer, "composer"},
    {KZMediaItemPropertyComposerPersistentID, "composerPersistentId"},
    {KZMediaItemPropertyContainerBitRate, "containerBitRate"},
    {KZMediaItemPropertyContainerFileType, "containerFileType"},
    {KZMediaItemPropertyDeviceID, "deviceId"},
    {KZMediaItemPropertyDiscCount, "discCount"},
    {KZMediaItemPropertyDiscNumber, "discNumber"},
    {KZMediaItemPropertyFlags, "flags"},
    {KZMediaItemPropertyGenre, "genre"},
    {KZMediaItemPropertyGenrePersistentID, "genrePersistentId"},
    {KZMediaItemPropertyGlobalPersistentID, "globalPersistentId"},
    {KZMediaItemPropertyIsCompilation, "isCompilation"},
    {KZMediaItemPropertyDescription, "itemDescription"},
    {KZMediaItemPropertyLastModificationDate, "lastModificationDate"},
    {KZMediaItemPropertyLastPlayedDate, "lastPlayedDate"},
    {KZMediaItemPropertyLastPlayedPosition, "lastPlayedPosition"},
    {KZMediaItemPropertyLibraryInsertionDate, "libraryInsertionDate"},
    {KZMediaItemPropertyLocalFileLocation, "localFileLocation"},
    {KZMediaItemPropertyLocalFileOrigin, "localFileOrigin"},
    {KZMediaItemPropertyMediaType, "mediaType"},
    {KZMediaItemPropertyPersistentID, "persistentId"},
    {KZMediaItemPropertyPlaybackDuration, "playbackDuration"},
    {KZMediaItemPropertyAssetURL, "playbackUrl"},
    {KZMediaItemPropertyPlayCount, "playCount"},
    {KZMediaItemPropertyPodcastPersistentID, "podcastPersistentId"},
    {KZMediaItemPropertyPodcastTitle, "podcastTitle"},
    {KZMediaItemPropertyReleaseDate, "releaseDate"},
    {KZMediaItemPropertySharedMaster, "sharedMaster"},
    {KZMediaItemPropertyShareState, "shareState"},
    {KZMediaItemPropertyShareURL, "shareUrl"},
    {KZMediaItemPropertyTitle, "title"},
    {KZMediaItemPropertyVideoBFrameLevel, "videoBFrameLevel"},
    {KZMediaItemPropertyVideoBitRate, "videoBitRate"},
    {KZMediaItemPropertyVideoCodecs, "videoCodecs"},
    {KZMediaItemPropertyVideoFrameRate, "videoFrameRate"},
    {KZMediaItemPropertyVideoHeight, "videoHeight"},
    {KZMediaItemPropertyVideoProfile, "videoProfile"},
    {KZMediaItemPropertyVideoProfileLevel, "videoProfileLevel"},
    {KZMediaItemPropertyVideoWidth, "videoWidth"},
    {KZMediaItemPropertyLastSharedFromDate, "lastSharedFromDate"},
    {KZMediaItemPropertyLastSharedToDate, "lastSharedToDate"},
    {KZMediaItemPropertyMediaSource, "mediaSource"},
    };
    return map;
}

const AttributeMap& groupAttributes() {
    static const AttributeMap map{
        {KZMediaItemGroupPropertyPersistentID, "persistentId"},
        {KZMediaItemGroupPropertyName, "name"},
        {KZMediaItemGroupPropertyDeviceID, "deviceId"},
        {KZMediaItemGroupPropertyEditable, "editable"},
        {KZMediaItemGroupPropertyLastModificationDate, "lastModificationDate"},
        {KZMediaItemGroupPropertyLibraryInsertionDate, "libraryInsertionDate"},
    };
    return map;
}

const AttributeMap& participantAttributes() {
    static const AttributeMap map{
        {KZMediaShareParticipantPropertyEmail, "email"},
        {KZMediaShareParticipantPropertyIDType, "shareIdType"},
        {KZMediaShareParticipantPropertyIDTypeName, "shareIdTypeName"},
        {KZMediaShareParticipantPropertyID, "shareId"},
        {KZMediaShareParticipantPropertyOwnerID, "ownerId"},
        {KZMediaShareParticipantPropertyImageURL, "imageUrl"},
        {KZMediaShareParticipantPropertyLastSharedToDate, "lastSharedToDate"},
        {KZMediaShareParticipantPropertyLastSharedFromDate, "lastSharedFromDate"},
        {KZMediaShareParticipantPropertyFirstName, "firstName"},
        {KZMediaShareParticipantPropertyLastName, "lastName"},
        {KZMediaShareParticipantPropertyStatus, "status"},
    };
    return map;
}

}  // namespace

std::string storeAttributeForProperty(const std::string& entityName, const std::string& key) {
    const AttributeMap* map = entityName == "MediaItem"               ? &itemAttributes()
                              : entityName == "MediaGroup"            ? &groupAttributes()
                              : entityName == "MediaShareParticipant" ? &participantAttributes()
                                                                      : nullptr;
    if (!map) return {};
    auto found = map->find(key);
    return found == map->end() ? std::string() : found->second;
}
