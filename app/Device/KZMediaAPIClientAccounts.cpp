// Account endpoints on the users host: sign-in, creation, token renewal, changes, deletion, passwords,
// status and provisioning. Answers reach the caller on the main queue; refusals at once, in the call.

#include <algorithm>

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Categories/KZLocale.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZUser.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_data_base64.h"
#include "platform/uikit/ui_device.h"

namespace {

const char* const kAccountContentType = "application/json;charset=UTF-8";

NSMutableURLRequest accountRequest(const NSURL& url, const std::string& method) {
    NSMutableURLRequest request(url);
    request.setHTTPMethod(method);
    request.setValueForHTTPHeaderField(kAccountContentType, "Content-Type");
    return request;
}

// The body JSON; none and the error when the fields cannot be written as JSON.
std::optional<NSData> accountBody(const ValueDictionary& fields, NSErrorPtr* error) {
    std::string text = NSJSONSerialization::stringWithJSONObject(Value(fields), false, error);
    if (text.empty()) {
        if (error && !*error) *error = mediaAPIError(NSCocoaErrorDomain, 3840, "The body cannot be written as JSON.");
        return std::nullopt;
    }
    return NSData(text.begin(), text.end());
}

void addAccountDeviceFields(ValueDictionary& body, bool tosAgree) {
    body["locale"] = KZLocale::sharedLocale()->localeIdentifier();
    body["device_id"] = KZUniqueIdentifier::deviceIdentifierForVendor();
    body["device_name"] = KZHubServer::deviceName();
    body["device_user_agent"] = platform(*UIDevice::currentDevice());
    body["tos_agree"] = tosAgree;
}

NSErrorPtr noCurrentUserError() {
    return mediaAPIError("", -1, "No current user.");
}

std::shared_ptr<KZHubUser> parseUserAnswer(const NSData& data, NSErrorPtr* error) {
    Value answer = NSJSONSerialization::JSONObjectWithData(data, error);
    if (error && *error) return nullptr;
    return KZHubUser::initWithDictionary(answer);
}

bool statusIsOneOf(int status, const std::vector<int>& statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

}  // namespace

std::optional<std::string> KZMediaAPIClient::currentUserPath(const std::string& rest) const {
    auto device = hubDevice();
    auto user = device ? device->currentUser() : nullptr;
    if (!user || user->guid().empty()) return std::nullopt;
    return "users/" + mediaAPIPathSegment(user->guid()) + rest;
}

void KZMediaAPIClient::sendStatusRequest(const NSURLRequest& request, int successStatus, const std::string& failureDomain,
                                         const DispatchQueuePtr& deliveryQueue, ErrorCompletion completion) {
    hubRequest(request, deliveryQueue,
               [successStatus, failureDomain, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response,
                                                          const NSErrorPtr& error, const NSData& data) {
                   NSErrorPtr failure = error;
                   const int status = mediaAPIStatus(response);
                   if (!failure && status != successStatus) failure = mediaAPIError(failureDomain, status, mediaAPIBodyText(data));
                   if (completion) completion(failure);
               });
}

void KZMediaAPIClient::sendUserAnswerRequest(const NSURLRequest& request, std::vector<int> successStatuses,
                                             UserCompletion completion) {
    hubRequest(request, DispatchQueue::main(),
               [successStatuses, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                             const NSData& data) {
                   if (!completion) return;
                   if (error) return completion(nullptr, error);
                   const int status = mediaAPIStatus(response);
                   if (!statusIsOneOf(status, successStatuses)) {
                       return completion(nullptr, mediaAPIError("cloud", status, mediaAPIBodyText(data)));
                   }
                   NSErrorPtr parseError;
                   auto user = parseUserAnswer(data, &parseError);
                   completion(user, parseError);
               });
}

void KZMediaAPIClient::authenticateUserWithAuthorizationHeaderValue(const std::string& authorization, bool tosAgree,
                                                                    UserCompletion completion) {
    // The credentials travel only to the cloud, which is reached over TLS; no hub is sent them.
    auto device = hubDevice();
    if (!device || device->type() != KZDeviceType_Cloud) {
        if (completion) completion(nullptr, mediaAPIError("", -1, "Signing in is only supported on the cloud device."));
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL("users/login"), "POST");
    ValueDictionary fields;
    addAccountDeviceFields(fields, tosAgree);
    NSErrorPtr serialisationError;
    auto body = accountBody(fields, &serialisationError);
    if (!body) {
        if (completion) completion(nullptr, serialisationError);
        return;
    }
    request.setHTTPBody(*body);
    applyHeadersToRequest(request, hubDevice(), authorization);
    hubRequest(request, DispatchQueue::main(),
               [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                            const NSData& data) {
                   if (!completion) return;
                   if (error) return completion(nullptr, error);
                   const int status = mediaAPIStatus(response);
                   if (status == 401) return completion(nullptr, mediaAPIError("hub", 401, mediaAPIBodyText(data)));
                   if (statusIsOneOf(status, {200, 201, 202}) && !data.empty()) {
                       NSErrorPtr parseError;
                       auto user = parseUserAnswer(data, &parseError);
                       return completion(user, parseError);
                   }
                   std::string text = mediaAPIBodyText(data);
                   completion(nullptr, mediaAPIError("", status, data.empty() ? std::string("No response data.") : text));
               });
}

void KZMediaAPIClient::createUserWithUsername(const std::string& username, const std::string& password,
                                              const std::string& firstName, const std::string& lastName, bool tosAgree,
                                              UserCompletion completion) {
    ValueDictionary fields{{"username", username}, {"password", base64EncodedString(password)}, {"email", username}};
    addAccountDeviceFields(fields, tosAgree);
    if (!firstName.empty()) fields["first_name"] = firstName;
    if (!lastName.empty()) fields["last_name"] = lastName;
    NSErrorPtr serialisationError;
    auto body = accountBody(fields, &serialisationError);
    if (!body) {
        if (completion) completion(nullptr, serialisationError);
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL("users"), "POST");
    request.setHTTPBody(*body);
    applyHeadersToRequest(request, hubDevice());
    sendUserAnswerRequest(request, {200, 201, 202}, std::move(completion));
}

void KZMediaAPIClient::renewTokenForCurrentUserWithCompletionHandler(TokenCompletion completion) {
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL("users/me/renewtoken"), "GET");
    applyHeadersToRequest(request, hubDevice());
    hubRequest(request, DispatchQueue::main(),
               [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                            const NSData& data) {
                   if (!completion) return;
                   if (error) return completion(std::nullopt, std::nullopt, error);
                   const int status = mediaAPIStatus(response);
                   if (status == 401) {
                       return completion(std::nullopt, std::nullopt, mediaAPIError("hub", 401, mediaAPIBodyText(data)));
                   }
                   if (status != 200) {
                       return completion(std::nullopt, std::nullopt, mediaAPIError("", status, mediaAPIBodyText(data)));
                   }
                   NSErrorPtr parseError;
                   Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                   if (parseError) return completion(std::nullopt, std::nullopt, parseError);
                   std::optional<std::string> token;
                   if (const auto* text = answer["user_token"].asString()) token = *text;
                   std::optional<NSDate> expiry;
                   const Value& milliseconds = answer["user_token_expiry"];
                   if (milliseconds.isNumber() && !milliseconds.isBool()) {
                       expiry = NSDate::dateWithTimeIntervalSince1970(milliseconds.doubleValue() / 1000.0);
                   }
                   completion(token, expiry, nullptr);
               });
}

