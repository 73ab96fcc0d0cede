// Facebook answers as the Graph host sends them: the text parsed as JSON, remapped by every record
// mapper, checked for a carried error and handed to the response handlers that need no device, whose
// results the merges then take.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/FacebookManager/KZFBManagerResponseMapper.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DispatchQueue::markMainThread();
    const Value answer = NSJSONSerialization::JSONObjectWithString(std::string(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;
    using Mapper = KZFBManagerResponseMapper;
    for (const Mapper* mapper : {&Mapper::sharedUserDataMapper(), &Mapper::sharedStreamDataMapper(), &Mapper::sharedVideoDataMapper(),
                                 &Mapper::sharedAppInfoDataMapper(), &Mapper::sharedLikeDataMapper(),
                                 &Mapper::sharedLikeVideoDetailsDataMapper()}) {
        if (answer.isDictionary() || answer.isArray()) mapper->remapGraphObject(answer);
        KZFacebookManager::createArrayFromResponse(answer, *mapper, nullptr);
        KZFacebookManager::createDictionaryFromResponse(answer, *mapper);
    }
    KZFacebookManager::errorFromFBResult(answer);
    auto manager = std::make_shared<KZFacebookManager>();
    const auto generation = manager->generation();
    manager->handleUserDataResponse(answer, generation);
    manager->handleFriendListResponse(answer, generation);
    manager->handleMyUploadedVideosResponse(answer, generation);
    manager->handleEmbedVideoDetailsResponse(answer, generation);
    manager->handleLinkStatsResponse(answer, generation);
    manager->handleFriendsLikeActionsResponse(answer, generation);
    manager->handleLikeObjectDetailsResponse(answer, generation);
    manager->updateMiscLiveData();
    manager->updateUploadedVideosLiveData();
    manager->updateLikedVideosLiveData();
    manager->embedVideoDetalsBatchQueries();
    manager->likeActionsBatchQueries();
    return 0;
}
