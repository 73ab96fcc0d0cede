/*
 * Turns DNS-SD announcements into reports of receivers coming online and going offline, and holds
 * the texts of the error codes. An announcement becomes a record in the browser's callback, is
 * completed on a background queue by a blocking HTTP read, and returns to the main queue, where it
 * enters online_ and goes to the listener. generation_ ties such a read to its scan and alive_
 * ties it to the manager, so late results are dropped.
 */
#include "platform/services/cast_device_manager.h"

#include <pugixml.hpp>

#include "platform/dispatch/queue.h"
#include "platform/network/net_service_browser.h"
#include "platform/services/cast_http_get.h"
#include "platform/services/cast_protocol.h"

std::string castErrorDescription(int code) {
    switch (code) {
    case kCastErrorNetwork: return "Network error";
    case kCastErrorApplicationNotRunning: return "Application not running";
    case kCastErrorLaunchFailed: return "Application could not be launched";
    case kCastErrorChannelClosed: return "Channel closed";
    case kCastErrorTimeout: return "Timed out";
    default: return "Unknown error";
    }
}

CastDeviceManager::CastDeviceManager(CastContextPtr context) : context_(std::move(context)) {}

CastDeviceManager::~CastDeviceManager() = default;

void CastDeviceManager::startScan() {
    if (scanning_) return;
    scanning_ = true;
    // Copied into the callbacks to mark their scan. When scan 1 is stopped (2) and a new one
    // started (3), a read left from the first comes back with 1 and is dropped, although scanning_
    // is true again.
    const unsigned generation = ++generation_;
    if (auto l = listener()) l->deviceManagerDidStartScan();
    const int httpPort = context_->httpPort();
    const std::string userAgent = context_->userAgent();
    browser_ = std::make_unique<NetServiceBrowser>(
        "local.", castServiceType(),
        [this, generation, httpPort, userAgent](const NetServiceBrowser::Service& service) {
            auto device = std::make_shared<CastDevice>();
            auto txt = [&](const char* key) {
                auto at = service.txt.find(key);
                return at == service.txt.end() ? std::string() : at->second;
            };
            device->deviceID = txt("id");
            device->friendlyName = txt("fn");
            device->modelName = txt("md");
            device->ipAddress = service.address;
            device->servicePort = service.port;
            // A receiver without an id is skipped before its description is read, and never enters
            // online_.
            if (device->deviceID.empty()) return;
            const std::string name = service.name;
            // The read may block for up to 2 seconds, so it leaves the main queue.
            // readDeviceDescription() is static and works on the record alone; members are touched
            // again on the main queue, after the alive check.
            DispatchQueue::global()->async([this, alive = std::weak_ptr<int>(alive_), device, name, generation,
                                            httpPort, userAgent] {
                readDeviceDescription(*device, httpPort, userAgent);
                DispatchQueue::main()->async([this, alive, device, name, generation] {
                    // Dropped when the manager is gone or the scan it belongs to has ended.
                    if (!alive.lock() || !scanning_ || generation != generation_) return;
                    online_[name] = device;
                    if (auto l = listener()) l->deviceDidComeOnline(device);
                });
            });
        },
        [this, generation](const std::string& name) {
            if (!scanning_ || generation != generation_) return;
            auto at = online_.find(name);
            if (at == online_.end()) return;
            // Held past the erase, so the listener still gets the full record.
            CastDevicePtr device = at->second;
            online_.erase(at);
            if (auto l = listener()) l->deviceDidGoOffline(device);
        });
}

void CastDeviceManager::stopScan() {
    if (!scanning_) return;
    scanning_ = false;
    // Outdates the reads still in flight. The receivers in online_ are then forgotten without
    // offline reports.
    ++generation_;
    browser_.reset();
    online_.clear();
    if (auto l = listener()) l->deviceManagerDidStopScan();
}

void CastDeviceManager::readDeviceDescription(CastDevice& device, int httpPort, const std::string& userAgent) {
    const std::string base = "http://" + device.ipAddress + ":" + std::to_string(httpPort);
    auto answer = castHTTPGet(base + "/ssdp/device-desc.xml", 2.0, 64 * 1024, userAgent);
    if (!answer || answer->statusCode != 200) return;
    pugi::xml_document document;
    // A document with a type declaration is refused: no entity of one is read or expanded.
    if (!document.load_buffer(answer->body.data(), answer->body.size(), pugi::parse_default | pugi::parse_doctype)) return;
    // parse_default alone skips a type declaration and leaves no node for this loop to find, hence
    // parse_doctype above.
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_doctype) return;
    const pugi::xml_node description = document.child("root").child("device");
    if (!description) return;
    device.manufacturer = description.child_value("manufacturer");
    // The announcement wins: the description fills the model and the name only where the TXT
    // record gave none.
    if (device.modelName.empty()) device.modelName = description.child_value("modelName");
    if (device.friendlyName.empty()) device.friendlyName = description.child_value("friendlyName");
    for (pugi::xml_node icon : description.child("iconList").children("icon")) {
        CastDeviceIcon entry;
        entry.width = icon.child("width").text().as_int();
        entry.height = icon.child("height").text().as_int();
        entry.depth = icon.child("depth").text().as_int();
        std::string url = icon.child_value("url");
        // Icons are served by the receiver itself: a path is made absolute on its address, and
        // anything but a path or an http URL is dropped.
        if (!url.empty() && url[0] == '/') url = base + url;
        // rfind from position 0 tests the prefix alone. /setup/icon.png has been made absolute by
        // now and passes; icon.png without the slash does not.
        if (url.rfind("http://", 0) != 0) continue;
        entry.url = url;
        device.icons.push_back(std::move(entry));
    }
}
