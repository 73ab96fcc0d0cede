#include <algorithm>
#include <cctype>

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/FacebookManager/KZFBManagerResponseMapper.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZFacebookThumbnailSize.h"
#include "platform/dispatch/queue.h"

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isSharedCloudAssetAddress(const Value& address) {
    const NSURL* url = address.asURL();
    if (!url) return false;
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    return cloud && cloud->isSharedCloudAssetURL(*url);
}

bool isKeptSharedLink(const Value& record) {
    static const std::string kType = KZFacebookManagerKeySharedVideoType;
    const std::string* type = record[kType].asString();
    if (!type) return false;
    const std::string kind = lowercased(*type);
    if (kind == "video") return true;
    return kind == "link" && isSharedCloudAssetAddress(record[KZFacebookManagerKeySharedVideoPageURL]);
}

// Appends the records to a temporary list (created when absent).
void appendTo(Value& list, Value&& records) {
    if (!list.isArray()) list = Value(ValueArray{});
    if (auto* moved = records.asArray()) {
        for (auto& record : *moved) list.asArray()->push_back(std::move(record));
    }
}

// Adds the entries to a temporary table (created when absent); later entries replace earlier ones.
void addTo(Value& table, const ValueDictionary& entries) {
    if (!table.isDictionary()) table = Value(ValueDictionary{});
    for (const auto& [key, value] : entries) (*table.asDictionary())[key] = value;
}

}  // namespace

Value KZFacebookManager::createDictionaryFromResponse(const Value& result, const KZFBManagerResponseMapper& mapper) {
    if (result.isArray() && result.count() > 0 && result[0].isDictionary()) return mapper.remapGraphObject(result[0]);
    return Value(ValueDictionary{});
}

Value KZFacebookManager::createArrayFromResponse(const Value& result, const KZFBManagerResponseMapper& mapper,
                                                 const std::function<bool(const Value&)>& filter) {
    ValueArray records;
    const auto* rows = result.asArray();
    if (!rows) return Value(std::move(records));
    records.reserve(rows->size());
    for (const Value& row : *rows) {
        if (!row.isDictionary()) continue;
        Value record = mapper.remapGraphObject(row);
        if (!filter || filter(record)) records.push_back(std::move(record));
    }
    return Value(std::move(records));
}

Value KZFacebookManager::parseSharedLinkResponse(const Value& result) {
    return createArrayFromResponse(result, KZFBManagerResponseMapper::sharedStreamDataMapper(), isKeptSharedLink);
}

Value KZFacebookManager::unpackLikeActionsResponse(const Value& result) const {
    const auto* rows = result["data"].asArray();
    if (!result.isDictionary() || !rows) return Value(ValueArray{});
    const auto& mapper = KZFBManagerResponseMapper::sharedLikeDataMapper();
    ValueArray records;
    records.reserve(rows->size());
    for (const Value& row : *rows) {
        if (!row.isDictionary()) continue;
        // Only likes of the allowed kinds are kept: their kind is read before the whole row is remapped.
        const Value type = mapper.remappedValue(row, KZFacebookManagerKeyLikeObjectType);
        if (!type.isString() || !allowedLikeActionObjectTypes_.count(lowercased(*type.asString()))) continue;
        records.push_back(mapper.remapGraphObject(row));
    }
    return Value(std::move(records));
}

void KZFacebookManager::assignTemporary(Value& field, Value value, Generation generation) {
    std::lock_guard lock(dataMutex_);
    if (generation == this->generation()) field = std::move(value);
}

void KZFacebookManager::addOnMain(Generation generation, const std::function<void()>& change) {
    DispatchQueue::main()->sync([&] {
        std::lock_guard lock(dataMutex_);
        if (generation == this->generation()) change();
    });
}

void KZFacebookManager::handleUserDataResponse(const Value& result, Generation generation) {
    assignTemporary(meDownloading_, createDictionaryFromResponse(result, KZFBManagerResponseMapper::sharedUserDataMapper()),
                    generation);
}

void KZFacebookManager::handleAppInfoResponse(const Value& result, Generation generation) {
    assignTemporary(applicationInfoDownloading_,
                    createDictionaryFromResponse(result, KZFBManagerResponseMapper::sharedAppInfoDataMapper()), generation);
}

void KZFacebookManager::handleFriendListResponse(const Value& result, Generation generation) {
    const Value rows = createArrayFromResponse(result, KZFBManagerResponseMapper::sharedUserDataMapper(), nullptr);
    ValueDictionary friends;
    for (std::size_t i = 0; i < rows.count(); ++i) {
        if (const auto* uid = rows[i][KZFacebookManagerKeyUserID].asString()) friends[*uid] = rows[i];
    }
    assignTemporary(friendsDownloading_, Value(std::move(friends)), generation);
}

