// The hub server's DNS-SD announcement: its TXT record and the publication with its retries.

#include <cstdio>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/network/digest.h"
#include "platform/network/net_service_publisher.h"

namespace {
// The wait after the first and the second failure in a row; the third waits
// hubPublishingLongRetrySeconds instead.
constexpr double hubPublishingRetrySeconds = 1.0;
constexpr double hubPublishingLongRetrySeconds = 5.0;

// Two digits per byte with a leading zero, so 0x0A gives "0A" and the 16 bytes of an MD5 digest
// give 32 characters.
std::string hubPublishingUpperHex(const NSData& bytes) {
    std::string text;
    // Two digits and the null that snprintf writes after them.
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}
}  // namespace

std::map<std::string, std::string> KZHubServer::generatePublishedBonjourServiceTXTDictionary() const {
    // Signed out there is no account to announce, so the whole record is empty. Signed in, the
    // user name goes out as its MD5 digest, not as text.
    const std::string username = cloudUsername();
    if (username.empty()) return {};
    return {{"model", deviceModel()},
            {"user", hubPublishingUpperHex(md5Digest(username.data(), username.size()))},
            {"device_id", uiDeviceId_},
            {"device_name", deviceName()},
            {"type", "mobile"}};
}

void KZHubServer::publishBonjour() {
    if (!KZApplicationSettings::sharedInstance()->readBoolForKey("isBonjourEnabled") || serviceType().empty()) return;
    // A retry comes through here as well: the assignment destroys the publisher of the failed
    // attempt before the new one publishes.
    publisher_ = std::make_unique<NetServicePublisher>("local.", serviceType(), bonjourServiceName(), listeningPort());
    publisher_->setTXTRecord(generatePublishedBonjourServiceTXTDictionary());
    // The callback holds the server weakly, so a pending publication does not keep it alive.
    // shared_from_this needs the server to be owned by a shared_ptr.
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    publisher_->publish([weakSelf](bool published, const std::string&) {
        if (auto self = weakSelf.lock()) self->bonjourPublicationEnded(published);
    });
}

// A retry already scheduled looks at publisher_ when it comes due, so dropping it here also ends
// the retries.
void KZHubServer::withdrawPublication() { publisher_.reset(); }

void KZHubServer::bonjourPublicationEnded(bool published) {
    if (published) {
        bonjourFailures_ = 0;
        return;
    }
    if (!isRunningAndIsNotAboutToStop()) return;
    double delay = hubPublishingRetrySeconds;
    // The delays of an unbroken row of failures run 1, 1, 5, 1, 1, 5: the third failure picks the
    // long wait and sets the count back to zero.
    if (++bonjourFailures_ > 2) {
        bonjourFailures_ = 0;
        delay = hubPublishingLongRetrySeconds;
    }
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    scheduleOnMain(delay, [weakSelf] {
        auto self = weakSelf.lock();
        // The server may have stopped, be about to stop or have withdrawn its announcement during
        // the wait, so all three are asked again.
        if (self && self->isRunningAndIsNotAboutToStop() && self->publisher_) self->publishBonjour();
    });
}
