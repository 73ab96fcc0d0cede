#include "platform/services/facebook_request.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/services/http_post.h"

namespace {

const char* const kFormType = "application/x-www-form-urlencoded";
const long kTimeoutSecs = 60;

std::string formEncode(const std::string& text) { return percentEncode(text, ""); }

std::string formOf(const ValueDictionary& parameters) {
    std::string form;
    for (const auto& [name, value] : parameters) {
        if (!form.empty()) form += '&';
        form += formEncode(name) + "=" + formEncode(value.stringValue());
    }
    return form;
}

struct Outcome {
    Value result;
    NSErrorPtr error;
};

Outcome outcomeOf(long status, const std::string& body) {
    NSErrorPtr parseError;
    Value parsed = NSJSONSerialization::JSONObjectWithString(body, &parseError);
    if (status < 200 || status >= 300) {
        std::string message = parsed["error"]["message"].stringValue();
        if (message.empty()) message = "The Graph host answered with status " + std::to_string(status);
        ValueDictionary info{{FacebookClientHTTPStatusKey, Value(static_cast<long long>(status))}};
        if (parsed) info[FacebookClientParsedBodyKey] = parsed;
        return {Value(), facebookClientError(FacebookClientErrorHTTPStatus, message, std::move(info))};
    }
    if (!parsed) return {Value(), facebookClientError(FacebookClientErrorBadAnswer, "The Graph host's answer is not JSON")};
    return {parsed, nullptr};
}

std::vector<Outcome> everyOutcome(std::size_t count, const NSErrorPtr& error) {
    return std::vector<Outcome>(count, Outcome{Value(), error});
}

struct Wire {
    std::string path;
    std::string method;
    ValueDictionary parameters;
};

std::vector<Outcome> perform(const std::vector<Wire>& requests, const std::string& token, std::atomic<bool>& cancelled) {
    const std::string base = facebookClientSetting(FacebookGraphURLKey);
    if (base.empty()) return everyOutcome(requests.size(), facebookClientError(FacebookClientErrorNetwork, "No Graph host is set"));
    if (requests.size() == 1) {
        const Wire& one = requests.front();
        ValueDictionary parameters = one.parameters;
        if (!token.empty()) parameters["access_token"] = Value(token);
        std::string url = base + "/" + one.path;
        std::string form = formOf(parameters);
        if (one.method != "POST") {
            if (!form.empty()) url += (one.path.find('?') == std::string::npos ? "?" : "&") + form;
            form.clear();
        }
        const HTTPPostResponse answer = HTTPSend(one.method, url, {{"Content-Type", kFormType}}, form, kTimeoutSecs, &cancelled);
        if (answer.statusCode == 0) return everyOutcome(1, facebookClientError(FacebookClientErrorNetwork, answer.errorText));
        return {outcomeOf(answer.statusCode, answer.body)};
    }
    ValueArray batch;
    for (const auto& request : requests) {
        ValueDictionary entry{{"method", Value(request.method)}, {"relative_url", Value(request.path)}};
        if (!request.parameters.empty()) entry["body"] = Value(formOf(request.parameters));
        batch.push_back(Value(entry));
    }
    ValueDictionary form{{"batch", Value(NSJSONSerialization::stringWithJSONObject(Value(batch)))}};
    if (!token.empty()) form["access_token"] = Value(token);
    const HTTPPostResponse answer = HTTPSend("POST", base + "/", {{"Content-Type", kFormType}}, formOf(form), kTimeoutSecs, &cancelled);
    if (answer.statusCode == 0)
        return everyOutcome(requests.size(), facebookClientError(FacebookClientErrorNetwork, answer.errorText));
    const Outcome whole = outcomeOf(answer.statusCode, answer.body);
    if (whole.error) return everyOutcome(requests.size(), whole.error);
    if (!whole.result.isArray() || whole.result.count() != requests.size())
        return everyOutcome(requests.size(), facebookClientError(FacebookClientErrorBadAnswer, "The batch answer does not fit the batch"));
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Value& part = whole.result[i];
        if (!part.isDictionary() || !part["code"].isNumber()) {
            outcomes.push_back({Value(), facebookClientError(FacebookClientErrorBadAnswer, "A batch answer is missing")});
            continue;
        }
        outcomes.push_back(outcomeOf(static_cast<long>(part["code"].integerValue()), part["body"].stringValue()));
    }
    return outcomes;
}

}  // namespace

void FBRequestConnection::addRequest(FBRequestPtr request, Handler handler) {
    if (started_ || !request) return;
    entries_.push_back({std::move(request), std::move(handler)});
}

void FBRequestConnection::start() {
    if (started_ || entries_.empty()) return;
    started_ = true;
    std::vector<Wire> requests;
    for (const auto& entry : entries_) {
        requests.push_back({entry.request->graphPath(), entry.request->httpMethod(), entry.request->parameters()});
    }
    const auto& session = entries_.front().request->session();
    const std::string token = session ? session->accessToken() : std::string();
    auto self = std::static_pointer_cast<FBRequestConnection>(shared_from_this());
    DispatchQueue::global()->async([self, requests = std::move(requests), token] {
        auto outcomes = perform(requests, token, *self->cancelled_);
        DispatchQueue::main()->async([self, outcomes = std::move(outcomes)] {
            for (std::size_t i = 0; i < outcomes.size() && i < self->entries_.size(); ++i) {
                if (self->isCancelled()) break;
                if (self->entries_[i].handler) self->entries_[i].handler(self, outcomes[i].result, outcomes[i].error);
            }
            self->entries_.clear();
        });
    });
}
