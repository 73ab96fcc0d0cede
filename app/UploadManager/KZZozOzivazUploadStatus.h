#pragma once

// The upload-status query by which a continued upload learns how many bytes the receiver holds.

#include <cstdint>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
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
    // Reads the answer: its "offset", whatever the status; a missing one reads as 0.
    static KZZozOzivazUploadStatusAnswer readAnswer(const NSData& data, const NSErrorPtr& connectionError);
    // A resume record without an upload id.
    static NSErrorPtr missingUploadIDError();
};
