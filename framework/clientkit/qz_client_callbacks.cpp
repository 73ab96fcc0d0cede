#include "framework/clientkit/qz_client_callbacks.h"

#include "framework/clientkit/client_text_encoding.h"
#include "framework/clientkit/error_strings.h"
#include "framework/clientkit/result_codes.h"

namespace {

using Operation = QZClientPlayerObserver::Operation;

// The linked observer when it is alive and answers the operation.
std::shared_ptr<QZClientPlayerObserver> Answering(void* pUserInfo, Operation operation)
{
    auto* link = static_cast<QZClientObserverLink*>(pUserInfo);
    std::shared_ptr<QZClientPlayerObserver> observer = link ? link->observer.lock() : nullptr;
    return observer && observer->respondsTo(operation) ? observer : nullptr;
}

// A presentation's text in UTF-8, empty when absent or undecodable.
std::string GuessedText(const char* pszText)
{
    return CreateCFStringGuessEncoding(pszText).value_or(std::string());
}

std::optional<std::string> PresentText(const char* pszText)
{
    return pszText && *pszText ? std::optional<std::string>(pszText) : std::nullopt;
}

void OnErrorOccurred(void* u, uint32_t ulCode, uint32_t ulUserCode, const char* pszErrorText,
                     const char* pszUserString, const char* pszMoreInfoURL)
{
    auto observer = Answering(u, Operation::ErrorOccurred);
    if (!observer)
        return;
    const std::optional<std::string> message = ClientCreateErrorString(ulCode, pszErrorText);
    if (!message)
        return;
    Value::Dictionary params;
    params["ID"] = Value(static_cast<unsigned long>(ulCode));
    if (const char* name = QZErrorCodeToString(ulCode))
        params["QZ_RESULT_KEY"] = Value(name);
    params["UC"] = Value(static_cast<unsigned long>(ulUserCode));
    if (pszUserString)
        params["MI"] = Value(pszUserString);
    if (pszMoreInfoURL)
        params["MU"] = Value(pszMoreInfoURL);
    observer->onErrorOccurred(*message, pszUserString ? pszUserString : "", params);
}

const QZClientCallbacks kBuiltInCallbacks = {
    [](void* u, bool b) {
        if (auto o = Answering(u, Operation::VisualStateChanged))
            o->onVisualStateChanged(b);
    },
    [](void* u, int32_t w, int32_t h) {
        if (auto o = Answering(u, Operation::IdealSizeChanged))
            o->onIdealSizeChanged(CGSize{static_cast<float>(w), static_cast<float>(h)});
    },
    [](void* u, uint32_t l) {
        if (auto o = Answering(u, Operation::LengthChanged))
            o->onLengthChanged(l);
    },
    [](void* u, const char* t) {
        if (auto o = Answering(u, Operation::TitleChanged))
            o->onTitleChanged(GuessedText(t));
    },
    [](void* u) {
        if (auto o = Answering(u, Operation::TracksChanged))
            o->onTracksChanged();
    },
    [](void* u, uint16_t g) {
        if (auto o = Answering(u, Operation::TrackStarted))
            o->onTrackStarted(g);
    },
    [](void* u, const char* h) {
        if (auto o = Answering(u, Operation::Contacting))
            o->onContacting(h ? h : "");
    },
    [](void* u, uint32_t reason, uint16_t percent) {
        if (auto o = Answering(u, Operation::Buffering))
            o->onBuffering(percent, reason);
    },
    [](void* u, int32_t from, int32_t to) {
        if (auto o = Answering(u, Operation::ContentStateChanged))
            o->onContentStateChangedFrom(from, to);
    },
    [](void* u) {
        if (auto o = Answering(u, Operation::ContentConcluded))
            o->onContentConcluded();
    },
    [](void* u, const char* s) {
        if (auto o = Answering(u, Operation::StatusChanged))
            o->onStatusChanged(GuessedText(s));
    },
    [](void* u, uint16_t v) {
        if (auto o = Answering(u, Operation::VolumeChanged))
            o->onVolumeChanged(v);
    },
    [](void* u, bool m) {
        if (auto o = Answering(u, Operation::MuteChanged))
            o->onMuteChanged(m);
    },
    [](void* u, int32_t b) {
        if (auto o = Answering(u, Operation::EncodedBitrateChanged))
            o->onEncodedBitrateChanged(static_cast<double>(b));
    },
    &OnErrorOccurred,
    [](void* u, const char* url, const char* target, bool player, bool autoActivated) {
        auto o = Answering(u, Operation::GoToURL);
        return o && o->goToURL(url, target, player, autoActivated);
    },
    [](void* u, const char* server, const char* realm, bool proxy) {
        auto o = Answering(u, Operation::RequestAuthentication);
        return o && o->requestAuthenticationFrom(PresentText(server), PresentText(realm), proxy);
    },
    [](void* u, const char* url, uint32_t count, const char* const* names, bool blocking) {
        auto o = Answering(u, Operation::RequestUpgrade);
        if (!o)
            return false;
        std::vector<std::string> components;
        for (uint32_t i = 0; i < count; ++i)
            components.emplace_back(names[i] ? names[i] : "");
        return o->requestUpgradeForURL(url, components, blocking);
    },
    [](void* u, const char* name) {
        auto o = Answering(u, Operation::HasComponent);
        return o && o->hasComponent(name ? name : "");
    },
    nullptr,
    nullptr,
};

}  // namespace

const QZClientCallbacks* QZBuiltInClientCallbacks()
{
    return &kBuiltInCallbacks;
}
