// Listing JSON of the cloud, desktop servers and phones to items, groups, participants and share events.

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "platform/foundation/json.h"

namespace {

// Typed reads that ignore values of the wrong type.
std::optional<std::string> jsonText(const Value& object, const char* key) {
    // A missing key and a value of another type both come back as no value. An empty string still
    // counts as present, so callers that mind must test for it.
    if (const auto* text = object[key].asString()) return *text;
    return std::nullopt;
}

std::optional<std::int64_t> jsonInteger(const Value& object, const char* key) {
    const Value& value = object[key];
    // Booleans are excluded explicitly so that a JSON true is not read as the number 1.
    if (value.isNumber() && !value.isBool()) return value.integerValue();
    return std::nullopt;
}

// Milliseconds since 1970 to a date.
std::optional<NSDate> jsonDate(const Value& object, const char* key) {
    // For example 1500000000500 becomes 1500000000.5 seconds; dividing as a double keeps the
    // fraction. A zero is a real date, the start of 1970, and not a missing one.
    if (auto ms = jsonInteger(object, key)) return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(*ms) / 1000.0);
    return std::nullopt;
}

void keepLaterDate(std::optional<NSDate>& kept, const std::optional<NSDate>& candidate) {
    // Keeps a running maximum: a missing candidate changes nothing, and the first real one is
    // taken as it is.
    if (candidate && (!kept || *candidate > *kept)) kept = candidate;
}

// The elements of an array, or the one object given in its place.
ValueArray jsonObjects(const Value& value) {
    // The elements are not checked here, so callers must test each for being a dictionary. Any
    // other kind of value gives an empty array and their loops simply don't run.
    if (const auto* array = value.asArray()) return *array;
    if (value.isDictionary()) return {value};
    return {};
}

}  // namespace

bool KZMediaAPIClient::isHubObjectACollection(const Value& object) {
    // Either type word is enough, and so is a true "is_dir". That flag must be a real boolean: a
    // numeric 1 doesn't count.
    std::string type = jsonText(object, "type").value_or("");
    return type == "folder" || type == "collection" || (object["is_dir"].isBool() && object["is_dir"].boolValue());
}

bool KZMediaAPIClient::isHubObjectDeleted(const Value& object) {
    // A missing status compares unequal to the text, so such an object is not taken for deleted.
    return jsonText(object, "status") == "deleted";
}

bool KZMediaAPIClient::isHubObjectUploading(const Value& object) {
    return jsonText(object, "status") == "uploading";
}

bool KZMediaAPIClient::shouldGUIDisplayItemsCurrentlyUploadingToUnvel() {
    return KZApplicationSettings::sharedInstance()->readBoolForKey("displayUnvelUploadingItemsInGUI");
}

// The result is a bit mask: 2 for shared by me, 4 for shared to me, 6 for both. The text must
// match exactly; anything else, including a missing value, gives 1.
std::int64_t KZMediaAPIClient::shareStateFromString(const std::optional<std::string>& text) {
    if (text == "by_me") return 2;
    if (text == "to_me") return 4;
    if (text == "to_me,by_me") return 6;
    return 1;
}

// A missing or unknown status gives 1, the value createShareParticipants requires before it reads
// a share.
int KZMediaAPIClient::shareStatusFromString(const std::optional<std::string>& text) {
    if (text == "deleted") return 2;
    if (text == "blocked") return 3;
    return 1;
}

// Returns a list because one public recipient can be reached in several ways, and
// createShareParticipants makes one participant for each entry.
std::vector<int> KZMediaAPIClient::shareIDTypeFromString(const std::string& type, const Value& deliveryTypes) {
    if (type == KZCloudShareRecipientTypeEmail) return {1};
    if (type == KZCloudShareRecipientTypeKZCloud) return {2};
    if (type == KZCloudShareRecipientTypeFacebook) return {3};
    if (type == KZCloudShareRecipientTypeTwitter) return {4};
    if (type == KZCloudShareRecipientTypePublicSMS) return {6};
    if (type != KZCloudShareRecipientTypePublic) return {0};
    const auto* deliveries = deliveryTypes.asArray();
    // A public recipient without a delivery array counts as a link (5), but one with an empty
    // array gets the unknown type 0.
    if (!deliveries) return {5};
    if (deliveries->empty()) return {0};
    std::vector<int> types;
    for (const auto& delivery : *deliveries) {
        std::string text = delivery.stringValue();
        // SMS and link deliveries in that order give {6, 5}. An unknown delivery adds 0 instead of
        // being dropped, so the result keeps the array's length.
        types.push_back(text == KZCloudShareRecipientDeliveryTypeSMS ? 6 : text == KZCloudShareRecipientDeliveryTypeLink ? 5 : 0);
    }
    return types;
}

