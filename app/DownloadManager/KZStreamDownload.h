#pragma once

// A download of a remote file into an output stream, from a start offset. This shell keeps what it
// was made with; the downloads subsystem moves the bytes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

class KZStreamDownload : public NSObject {
public:
    KZStreamDownload(std::string name, NSURL remoteURL, std::uint64_t startOffset)
        : name_(std::move(name)), remoteURL_(std::move(remoteURL)), startOffset_(startOffset) {}
    static std::shared_ptr<KZStreamDownload> initWithName(std::string name, NSURL remoteURL, std::uint64_t startOffset) {
        return std::make_shared<KZStreamDownload>(std::move(name), std::move(remoteURL), startOffset);
    }

    const std::string& name() const { return name_; }
    const NSURL& remoteURL() const { return remoteURL_; }
    std::uint64_t startOffset() const { return startOffset_; }

private:
    std::string name_;
    NSURL remoteURL_;
    std::uint64_t startOffset_;
};
