#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Device/KZHubContentResult.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZUser.h"
#include "app/Device/KZUserDevice.h"
#include "platform/foundation/json.h"

// The answers of the listing, share, sender, user and device endpoints: full and differential listings
// of a desktop server, the share answer, the senders list and the user and device records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto desktop = std::make_shared<KZHubDevice>("fuzz-pc", KZDeviceType_PC);
    static const auto client = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    const NSData body(data, data + size);
    Value answer = NSJSONSerialization::JSONObjectWithData(body);
    KZHubContentResult full;
    client->parseFullHubContentWithCollections(answer, full);
    KZHubContentResult diff;
    client->parseDiffHubContent(answer, diff);
    NSErrorPtr error;
    KZMediaAPIClient::parseShareResponse(body, &error);
    client->parseShareSenders(answer["senders"], "owner");
    KZHubUser::initWithDictionary(answer);
    KZUserDevice::initWithDictionary(answer);
    return 0;
}