// Not an exact inverse of shareIDTypeFromString. Types 5 and 6 both become the public type, and
// shareDeliveryTypeToString supplies what tells them apart. Type 0 shares the default with 2.
std::string KZMediaAPIClient::shareIDTypeToString(int shareIDType) {
    switch (shareIDType) {
        case 1: return KZCloudShareRecipientTypeEmail;
        case 3: return KZCloudShareRecipientTypeFacebook;
        case 4: return KZCloudShareRecipientTypeTwitter;
        case 5:
        case 6: return KZCloudShareRecipientTypePublic;
        default: return KZCloudShareRecipientTypeKZCloud;
    }
}

// Only the two public types have a delivery type; for the others the caller gets no value.
std::optional<std::string> KZMediaAPIClient::shareDeliveryTypeToString(int shareIDType) {
    if (shareIDType == 5) return KZCloudShareRecipientDeliveryTypeLink;
    if (shareIDType == 6) return KZCloudShareRecipientDeliveryTypeSMS;
    return std::nullopt;
}

// Anything but "music" and "photo" gives 0x8000, including an empty or unknown type.
std::int64_t KZMediaAPIClient::kzMediaTypeForHubMediaType(const std::string& hubMediaType) const {
    if (hubMediaType == "music") return 0x1;
    if (hubMediaType == "photo") return 0x10000;
    return 0x8000;
}

NSURL KZMediaAPIClient::kzPlaybackURL(const std::string& itemID, const std::string& hubMediaType,
                                      const std::shared_ptr<KZDevice>& device) const {
    if (!device) return NSURL();
    unsigned type = device->type();
    if (type == KZDeviceType_PC || type == KZDeviceType_Mobile) {
        // Only this form encodes the item ID; the cloud form below inserts it unchanged.
        return NSURL::URLWithString("pchub://" + device->identifier() + "/" + hubMediaType + "/" + URLEncodedString(itemID));
    }
    if (type == KZDeviceType_Cloud) {
        return NSURL::URLWithString("hub://" + device->identifier() + "/" + hubMediaType + "/" + itemID);
    }
    return NSURL();
}

NSURL KZMediaAPIClient::hubArtworkURLForDefaultPath(const std::optional<std::string>& defaultPath,
                                                    const std::optional<std::string>& basePath, const Value& versionFiles,
                                                    const std::shared_ptr<KZDevice>& device,
                                                    const std::string& preferredURLScheme) {
    if (!device) return NSURL();
    std::string path = defaultPath.value_or("");
    // Only cloud listings have relative paths completed: base "b/" and path "a.jpg" give
    // "b/a.jpg". The rfind call with position 0 is a starts-with test, and "http" covers https as
    // well.
    if (device->type() == KZDeviceType_Cloud && !path.empty() && path.rfind("http", 0) != 0) {
        path = basePath.value_or("") + path;
    }
    // Tested after the base was added, which happens only for a non-empty path. A base path alone
    // therefore doesn't produce a URL.
    if (path.empty()) return NSURL();
    std::string prefix = KZArtworkManager::resolvableArtworkURLPrefixForDevice(*device, preferredURLScheme);
    if (prefix.empty()) return NSURL();
    ValueDictionary designators{{KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath, path}};
    // The base path is passed along separately even when it has already been joined to the default
    // path above.
    if (basePath) designators[KZDeviceResolvableArtworkURLDesignatorKey_BasePath] = *basePath;
    if (versionFiles.isArray()) designators[KZDeviceResolvableArtworkURLDesignatorKey_VersionFiles] = versionFiles;
    // The device decides the final path from the designators. If it finds none, there is no
    // artwork URL.
    auto resolvable = device->resolvableArtworkPathWithArtworkDesignators(designators);
    if (!resolvable) return NSURL();
    return NSURL::URLWithString(prefix + *resolvable);
}

