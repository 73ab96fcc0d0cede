#pragma once

// The upload-status query by which a continued upload learns how many bytes the receiver holds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/Device/KZDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_request.h"
#include "platform/foundation/value.h"

struct KZZozOzivazUploadStatusAnswer {
    std::uint64_t offset = 0;  // 0 whenever there is an error
    NSErrorPtr error;
};

class KZZozOzivazUploadStatus {
public:
    // Where the query goes: the stored upload URL when the destination's headers may go there (same
    // scheme, host and port as the destination's current upload URL), else the current upload URL,
    // so that a record cannot send a token to another host or in clear.
    static NSURL queryUploadURL(const NSURL& storedUploadURL, const NSURL& currentUploadURL);
    // The query at an upload URL, with the device's media-API headers when there is a device.
    static NSMutableURLRequest request(const NSURL& uploadURL, const std::string& uploadID, const KZDevicePtr& device);
    // Reads the answer: its "offset", whatever the status; a missing one reads as 0.
    static KZZozOzivazUploadStatusAnswer readAnswer(const NSData& data, const NSErrorPtr& connectionError);
    // The offset the receiver says it holds: only from an answer below 400 whose JSON object has one,
    // so that a receiver that no longer knows the upload never moves it.
    static std::optional<std::uint64_t> heldOffset(const NSData& data, const NSHTTPURLResponsePtr& response,
                                                   const NSErrorPtr& connectionError);
    // Asks the receiver on a global queue; the completion runs on the reply queue with the held offset.
    static void askHeldOffset(const NSURL& uploadURL, const std::string& uploadID, const KZDevicePtr& device,
                              const DispatchQueuePtr& replyQueue,
                              std::function<void(std::optional<std::uint64_t>)> completion);
    // A resume record without an upload id.
    static NSErrorPtr missingUploadIDError();
};
