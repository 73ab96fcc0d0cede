// The cloud account's list of devices: adding this phone, updating its interface, listing them all.

#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZUserDevice.h"
#include "platform/foundation/json.h"

namespace {

// Timeout in seconds shared by the add, update and list requests.
constexpr int kDeviceListTimeout = 15;

}  // namespace

// The checks run on the queue in a fixed order: arguments, device type, current user. The first
// one that fails is reported through the completion and no request is sent.
void KZMediaAPIClient::addDevice(const std::optional<std::string>& identifier, const std::optional<std::string>& deviceName,
                                 const std::optional<std::string>& userAgent, ErrorCompletion completion) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    dispatchQueue_->async([self, identifier, deviceName, userAgent, completion] {
        // This helper captures by reference, so it is valid only while the block runs. The
        // response handler below outlives the block and therefore captures the completion by
        // value.
        auto finish = [&](const NSErrorPtr& error) {
            if (completion) completion(error);
        };
        // Only a missing value is refused here; an empty string counts as given.
        if (!identifier || !deviceName || !userAgent) {
            return finish(mediaAPIError("", 0, "Device ID, device name and user agent are required to add a new device."));
        }
        // The hub device is looked up when the block runs, not when the method was called, so a
        // device change in between is taken into account.
        if (auto device = self->hubDevice(); !device || device->type() != KZDeviceType_Cloud) {
            return finish(mediaAPIError("", 0, "Add device API only supported on cloud device."));
        }
        auto path = self->currentUserPath("/devices");
        // Status -1 marks the missing user, while the argument and device type errors above use 0.
        // Callers can tell them apart by that number.
        if (!path) return finish(mediaAPIError("", -1, "No current user."));
        ValueDictionary body{{"id", *identifier}, {"device_name", *deviceName}, {"user_agent", *userAgent}};
        self->putJSON(self->constructUserAPIRequestURL(*path), Value(body), "POST", kDeviceListTimeout, self->dispatchQueue_,
                      [completion](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                          NSErrorPtr failure = error;
                          const int status = mediaAPIStatus(response);
                          if (!failure && status != 200) {
                              std::string text = mediaAPIBodyText(data);
                              // The server's own text is preferred as the message. The fixed
                              // sentence is used only when the body gives no text.
                              failure = mediaAPIError("", status, text.empty() ? "Failed to add device." : text);
                          }
                          if (completion) completion(failure);
                      });
    });
}

// Takes the same route as addDevice, but the device's ID is part of the path and only the ID is
// mandatory.
void KZMediaAPIClient::updateDevice(const std::optional<std::string>& identifier, const std::optional<std::string>& interface,
                                    ErrorCompletion completion) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    dispatchQueue_->async([self, identifier, interface, completion] {
        auto finish = [&](const NSErrorPtr& error) {
            if (completion) completion(error);
        };
        if (!identifier) return finish(mediaAPIError("", 0, "Device ID required to update a device."));
        if (auto device = self->hubDevice(); !device || device->type() != KZDeviceType_Cloud) {
            return finish(mediaAPIError("", 0, "Update device API only supported on cloud device."));
        }
        // The ID appears twice in the request: through mediaAPIPathSegment in the path here, and
        // unchanged in the body below.
        auto path = self->currentUserPath("/devices/" + mediaAPIPathSegment(*identifier));
        if (!path) return finish(mediaAPIError("", -1, "No current user."));
        // A missing interface is sent as an empty array, not left out: "x" gives interfaces ["x"],
        // no value gives [].
        ValueArray interfaces;
        if (interface) interfaces.emplace_back(*interface);
        ValueDictionary body{{"id", *identifier}, {"interfaces", interfaces}};
        self->putJSON(self->constructUserAPIRequestURL(*path), Value(body), "POST", kDeviceListTimeout, self->dispatchQueue_,
                      [completion](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                          NSErrorPtr failure = error;
                          // Stricter than addDevice, since a 200 with an empty body is a failure
                          // as well. The error carries status 0 and a fixed text, so the server's
                          // status and message don't reach the caller.
                          if (!failure && (mediaAPIStatus(response) != 200 || data.empty())) {
                              failure = mediaAPIError("", 0, "Failed to update device.");
                          }
                          if (completion) completion(failure);
                      });
    });
}

// Completes with either a list or an error. A failure passes no list at all, while an account
// without devices passes an empty one.
void KZMediaAPIClient::fetchCurrentDevicesWithCompletionHandler(DevicesCompletion completion) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    dispatchQueue_->async([self, completion] {
        auto fail = [&](const NSErrorPtr& error) {
            if (completion) completion(std::nullopt, error);
        };
        if (auto device = self->hubDevice(); !device || device->type() != KZDeviceType_Cloud) {
            return fail(mediaAPIError("", 0, "Devices API only supported on cloud device."));
        }
        auto path = self->currentUserPath("/devices");
        if (!path) return fail(mediaAPIError("", -1, "No current user."));
        // No HTTP method is set, so this goes out as the default GET. Having no body to send, it
        // uses hubRequest directly instead of putJSON and sets the JSON headers itself.
        NSMutableURLRequest request(self->constructUserAPIRequestURL(*path), NSURLRequestUseProtocolCachePolicy,
                                    kDeviceListTimeout);
        request.setValueForHTTPHeaderField("application/json", "Accept");
        request.setValueForHTTPHeaderField("application/json", "Content-Type");
        applyHeadersToRequest(request, self->hubDevice());
        self->hubRequest(request, self->dispatchQueue_,
                         [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                      const NSData& data) {
                             // The outer helper belongs to a block that has ended by the time this
                             // handler runs, so the handler needs one of its own.
                             auto failWith = [&](const NSErrorPtr& failure) {
                                 if (completion) completion(std::nullopt, failure);
                             };
                             if (error) return failWith(error);
                             if (mediaAPIStatus(response) != 200 || data.empty()) {
                                 return failWith(mediaAPIError("", 0, "Cloud Device List Retrieval - Failed to get devices."));
                             }
                             NSErrorPtr parseError;
                             Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                             // The parser's error is handed on as it is, while a bad status or
                             // shape gets the fixed text.
                             if (parseError) return failWith(parseError);
                             // The list must be the top-level value. An object wrapped around it
                             // is treated like a failed retrieval.
                             const ValueArray* entries = answer.asArray();
                             if (!entries) {
                                 return failWith(mediaAPIError("", 0, "Cloud Device List Retrieval - Failed to get devices."));
                             }
                             std::vector<std::shared_ptr<KZUserDevice>> devices;
                             for (const Value& entry : *entries) {
                                 // Entries that aren't objects are skipped without an error, so
                                 // the result can be shorter than the server's array.
                                 if (entry.isDictionary()) devices.push_back(KZUserDevice::initWithDictionary(entry));
                             }
                             if (completion) completion(devices, nullptr);
                         });
    });
}