std::shared_ptr<KZMediaItemGroup> KZMediaAPIClient::createKZMediaItemGroupFromJSONObject(const Value& object,
                                                                                        bool utilizeCollectionIDs,
                                                                                        const std::string& deviceID) {
    ValueDictionary properties{{KZMediaItemGroupPropertyDeviceID, deviceID}};
    // Missing fields are left out of the properties instead of being stored as empty text.
    if (auto id = jsonText(object, "id")) properties[KZMediaItemGroupPropertyPersistentID] = *id;
    if (auto title = jsonText(object, "title")) properties[KZMediaItemGroupPropertyName] = *title;
    const Value& parents = object["collection_ids"];
    // The parent IDs are stored only if the caller wants them and there is at least one, so a
    // group without parents lacks the property.
    if (utilizeCollectionIDs && parents.isArray() && parents.count() > 0) {
        properties[KZMediaItemGroupPropertyParentGroupIDs] = parents;
    }
    return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, properties);
}

std::shared_ptr<KZMediaItemGroup> KZMediaAPIClient::createKZMediaItemGroupFromFilePath(const std::string& filePath,
                                                                                      FolderGroups* groups,
                                                                                      const std::string& deviceID,
                                                                                      const std::optional<NSDate>& modDate) {
    // The map is what lets files of one folder share a group, so without it no group is made.
    if (!groups) return nullptr;
    std::string path = filePath;
    // Both separators are brought to one form first, otherwise the same folder could end up under
    // two keys.
    std::replace(path.begin(), path.end(), '\\', '/');
    auto slash = path.rfind('/');
    // "Music\Live\a.mp3" gives folder "Music/Live" and below it the name "Live". A bare file name
    // or an empty path gives the empty folder, so such files share one group with an empty name.
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    auto nameStart = folder.rfind('/');
    std::string name = nameStart == std::string::npos ? folder : folder.substr(nameStart + 1);
    auto found = groups->find(folder);
    if (found != groups->end()) {
        auto inserted = found->second->libraryInsertionDate();
        // The folder's date only moves forward, so it ends up as the latest date among its files
        // whatever order they arrive in.
        if (modDate && (!inserted || *modDate > *inserted)) found->second->setLibraryInsertionDate(*modDate);
        return found->second;
    }
    // The ID contains the whole folder path, not just its name, so "A/Live" and "B/Live" remain
    // separate groups.
    ValueDictionary properties{{KZMediaItemGroupPropertyPersistentID, "group://" + deviceID + "/" + folder},
                               {KZMediaItemGroupPropertyName, name},
                               {KZMediaItemGroupPropertyDeviceID, deviceID}};
    if (modDate) properties[KZMediaItemGroupPropertyLibraryInsertionDate] = *modDate;
    auto group = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, properties);
    (*groups)[folder] = group;
    return group;
}

