// The media-API client's service pings and the cloud's storage offerings.

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZTwitterDevice.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_log.h"

namespace {

// In seconds, for the plain status and the storage offerings. The authorised ping takes its
// timeout from the caller instead.
constexpr double kStatusTimeout = 15;
const char* const kStatusFailedText = "Request for status failed.";

// Identifiers of the app's own devices: no peer may take one over.
bool isBuiltInIdentifier(const std::string& identifier) {
    return identifier == "KZCloudDevice" || identifier == KZLocalDeviceIdentifier ||
           identifier == KZFacebookDeviceUniqueIdentifier || identifier == KZTwitterDeviceIdentifier ||
           identifier == "KZTessolanWebVideoDevice";
}

}  // namespace

// Common ground of retrieveStatus and pingUsers. It applies no authentication headers and answers
// on the client's queue with either a value or an error. The transport error is looked at first,
// then status and body, then the JSON.
void KZMediaAPIClient::requestStatus(StatusCompletion completion) {
    NSMutableURLRequest request(constructAPIRequestURL("status"), NSURLRequestUseProtocolCachePolicy, kStatusTimeout);
    hubRequest(request, dispatchQueue_,
               [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                            const NSData& data) {
                   if (!completion) return;
                   if (error) return completion(Value(), error);
                   const int status = mediaAPIStatus(response);
                   // An answer of a failure status is a failed ping whatever its body.
                   if (data.empty() || status < 200 || status >= 300) {
                       // The status becomes the code, so an empty 503 gives 503. An empty body
                       // fails even under a 2xx status.
                       return completion(Value(), mediaAPIError("hub", status, kStatusFailedText));
                   }
                   NSErrorPtr parseError;
                   // The JSON may be an array or a number here; callers must check for a
                   // dictionary themselves.
                   Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                   if (parseError) return completion(Value(), parseError);
                   completion(answer, nullptr);
               });
}

void KZMediaAPIClient::renameDeviceFromStatus(const Value& answer) const {
    // A missing name, or one that is not a string, leaves the device as it is. An unchanged name
    // is not set again.
    const auto* name = answer["instance_name"].asString();
    auto device = hubDevice();
    if (device && name && *name != device->name()) device->setName(*name);
}

void KZMediaAPIClient::retrieveStatus(InstanceCompletion completion) {
    // The callback holds this reference, so the client stays alive until the answer arrives. It
    // requires the client to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    requestStatus([self, completion](const Value& answer, const NSErrorPtr& error) {
        if (!completion) return;
        if (error) return completion(std::nullopt, std::nullopt, error);
        if (!answer.isDictionary()) return completion(std::nullopt, std::nullopt, mediaAPIError("hub", -1, kStatusFailedText));
        // The rename precedes the completion, so a handler that reads the device sees the new
        // name.
        self->renameDeviceFromStatus(answer);
        std::optional<std::string> identifier, name;
        // Either field may be absent or of another type; it is then passed on as empty, not as an
        // error.
        if (const auto* text = answer["instance_id"].asString()) identifier = *text;
        if (const auto* text = answer["instance_name"].asString()) name = *text;
        completion(identifier, name, nullptr);
    });
}

void KZMediaAPIClient::pingService(PingCompletion completion) {
    // Built on retrieveStatus, so a successful ping can rename the device too.
    retrieveStatus([completion](const std::optional<std::string>&, const std::optional<std::string>&, const NSErrorPtr& error) {
        if (completion) completion(!error, error);
    });
}

void KZMediaAPIClient::takeOverIdentifierFromStatus(const std::string& identifier) const {
    auto device = hubDevice();
    if (!device || identifier.empty() || identifier == device->identifier()) return;
    // Only a desktop server re-identifies, and only as another desktop server; built-in devices keep theirs.
    if (device->type() != KZDeviceType_PCMaster || isBuiltInIdentifier(identifier)) return;
    auto manager = KZDeviceManager::deviceManager();
    auto holder = manager->deviceForIdentifier(identifier);
    if (holder) {
        if (holder->type() != KZDeviceType_PCMaster || holder->state() == KZDeviceState_Connected) return;
        holder->disconnect();
        // The holder gives up the identifier before the device takes it; in the reverse order two
        // devices would carry the same one for a moment.
        holder->setIdentifier(holder->hostAndPort().value_or(""));
    }
    device->setIdentifier(identifier);
}

