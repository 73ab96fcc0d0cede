/*
 * Parses the input as JSON and turns it into media items twice, once for a cloud device and once
 * for a desktop one, through one shared client. The raw bytes then take the client's own data
 * entry point, and the same text goes to the query splitter.
 */
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "platform/foundation/json.h"

// Listing JSON of the cloud and of a desktop server (with its folder groups) to items, and the query
// splitting of the request signature.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto cloud = std::make_shared<KZCloudDevice>("fuzz-cloud");
    static const auto desktop = std::make_shared<KZHubDevice>("fuzz-pc", KZDeviceType_PC);
    static const auto client = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    std::string text(reinterpret_cast<const char*>(data), size);
    Value object = NSJSONSerialization::JSONObjectWithString(text);
    bool deleted = false;
    // Shared by both passes, so the desktop pass starts with whatever the cloud pass left in it.
    KZMediaAPIClient::FolderGroups groups;
    for (const auto& device : {std::shared_ptr<KZDevice>(cloud), std::shared_ptr<KZDevice>(desktop)}) {
        client->createKZMediaItemPropertiesDictionaryFromJSONObject(object, true, device, &groups, &deleted);
        // Null unless results is an array, in which case its elements are also converted singly.
        if (const auto* results = object["results"].asArray()) {
            for (const auto& element : *results) client->createKZMediaItemFromJSONObject(element, true, device, &groups, &deleted);
        }
    }
    NSErrorPtr error;
    client->createKZMediaItemPropertiesDictionaryFromJSONData(NSData(data, data + size), &error);
    KZAuthHelper::sortedQueryPairs(text, true);
    return 0;
}