std::shared_ptr<KZMediaShareParticipant> KZMediaAPIClient::createShareParticipant(const Value& participant,
                                                                                  const std::optional<std::string>& ownerID,
                                                                                  int shareIDType) const {
    if (!participant.isDictionary()) return nullptr;
    auto status = jsonText(participant, "status");
    // A deleted participant is treated as absent, so callers must expect null for well-formed
    // input too.
    if (status == "deleted") return nullptr;
    auto id = jsonText(participant, "id");
    auto username = jsonText(participant, "username");
    auto email = jsonText(participant, "email");
    // This guarantees that at least one of the three is set, which the dereference of the email in
    // the next assignment relies on.
    if (!id && !username && !email) return nullptr;
    ValueDictionary properties;
    // The ID falls back to the username and then to the email. In the same way a username stands
    // in for a missing email below.
    properties[KZMediaShareParticipantPropertyID] = id ? *id : username ? *username : *email;
    if (email || username) properties[KZMediaShareParticipantPropertyEmail] = email ? *email : *username;
    if (ownerID) properties[KZMediaShareParticipantPropertyOwnerID] = *ownerID;
    if (auto first = jsonText(participant, "first_name")) properties[KZMediaShareParticipantPropertyFirstName] = *first;
    if (auto last = jsonText(participant, "last_name")) properties[KZMediaShareParticipantPropertyLastName] = *last;
    if (auto image = jsonText(participant, "image_url")) properties[KZMediaShareParticipantPropertyImageURL] = *image;
    if (auto type = jsonText(participant, "type"); type && !type->empty()) {
        properties[KZMediaShareParticipantPropertyIDTypeName] = *type;
    }
    if (auto added = jsonDate(participant, "add_date")) properties[KZMediaShareParticipantPropertyLastSharedToDate] = *added;
    properties[KZMediaShareParticipantPropertyIDType] = shareIDType;
    int participantStatus = shareStatusFromString(status);
    // The boolean "blocked" is consulted only when there is no status text: true gives 3, false
    // gives 1. With a status present, the status decides.
    if (!status && participant["blocked"].isBool()) participantStatus = participant["blocked"].boolValue() ? 3 : 1;
    properties[KZMediaShareParticipantPropertyStatus] = participantStatus;
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(properties);
}

// Reads the shares into participants, incoming and outgoing events and the latest dates, and
// returns them as item properties. The share state is rebuilt from the shares that proved usable,
// and the caller's value is replaced.
ValueDictionary KZMediaAPIClient::createShareParticipants(const Value& shares, std::int64_t& shareState,
                                                          const std::optional<std::string>& ownerID) const {
    std::int64_t result = 0;
    std::optional<NSDate> latestToMe;
    std::optional<NSDate> latestByMe;
    ValueArray fromEvents;
    ValueArray toEvents;
    ValueArray participants;
    for (const Value& share : jsonObjects(shares)) {
        if (!share.isDictionary()) continue;
        std::int64_t direction = shareStateFromString(jsonText(share, "share_type"));
        // A deleted or blocked share is skipped before its dates are read, so it affects neither
        // the dates nor the state.
        if (shareStatusFromString(jsonText(share, "status")) != 1) continue;
        std::string note = jsonText(share, "note").value_or("");
        auto modified = jsonDate(share, "mod_date");
        auto added = jsonDate(share, "add_date");
        std::int64_t counted = direction;
        // For incoming shares the share's add date is what counts; the outgoing branch starts from
        // its modification date.
        if (direction & 4) {
            keepLaterDate(latestToMe, added);
            std::size_t before = fromEvents.size();
            for (const Value& sender : jsonObjects(share["sender"])) {
                // Senders get type 2, as their type isn't taken from the JSON, unlike that of
                // recipients.
                auto participant = createShareParticipant(sender, ownerID, 2);
                if (!participant) continue;
                if (modified) participant->setValue(*modified, KZMediaShareParticipantPropertyLastSharedFromDate);
                participants.push_back(Value(participant));
                ValueDictionary event{{KZMediaShareFromEventPropertyShareParticipant, Value(participant)},
                                      {KZMediaShareFromEventPropertyShareNote, note}};
                if (added) event[KZMediaShareFromEventPropertyShareDate] = *added;
                fromEvents.push_back(Value(KZMediaShareFromEvent::mediaShareFromEventWithProperties(event)));
            }
            // An incoming share whose senders were all unusable adds no event, so it must not set
            // its bit in the state either.
            if (fromEvents.size() == before) counted = 0;
        } else if (direction & 2) {
            keepLaterDate(latestByMe, modified);
            std::size_t before = toEvents.size();
            for (const Value& recipient : jsonObjects(share["recipients"])) {
                if (!recipient.isDictionary()) continue;
                // One recipient can produce several participants and events, one for each type
                // returned.
                for (int idType : shareIDTypeFromString(jsonText(recipient, "type").value_or(""), recipient["delivery_types"])) {
                    auto participant = createShareParticipant(recipient, ownerID, idType);
                    if (!participant) continue;
                    const Value sharedTo = participant->valueForProperty(KZMediaShareParticipantPropertyLastSharedToDate);
                    // The recipient may have been added later than the share's own modification
                    // date, so both feed the latest outgoing date.
                    if (const NSDate* date = sharedTo.asDate()) keepLaterDate(latestByMe, *date);
                    participants.push_back(Value(participant));
                    // For SMS recipients the ID and email from the JSON are replaced by one
                    // constant, so these participants all carry the same ID.
                    if (idType == 6) {
                        participant->setValue(KZCloudShareRecipientTypePublicSMS, KZMediaShareParticipantPropertyID);
                        participant->setValue(KZCloudShareRecipientTypePublicSMS, KZMediaShareParticipantPropertyEmail);
                    }
                    ValueDictionary event{{KZMediaShareToEventPropertyShareParticipant, Value(participant)},
                                          {KZMediaShareToEventPropertyShareNote, note}};
                    if (added) event[KZMediaShareToEventPropertyShareDate] = *added;
                    toEvents.push_back(Value(KZMediaShareToEvent::mediaShareToEventWithProperties(event)));
                }
            }
            if (toEvents.size() == before) counted = 0;
        }
        // A usable incoming share (4) and a usable outgoing one (2) together give 6. A share of
        // neither direction adds its 1.
        result |= counted;
    }
    ValueDictionary properties;
    // Empty lists are left out, because the caller takes an empty dictionary to mean that no share
    // was usable.
    if (!fromEvents.empty()) properties[KZMediaItemPropertyShareFromEvents] = fromEvents;
    if (!toEvents.empty()) properties[KZMediaItemPropertyShareToEvents] = toEvents;
    if (!participants.empty()) properties[KZMediaAPIClientShareParticipantsKey] = participants;
    // The latest incoming share date also serves as the insertion date. The caller keeps it for
    // items that are only shared to the user.
    if (latestToMe) {
        properties[KZMediaItemPropertyLibraryInsertionDate] = *latestToMe;
        properties[KZMediaItemPropertyLastSharedFromDate] = *latestToMe;
    }
    if (latestByMe) properties[KZMediaItemPropertyLastSharedToDate] = *latestByMe;
    // Written once at the end and also when nothing was usable, so the caller's earlier value
    // doesn't survive the call.
    shareState = result;
    return properties;
}

