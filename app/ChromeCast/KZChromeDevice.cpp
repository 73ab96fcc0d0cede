/*
 * Wraps the library's record of one receiver and asks that receiver over HTTP what it is running.
 * The blocking runningSessionInfo fetches the XML answer, parses it with a parser object of its
 * own and merges the keys into runningSessionInfo_ under mutex_. The overload with a handler runs
 * that same read on the global queue and passes a copy of the result back to the caller's queue.
 */
#include "app/ChromeCast/KZChromeDevice.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_xml_parser.h"
#include "platform/services/cast_http_get.h"

namespace {

constexpr std::size_t kRunningSessionInfoMaxLength = 64 * 1024;

// The parser state of one /apps read.
class RunningSessionInfoParser : public NSXMLParserDelegate {
public:
    ValueDictionary found;

    // Only "name" and "description" begin a text capture; "image" carries its value in the src
    // attribute and ends any capture under way.
    void didStartElement(NSXMLParser&, const std::string& name, const std::map<std::string, std::string>& attributes) override {
        if (name == "name" || name == "description") {
            currentElement_ = name;
            currentValue_.clear();
        } else if (name == "image") {
            // Only a web address is kept as the image.
            auto source = attributes.find("src");
            if (source != attributes.end()) {
                const NSURL url = NSURL::URLWithString(source->second);
                const std::string scheme = url.scheme();
                if (scheme == "http" || scheme == "https") found["image"] = Value(url);
            }
            currentElement_.clear();
            currentValue_.clear();
        }
    }
    void foundCharacters(NSXMLParser&, const std::string& text) override {
        if (!currentElement_.empty()) currentValue_ = text;
    }
    // Called for every closing tag. The element name is emptied after the store, so the closing
    // tags of enclosing elements store nothing, while an empty <name></name> stores an empty
    // string.
    void didEndElement(NSXMLParser&, const std::string&) override {
        if (!currentElement_.empty()) found[currentElement_] = Value(currentValue_);
        currentElement_.clear();
        currentValue_.clear();
    }

private:
    std::string currentElement_;
    std::string currentValue_;
};

}  // namespace

KZChromeDevice::KZChromeDevice(CastDevicePtr backingDevice) : backingDevice_(std::move(backingDevice)) {}

KZChromeDevice::KZChromeDevice(std::string ipAddress, std::optional<std::string> friendlyName) {
    auto device = std::make_shared<CastDevice>();
    device->ipAddress = std::move(ipAddress);
    device->friendlyName = friendlyName.value_or("");
    backingDevice_ = std::move(device);
}

ValueDictionary KZChromeDevice::icon() const {
    // Needed before front(), which is undefined on an empty list.
    if (backingDevice_->icons.empty()) return {};
    const CastDeviceIcon& first = backingDevice_->icons.front();
    return {{"width", Value(first.width)}, {"height", Value(first.height)}, {"depth", Value(first.depth)},
            {"url", Value(NSURL::URLWithString(first.url))}};
}

int KZChromeDevice::devicePort() {
    const Value port = NSUserDefaults::standardUserDefaults()->objectForKey("chromecastDevicePort");
    // Accepts 1 to 65535; a default of 0, 70000 or one that is not a number falls back to 8008.
    return port.isNumber() && port.integerValue() > 0 && port.integerValue() < 65536 ? static_cast<int>(port.integerValue()) : 8008;
}

ValueDictionary KZChromeDevice::runningSessionInfo() {
    // Only the address discovery resolved is asked.
    const std::string url = "http://" + ipAddress() + ":" + std::to_string(devicePort()) + "/apps";
    // Blocks the calling thread, but before the lock is taken, so a slow receiver does not hold up
    // another read's merge.
    auto answer = castHTTPGet(url, 1.0, kRunningSessionInfoMaxLength);
    RunningSessionInfoParser parser;
    bool parsed = false;
    if (answer) {
        NSXMLParser xml(answer->body);
        xml.setDelegate(&parser);
        parsed = xml.parse();
    }
    std::lock_guard lock(mutex_);
    if (parsed)
        for (auto& [key, value] : parser.found) runningSessionInfo_[key] = value;
    // A failed request leaves the stored keys as they were, and the caller gets the result of
    // earlier reads. The raw body is stored only once some key has been found.
    if (answer && !runningSessionInfo_.empty()) runningSessionInfo_["rawResponse"] = Value(answer->body);
    return runningSessionInfo_;
}

void KZChromeDevice::runningSessionInfo(std::function<void(const ValueDictionary&)> handler) {
    // A caller outside any dispatch queue gets its answer on the main queue.
    auto caller = DispatchQueue::current();
    if (!caller) caller = DispatchQueue::main();
    // Keeps the record alive during the read; it must already be owned by a shared_ptr.
    auto self = std::static_pointer_cast<KZChromeDevice>(shared_from_this());
    DispatchQueue::global()->async([self, caller, handler = std::move(handler)] {
        ValueDictionary info = self->runningSessionInfo();
        caller->async([handler, info = std::move(info)] {
            if (handler) handler(info);
        });
    });
}