void KZMediaAPIClient::updateUserAccountInfo(const ValueDictionary& fields, ErrorCompletion completion) {
    auto path = currentUserPath("");
    if (!path) {
        if (completion) completion(noCurrentUserError());
        return;
    }
    NSErrorPtr serialisationError;
    auto body = accountBody(fields, &serialisationError);
    if (!body) {
        if (completion) completion(serialisationError);
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL(*path), "POST");
    request.setHTTPBody(*body);
    applyHeadersToRequest(request, hubDevice());
    sendStatusRequest(request, 200, "cloud", DispatchQueue::main(), std::move(completion));
}

void KZMediaAPIClient::deleteCurrentUser(ErrorCompletion completion) {
    auto path = currentUserPath("");
    if (!path) {
        if (completion) completion(noCurrentUserError());
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL(*path), "DELETE");
    applyHeadersToRequest(request, hubDevice());
    sendStatusRequest(request, 204, "cloud", DispatchQueue::main(), std::move(completion));
}

void KZMediaAPIClient::resetPasswordWithNewPassword(const std::string& newPassword, ErrorCompletion completion) {
    auto path = currentUserPath("/password/reset?id_type=ums");
    if (!path) {
        if (completion) completion(noCurrentUserError());
        return;
    }
    NSErrorPtr serialisationError;
    auto body = accountBody({{"password", base64EncodedString(newPassword)}}, &serialisationError);
    if (!body) {
        if (completion) completion(serialisationError);
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL(*path), "POST");
    request.setHTTPBody(*body);
    applyHeadersToRequest(request, hubDevice());
    sendStatusRequest(request, 204, "cloud", DispatchQueue::main(), std::move(completion));
}

void KZMediaAPIClient::resetPasswordWithNewPassword(const std::string& newPassword, const std::string& oldPassword,
                                                    ErrorCompletion completion) {
    auto path = currentUserPath("/password/update");
    if (!path) {
        if (completion) completion(noCurrentUserError());
        return;
    }
    NSErrorPtr serialisationError;
    auto body = accountBody({{"old_password", base64EncodedString(oldPassword)},
                             {"new_password", base64EncodedString(newPassword)}},
                            &serialisationError);
    if (!body) {
        if (completion) completion(serialisationError);
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL(*path), "POST");
    request.setHTTPBody(*body);
    applyHeadersToRequest(request, hubDevice());
    sendStatusRequest(request, 204, "cloud", DispatchQueue::main(), std::move(completion));
}

void KZMediaAPIClient::checkUserStatusWithCompletion(UserCompletion completion) {
    auto device = hubDevice();
    if (!device || device->type() != KZDeviceType_Cloud) {
        if (completion) completion(nullptr, mediaAPIError("", -1, "Checking status on a non-cloud device"));
        return;
    }
    if (!device->currentUser()) {
        if (completion) completion(nullptr, mediaAPIError("", -1, "No current user to check status for."));
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL("users/me/check_status"), "POST");
    applyHeadersToRequest(request, hubDevice());
    sendUserAnswerRequest(request, {200, 202}, std::move(completion));
}

void KZMediaAPIClient::provisionUserWithCompletion(UserCompletion completion) {
    auto device = hubDevice();
    if (!device || device->type() != KZDeviceType_Cloud) {
        if (completion) completion(nullptr, mediaAPIError("", -1, "Provisioning a non-cloud device"));
        return;
    }
    if (!device->currentUser()) {
        if (completion) completion(nullptr, mediaAPIError("", -1, "No current user to provision."));
        return;
    }
    NSMutableURLRequest request = accountRequest(constructUserAPIRequestURL("users/me/provision"), "POST");
    applyHeadersToRequest(request, hubDevice());
    sendUserAnswerRequest(request, {200, 201}, std::move(completion));
}