ValueDictionary KZMediaAPIClient::createKZMediaItemPropertiesDictionaryFromJSONObject(const Value& object,
                                                                                      bool utilizeCollectionIDs,
                                                                                      const std::shared_ptr<KZDevice>& device,
                                                                                      FolderGroups* groups,
                                                                                      bool* deletedObject) const {
    // Reset before the early return, so a flag reused from a previous object can't carry over.
    if (deletedObject) *deletedObject = false;
    ValueDictionary properties;
    if (!object.isDictionary()) return properties;
    const std::string deviceID = device ? device->identifier() : "";
    auto itemID = jsonText(object, "id");
    auto hubMediaType = jsonText(object, "media_type");
    auto rawFileName = jsonText(object, "file_name");
    std::optional<std::string> fileName;
    // If the percent escapes can't be decoded, the name is kept as it was received.
    if (rawFileName) fileName = stringByReplacingPercentEscapes(*rawFileName).value_or(*rawFileName);
    auto fileSize = jsonInteger(object, "file_size");
    auto status = jsonText(object, "status");
    std::optional<NSDate> releaseDate = jsonDate(object, "create_date");
    // The add date stands in for a missing creation date. The result serves both as the item's
    // release date and as the folder's date candidate.
    if (!releaseDate) releaseDate = jsonDate(object, "add_date");

    std::shared_ptr<KZMediaItemGroup> folderGroup;
    // A file listed without its path lies at the top of the library, like one whose path names no folder:
    // the library's screen shows only folders at its top.
    auto filePath = jsonText(object, "file_path");
    // Folder groups are made only for PC listings, and only if the caller passed a map to collect
    // them.
    if (device && device->type() == KZDeviceType_PC && groups) {
        folderGroup = createKZMediaItemGroupFromFilePath(filePath.value_or(""), groups, deviceID, releaseDate);
        // The top folder has no name of its own: its tile and screen take the library's.
        if (folderGroup && folderGroup->name().value_or("").empty())
            folderGroup->setValue(Value(device->name()), KZMediaItemGroupPropertyName);
        if (folderGroup) properties[KZMediaItemPropertyGroupIDs] = ValueArray{folderGroup->persistentId()};
    }

    // This is a first estimate from the summary text. It stands if there is no share list;
    // otherwise createShareParticipants replaces it.
    std::int64_t shareState = shareStateFromString(jsonText(object, "shared"));
    std::int64_t flags = 0;
    const Value& shares = object["shares"];
    if (shares.isArray() && shares.count() > 0) {
        std::optional<std::string> owner;
        // The owner ID is known only for the cloud account; for other devices participants are
        // created without one.
        if (device && device->type() == KZDeviceType_Cloud) owner = KZCloudDevice::cloudGUID();
        ValueDictionary participants = createShareParticipants(shares, shareState, owner);
        if (!participants.empty()) {
            for (auto& [key, value] : participants) properties[key] = value;
            for (const Value& share : *shares.asArray()) {
                // Bit 2 marks an incoming share not yet viewed. "viewed" must be present as the
                // number 0; a missing value doesn't set the bit.
                if (jsonText(share, "share_type") == "to_me" && jsonInteger(share, "viewed") == 0) flags |= 2;
            }
        } else {
            // Shares were listed but none could be used, for example because all are deleted. The
            // ownership test below then decides whether the item still exists for the user.
            shareState = 0;
        }
    }
    // State 1 needs no correction. Otherwise ownership adds bit 1, so 4 becomes 5 and 0 becomes 1.
    // A state of 0 without ownership means nothing ties the item to the user any more, and it is
    // reported as deleted.
    if (shareState != 1) {
        if (object["media_owner"].isBool() && object["media_owner"].boolValue()) {
            shareState |= 1;
        } else if (shareState == 0 && deletedObject) {
            *deletedObject = true;
        }
    }
    properties[KZMediaItemPropertyShareState] = shareState;
    // True when bit 4 is set and bit 1 is not: 4 and 6 qualify, 5 and 7 don't.
    const bool sharedToMeOnly = (shareState & 5) == 4;

    const Value& collections = object["collection_ids"];
    // Collections are ignored for items the user doesn't own. When they are used, they replace a
    // folder group ID stored above.
    if (utilizeCollectionIDs && !sharedToMeOnly && collections.isArray() && collections.count() > 0) {
        properties[KZMediaItemPropertyGroupIDs] = collections;
    }
    if (deletedObject && !*deletedObject && status == "deleted") {
        *deletedObject = true;
        // The folder group was looked up before the deletion was noticed, so its date may have
        // come from this very file. If the two are equal, the date is cleared again.
        if (folderGroup && releaseDate && folderGroup->libraryInsertionDate() == releaseDate) {
            folderGroup->setValue(Value(), KZMediaItemGroupPropertyLibraryInsertionDate);
        }
    }

    properties[KZMediaItemPropertyVideoCodecs] = KZMediaAPIHelper::kzVideoCodecForHubVideoFormat(jsonText(object, "video_format"));
    properties[KZMediaItemPropertyAudioCodecs] = KZMediaAPIHelper::kzAudioCodecForHubAudioFormat(jsonText(object, "audio_format"));
    properties[KZMediaItemPropertyContainerFileType] = KZMediaAPIHelper::kzContainerFileTypeForHubMimeType(jsonText(object, "mime_type"));
    properties[KZMediaItemPropertyDeviceID] = deviceID;
    if (itemID) {
        NSURL assetURL = kzPlaybackURL(*itemID, hubMediaType.value_or(""), device);
        // The URL is empty for device types without a playback scheme. The item then keeps its ID
        // but has no asset URL.
        if (assetURL) properties[KZMediaItemPropertyAssetURL] = assetURL;
        properties[KZMediaItemPropertyPersistentID] = *itemID;
    }
    if (auto title = jsonText(object, "title")) properties[KZMediaItemPropertyTitle] = *title;
    if (hubMediaType) properties[KZMediaItemPropertyMediaType] = kzMediaTypeForHubMediaType(*hubMediaType);
    if (auto source = jsonText(object, "source")) {
        properties[KZMediaItemPropertyMediaSource] = *source;
        properties[KZMediaItemPropertyLocalFileOrigin] = KZMediaAPIHelper::kzMediaLocalFileOriginForSource(source);
    }
    // Without a source ID from the listing, one is derived from size and file name. A missing or
    // zero size yields none, and the item then has no global ID.
    auto sourceID = jsonText(object, "source_id");
    if (!sourceID && fileSize && *fileSize > 0) {
        sourceID = KZMediaAPIHelper::sourceIDForFileSize(static_cast<std::uint64_t>(*fileSize), fileName.value_or(""));
    }
    if (sourceID) properties[KZMediaItemPropertyGlobalPersistentID] = *sourceID;
    NSURL artworkURL = hubArtworkURLForDefaultPath(jsonText(object, "image_url"), jsonText(object, "image_base_path"),
                                                   object["image_files"], device, "");
    if (artworkURL) properties[KZMediaItemPropertyArtworkURL] = artworkURL;
    if (fileName) properties[KZMediaItemPropertyAssetFileName] = *fileName;
    if (fileSize) properties[KZMediaItemPropertyAssetFileSize] = *fileSize;
    // Must come after the share properties were merged. For the user's own items the add date
    // overwrites the insertion date set there; for items only shared to the user the share date
    // stays.
    if (auto added = jsonDate(object, "add_date"); added && !sharedToMeOnly) {
        properties[KZMediaItemPropertyLibraryInsertionDate] = *added;
    }
    if (auto accessed = jsonDate(object, "access_date")) properties[KZMediaItemPropertyLastPlayedDate] = *accessed;
    if (releaseDate) properties[KZMediaItemPropertyReleaseDate] = *releaseDate;
    // Offsets are in milliseconds and stored in seconds: 90500 becomes 90.5. Up to and including
    // 1000 they are ignored, and the position is kept only if the ownership bit is set.
    if (auto offset = jsonInteger(object, "resume_offset"); offset && *offset > 1000 && (shareState & 1)) {
        properties[KZMediaItemPropertyLastPlayedPosition] = static_cast<double>(*offset) / 1000.0;
    }
    // The same limit applies, so a duration of one second or less is treated as unknown.
    if (auto duration = jsonInteger(object, "duration"); duration && *duration > 1000) {
        properties[KZMediaItemPropertyPlaybackDuration] = static_cast<double>(*duration) / 1000.0;
    }
    // Bit 4 joins the unviewed bit 2 from above; an unviewed item still uploading has flags 6.
    if (status == "uploading") flags |= 4;
    properties[KZMediaItemPropertyFlags] = flags;
    return properties;
}