void KZFacebookManager::handleFriendsSharedLinksResponse(const Value& result, Generation generation) {
    assignTemporary(videoLinksSharedByFriendsDownloading_, parseSharedLinkResponse(result), generation);
}

void KZFacebookManager::handleMySharedLinksResponse(const Value& result, Generation generation) {
    assignTemporary(myVideoLinksDownloading_, parseSharedLinkResponse(result), generation);
}

void KZFacebookManager::handleMyUploadedVideosResponse(const Value& result, Generation generation) {
    assignTemporary(myUploadedVideosDownloading_,
                    createArrayFromResponse(result, KZFBManagerResponseMapper::sharedVideoDataMapper(), nullptr), generation);
}

void KZFacebookManager::handleFriendsUploadedVideosResponse(const Value& result, Generation generation) {
    assignTemporary(videosUploadedByFriendsDownloading_,
                    createArrayFromResponse(result, KZFBManagerResponseMapper::sharedVideoDataMapper(), nullptr), generation);
}

void KZFacebookManager::handleTaggedVideosResponse(const Value& result, Generation generation) {
    assignTemporary(myTaggedVideosDownloading_,
                    createArrayFromResponse(result, KZFBManagerResponseMapper::sharedVideoDataMapper(), nullptr), generation);
}

void KZFacebookManager::handleEmbedVideoDetailsResponse(const Value& result, Generation generation) {
    ValueDictionary tables;
    for (const auto& [videoID, video] : result.isDictionary() ? *result.asDictionary() : ValueDictionary{}) {
        const Value& formats = video["format"];
        if (!video.isDictionary() || !formats.isArray()) continue;
        ValueDictionary table;
        for (std::size_t i = 0; i < formats.count(); ++i) {
            const Value& format = formats[i];
            const Value width = objectForKeyExpectedClass(format, "width", Value::Type::Double);
            const Value height = objectForKeyExpectedClass(format, "height", Value::Type::Double);
            const Value picture = objectForKeyExpectedClass(format, "picture", Value::Type::String);
            if (!format.isDictionary() || !width || !height || !picture || picture.asString()->empty()) continue;
            NSURL url = NSURL::URLWithString(*picture.asString());
            if (url) table[thumbnailSizeKey(width.doubleValue(), height.doubleValue())] = Value(url);
        }
        if (!table.empty()) tables[videoID] = Value(std::move(table));
    }
    if (tables.empty()) return;
    addOnMain(generation, [&] { addTo(embeddedVideoThumbnails_, tables); });
}

void KZFacebookManager::handleLinkStatsResponse(const Value& result, Generation generation) {
    ValueDictionary statistics;
    for (std::size_t i = 0; i < result.count() && result.isArray(); ++i) {
        const Value& row = result[i];
        const Value url = objectForKeyExpectedClass(row, "url", Value::Type::String);
        if (!row.isDictionary() || !url) continue;
        ValueDictionary record;
        for (const char* key : {"comment_count", "like_count", "share_count"}) {
            if (Value count = objectForKeyExpectedClass(row, key, Value::Type::Double)) record[key] = count;
        }
        if (!record.empty()) statistics[*url.asString()] = Value(std::move(record));
    }
    if (statistics.empty()) return;
    addOnMain(generation, [&] { addTo(linkStats_, statistics); });
}

void KZFacebookManager::handleFriendsLikeActionsResponse(const Value& result, Generation generation) {
    Value kept = unpackLikeActionsResponse(result);
    if (kept.count() == 0) return;
    addOnMain(generation, [&] { appendTo(friendsVideoLikeActionsDownloading_, std::move(kept)); });
}

void KZFacebookManager::handleMyLikeActionsResponse(const Value& result, Generation generation) {
    Value kept = unpackLikeActionsResponse(result);
    if (kept.count() == 0) return;
    addOnMain(generation, [&] { appendTo(myVideoLikeActionsDownloading_, std::move(kept)); });
}

void KZFacebookManager::handleLikeObjectDetailsResponse(const Value& result, Generation generation) {
    ValueDictionary details;
    for (const auto& [objectID, object] : result.isDictionary() ? *result.asDictionary() : ValueDictionary{}) {
        if (!object.isDictionary()) continue;
        Value record = KZFBManagerResponseMapper::sharedLikeVideoDetailsDataMapper().remapGraphObject(
            Value(ValueDictionary{{"details", object}}));
        if (const auto* id = record[KZFacebookManagerKeyLikeVideoID].asString()) details[*id] = record;
    }
    if (details.empty()) return;
    addOnMain(generation, [&] { addTo(likedObjectDetailsDownloading_, details); });
}
