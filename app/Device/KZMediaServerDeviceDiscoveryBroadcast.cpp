// The storage drive's UDP broadcast discovery: one request per check; every reply that names a drive,
// from whichever host, makes it (at port 80 of the replying host) or moves a known one.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaServerDeviceDiscoveryService.h"
#include "app/Device/KZRuzizoDevice.h"
#include "platform/foundation/ns_bundle.h"

namespace {

const char* const kTag = "NsId1!";
const char* const kBody = "token=1\nfunction=Discovery";
constexpr int kDefaultPort = 2650;
constexpr double kSendTimeout = 20;

int integerSetting(const char* key, int fallback) {
    const int value = KZApplicationSettings::sharedInstance()->readIntegerForKey(key);
    return value > 0 ? value : fallback;
}

}  // namespace

NSData KZMediaServerDeviceDiscoveryService::ruzizoDiscoveryRequest() {
    const std::string body = kBody;
    unsigned checksum = 0;
    for (unsigned char c : body) checksum += c % 256;
    const std::string text = std::string(kTag) + " " + std::to_string(checksum) + " " + std::to_string(body.size()) + body;
    return NSData(text.begin(), text.end());
}

std::optional<std::string> KZMediaServerDeviceDiscoveryService::ruzizoDeviceIDFromReply(const NSData& data) {
    const std::string text(data.begin(), data.end());
    if (!isValidUTF8(text)) return std::nullopt;
    const std::size_t tag = text.find(kTag);
    const std::size_t xml = text.find("<?xml");
    if (tag == std::string::npos || xml == std::string::npos) return std::nullopt;
    const std::size_t start = tag + std::string(kTag).size();
    if (xml < start) return std::nullopt;
    return text.substr(start, xml - start);
}

void KZMediaServerDeviceDiscoveryService::checkForRuzizoDevice() {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !KZApplicationSettings::sharedInstance()->readBoolForKey("isRuzizoUDPDiscoveryEnabled")) return;
        if (!self->asyncUDPSocket_) {
            auto socket = std::make_shared<AsyncUDPSocket>(std::weak_ptr<AsyncUDPSocketDelegate>(self), DispatchQueue::main());
            if (!socket->bindToPort(integerSetting("ruzizoUDPLocalPort", kDefaultPort)) || !socket->enableBroadcast(true) ||
                !socket->beginReceiving()) {
                return;
            }
            self->asyncUDPSocket_ = socket;
        }
        auto address = KZApplicationSettings::sharedInstance()->readStringForKey("ruzizoUDPBroadcastAddress");
        const std::string broadcast = address && !address->empty() ? *address : KZNetUtils::currentIPBroadcastAddress();
        self->asyncUDPSocket_->sendData(ruzizoDiscoveryRequest(), broadcast, integerSetting("ruzizoUDPDiscoveryPort", kDefaultPort),
                                        kSendTimeout, 1);
    });
}

void KZMediaServerDeviceDiscoveryService::udpSocketDidReceiveData(AsyncUDPSocket&, const NSData& data, const std::string& host, int) {
    const auto deviceID = ruzizoDeviceIDFromReply(data);
    if (!deviceID) return;
    createRuzizoDeviceWithHost(host, 80, *deviceID);
}

void KZMediaServerDeviceDiscoveryService::createRuzizoDeviceWithHost(const std::string& host, unsigned port,
                                                                     const std::string& deviceID) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf, host, port, deviceID] {
        auto self = weakSelf.lock();
        if (!self) return;
        const std::string address = host + ":" + std::to_string(port);
        if (auto known = self->deviceByDeviceID(deviceID)) {
            if (known->hostAndPort() != address) DispatchQueue::main()->async([known, address] { known->setHostAndPort(address); });
            return;
        }
        auto drive = KZMediaServerDevice::make<KZRuzizoDevice>(address, NSLocalizedString("DEVICETYPE_RUZIZO"), deviceID);
        self->addDevice(drive);
        self->reportDiscoveredDevice(drive);
    });
}