// An item is built even if the object turns out to be deleted, so callers that care must pass
// deletedObject and check it.
std::shared_ptr<KZMediaItem> KZMediaAPIClient::createKZMediaItemFromJSONObject(const Value& object, bool utilizeCollectionIDs,
                                                                               const std::shared_ptr<KZDevice>& device,
                                                                               FolderGroups* groups,
                                                                               bool* deletedObject) const {
    return KZMediaItem::mediaItemWithProperties(
        createKZMediaItemPropertiesDictionaryFromJSONObject(object, utilizeCollectionIDs, device, groups, deletedObject));
}

// On failure the result is empty and the error is set if the caller gave a place for it. On
// success that place is left untouched, so it should start out as null.
ValueDictionary KZMediaAPIClient::createKZMediaItemPropertiesDictionaryFromJSONData(const NSData& data,
                                                                                    NSErrorPtr* error) const {
    NSErrorPtr parseError;
    Value object = NSJSONSerialization::JSONObjectWithData(data, &parseError);
    if (parseError) {
        if (error) *error = parseError;
        return {};
    }
    // Valid JSON of another shape, such as an array, leaves no parse error, so it needs an error
    // of its own.
    if (!object.isDictionary()) {
        if (error) {
            *error = NSError::errorWithDomain(KZMediaAPIClientErrorDomain, -1,
                                              {{NSLocalizedDescriptionKey, "JSON should contain a dictionary at top level"}});
        }
        return {};
    }
    // A single object is converted without collections or folder groups. With no deletion flag
    // passed, a deleted object comes back as ordinary properties.
    return createKZMediaItemPropertiesDictionaryFromJSONObject(object, false, hubDevice(), nullptr, nullptr);
}