void KZMediaAPIClient::pingUsers(UsersCompletion completion) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    requestStatus([self, completion](const Value& answer, const NSErrorPtr& error) {
        if (!completion) return;
        if (error) return completion(Value(), error);
        if (answer.isDictionary()) {
            // Name and identifier are taken over before the libraries are looked at, so they
            // change even when the call then ends in the version error.
            self->renameDeviceFromStatus(answer);
            if (const auto* identifier = answer["instance_id"].asString()) self->takeOverIdentifierFromStatus(*identifier);
            const Value& libraries = answer["libraries"];
            // The value is passed on whatever its shape; checking that it is a list is left to the
            // caller.
            if (libraries) return completion(libraries, nullptr);
        }
        // Reached by an answer that is no dictionary and by one without libraries.
        completion(Value(), mediaAPIError("hub", -1, "Unsupported version, please update your Ostrel Home Server."));
    });
}

// Sends the device's authentication headers and completes on the main queue. The body is not
// examined, and 200 is the one status that counts as success, so a 204 would fail.
void KZMediaAPIClient::executeAuthorizedServicePing(PingCompletion completion, double timeout) {
    NSMutableURLRequest request(constructAPIRequestURL("media_info/status"), NSURLRequestUseProtocolCachePolicy, timeout);
    applyHeadersToRequest(request, hubDevice());
    hubRequest(
        request, DispatchQueue::main(),
        [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error, const NSData&) {
            if (!completion) return;
            const int status = mediaAPIStatus(response);
            // A 200 whose body was cut off is a lost connection, not an answer: taking it for one had the
            // poller ask again at once, for as long as the peer cut its answers.
            if (status == 200 && error) return completion(false, error);
            if (status == 200) return completion(true, nullptr);
            // The code is the HTTP status even when the transport failed; the transport's own text
            // is kept where there is one.
            completion(false, mediaAPIError("", status, error ? error->localizedDescription() : "Ping failed"));
        },
        "State machine ping");
}

void KZMediaAPIClient::fetchStorageOfferingPlans(AnswerCompletion completion) {
    NSMutableURLRequest request(constructAPIRequestURL("system/offerings"), NSURLRequestUseProtocolCachePolicy,
                                kStatusTimeout);
    auto device = hubDevice();
    applyHeadersToRequest(request, device);
    // The name is copied now for the log line in the callback, which therefore does not depend on
    // the device. With no device it stays empty.
    const std::string deviceName = device ? device->name() : "";
    hubRequest(request, dispatchQueue_,
               [completion, deviceName](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                        const NSData& data) {
                   if (!completion) return;
                   const int status = mediaAPIStatus(response);
                   // Checked ahead of the transport error, so a rejected login is reported as 401
                   // with the server's text even if an error came along with it.
                   if (status == 401) return completion(Value(), mediaAPIError("hub", 401, mediaAPIBodyText(data)));
                   if (error) return completion(Value(), error);
                   if (data.empty()) {
                       // Without a body the status is all there is to tell, so an empty 404 gives
                       // code 404.
                       return completion(Value(), mediaAPIError("hub", status, "Request for storage offering plans failed."));
                   }
                   NSErrorPtr parseError;
                   Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                   if (parseError) return completion(Value(), parseError);
                   NSLog("Storage offerings of %s: %zu entries", deviceName.c_str(),
                         answer.isArray() ? answer.asArray()->size() : std::size_t{0});
                   // A single offering object is refused: the completion promises a list.
                   if (!answer.isArray()) return completion(Value(), mediaAPIError("hub", -1, "No storage offering plans."));
                   completion(answer, nullptr);
               });
}
