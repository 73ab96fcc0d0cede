#include "framework/clientkit/qz_client_player.h"

#include <cstring>
#include <functional>
#include <vector>

#include "framework/clientkit/client_player.h"
#include "framework/clientkit/client_text_encoding.h"
#include "framework/clientkit/qz_client_view.h"
#include "framework/clientkit/statistic_observer_bridge.h"
#include "framework/clientkit/unescape_url.h"

namespace {

constexpr uint32_t kGroupTextSize = 4095;

std::optional<NSURL> URLFromText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    NSURL url = NSURL::URLWithString(EscapeURLText(text));
    return url ? std::optional<NSURL>(url) : std::nullopt;
}

// A registry value or statistic read as the client player hands them: its type and size first.
using ValueReader = std::function<bool(uint8_t* pBuffer, uint32_t ulSize, uint32_t* pulType, uint32_t* pulSize)>;

Value CopyValue(const ValueReader& read)
{
    uint32_t type = 0;
    uint32_t size = 0;
    read(nullptr, 0, &type, &size);
    if (size == 0)
        return Value();
    if (type == kQZRegistryText) {
        std::vector<char> text(size);
        if (!read(reinterpret_cast<uint8_t*>(text.data()), size, &type, &size))
            return Value();
        std::optional<std::string> decoded = CreateCFStringGuessEncoding(text.data(), strnlen(text.data(), size));
        return decoded ? Value(*decoded) : Value();
    }
    if (type == kQZRegistryInteger) {
        int32_t number = 0;
        if (!read(reinterpret_cast<uint8_t*>(&number), 4, &type, &size))
            return Value();
        return Value(static_cast<long>(number));
    }
    return Value();
}

}  // namespace

std::string QZClientOpenURLText(const NSURL& url)
{
    // Only file URLs become "file:" and their unescaped path; https, rtsp and the rest stay.
    return url.isFileURL() ? "file:" + url.path() : url.absoluteString();
}

std::shared_ptr<QZClientPlayer> QZClientPlayer::initInWindow(SQZClientWindow* pWindow,
                                                             std::weak_ptr<QZClientPlayerObserver> observer)
{
    return initInWindowUsingCallbacks(pWindow, std::move(observer), QZBuiltInClientCallbacks());
}

std::shared_ptr<QZClientPlayer> QZClientPlayer::initInView(const std::shared_ptr<QZClientView>& view,
                                                           std::weak_ptr<QZClientPlayerObserver> observer)
{
    if (!view)
        return nullptr;
    std::shared_ptr<QZClientPlayer> player = initInWindow(view->siteWindow(), std::move(observer));
    if (player) {
        player->clientView = view;
        view->setClientPlayer(player);
    }
    return player;
}

std::shared_ptr<QZClientPlayer> QZClientPlayer::initInWindowUsingCallbacks(
    SQZClientWindow* pWindow, std::weak_ptr<QZClientPlayerObserver> observer, const QZClientCallbacks* pCallbacks)
{
    std::shared_ptr<QZClientPlayer> player(new QZClientPlayer);
    player->m_observerLink.observer = std::move(observer);
    player->clientEngine = QZSharedClientEngine::sharedClientEngine();
    IQZClientEngine* engine = player->clientEngine->coreEngine();
    QZRESULT result = QZR_OUTOFMEMORY;
    IQZPlayer* corePlayer = nullptr;
    if (engine)
        result = engine->CreatePlayer(corePlayer);
    if (engine && QZ_SUCCEEDED(result) && corePlayer) {
        player->m_pIClientPlayer =
            createClientForCorePlayer(corePlayer, engine, pWindow, &player->m_observerLink, pCallbacks);
        corePlayer->Release();
        if (player->m_pIClientPlayer)
            return player;
        result = QZR_OUTOFMEMORY;
    }
    player->clientEngine.reset();
    if (pCallbacks && pCallbacks->OnErrorOccurred)
        pCallbacks->OnErrorOccurred(&player->m_observerLink, QZ_FAILED(result) ? result : QZR_FAIL, 0, nullptr,
                                    nullptr, nullptr);
    return nullptr;
}

IQZClientPlayer* QZClientPlayer::createClientForCorePlayer(IQZPlayer* pCorePlayer, IQZClientEngine* pEngine,
                                                           SQZClientWindow* pWindow, void* pUserInfo,
                                                           const QZClientCallbacks* pCallbacks)
{
    return CQZClientPlayer::Create(pEngine, pCorePlayer, pWindow, pUserInfo, pCallbacks);
}

QZClientPlayer::~QZClientPlayer()
{
    if (clientView) {
        clientView->setClientPlayer(nullptr);
        clientView.reset();
    }
    m_pStatisticObserver.reset();
    if (m_pIClientPlayer)
        m_pIClientPlayer->Release();
    clientEngine.reset();
}

bool QZClientPlayer::openWithURL(const NSURL& url, const std::optional<std::string>& mimeType)
{
    if (!m_pIClientPlayer)
        return false;
    const std::string text = QZClientOpenURLText(url);
    return QZ_SUCCEEDED(m_pIClientPlayer->OpenURL(text.c_str(), mimeType ? mimeType->c_str() : nullptr));
}

void QZClientPlayer::play()
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->Play();
}

void QZClientPlayer::pause()
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->Pause();
}

void QZClientPlayer::stop()
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->Stop();
}

int QZClientPlayer::contentState()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetContentState() : 0;
}

bool QZClientPlayer::canViewSource()
{
    return m_pIClientPlayer && m_pIClientPlayer->CanViewSource();
}

void QZClientPlayer::viewSource()
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->ViewSource();
}

bool QZClientPlayer::authenticateForUser(const std::string& user, const std::string& password)
{
    if (!m_pIClientPlayer)
        return false;
    const QZRESULT result = user.empty() ? m_pIClientPlayer->Authenticate(false, nullptr, nullptr)
                                         : m_pIClientPlayer->Authenticate(true, user.c_str(), password.c_str());
    return QZ_SUCCEEDED(result);
}

bool QZClientPlayer::setStatus(const std::string& status)
{
    return m_pIClientPlayer && m_pIClientPlayer->SetStatus(status.empty() ? nullptr : status.c_str());
}

bool QZClientPlayer::hasBufferedFrom(unsigned long* pStart, unsigned long* pEnd, unsigned long* pMax)
{
    uint32_t start = 0, end = 0, max = 0;
    const bool has = m_pIClientPlayer && m_pIClientPlayer->GetBufferedRange(&start, &end, &max);
    if (pStart)
        *pStart = start;
    if (pEnd)
        *pEnd = end;
    if (pMax)
        *pMax = max;
    return has;
}

bool QZClientPlayer::canSeekFrom(unsigned long* pStart, unsigned long* pEnd)
{
    uint32_t start = 0, end = 0;
    const bool can = m_pIClientPlayer && m_pIClientPlayer->GetSeekRange(&start, &end);
    if (pStart)
        *pStart = start;
    if (pEnd)
        *pEnd = end;
    return can;
}

bool QZClientPlayer::startSeeking()
{
    return m_pIClientPlayer && m_pIClientPlayer->StartSeeking();
}

void QZClientPlayer::stopSeeking()
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->StopSeeking();
}

bool QZClientPlayer::setPosition(uint32_t ulPositionMs)
{
    return m_pIClientPlayer && QZ_SUCCEEDED(m_pIClientPlayer->SetPosition(ulPositionMs));
}

uint32_t QZClientPlayer::position()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetPosition() : 0;
}

uint32_t QZClientPlayer::length()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetLength() : 0;
}

bool QZClientPlayer::isLive()
{
    return m_pIClientPlayer && m_pIClientPlayer->IsLive();
}

bool QZClientPlayer::hasVisualContent()
{
    return m_pIClientPlayer && m_pIClientPlayer->HasVisualContent();
}

long QZClientPlayer::clipBandwidth()
{
    return m_pIClientPlayer ? static_cast<long>(m_pIClientPlayer->GetClipBandwidth()) : 0;
}

std::string QZClientPlayer::title()
{
    if (!m_pIClientPlayer)
        return {};
    const std::string text = m_pIClientPlayer->GetTitle();
    return text.empty() ? std::string() : CreateCFStringGuessEncoding(text.c_str()).value_or(std::string());
}

std::optional<NSURL> QZClientPlayer::contextURL()
{
    return m_pIClientPlayer ? URLFromText(m_pIClientPlayer->GetContextURL()) : std::nullopt;
}

CGSize QZClientPlayer::idealSize()
{
    int32_t width = 0, height = 0;
    if (m_pIClientPlayer)
        m_pIClientPlayer->GetIdealSize(&width, &height);
    return CGSize{static_cast<float>(width), static_cast<float>(height)};
}

void QZClientPlayer::setSize(CGSize size)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->SetSize(static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
}

void QZClientPlayer::drawSite(const SQZClientRect& rect)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->DrawSite(QZxRect{rect.left, rect.top, rect.right, rect.bottom});
}

unsigned short QZClientPlayer::groupCount()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetGroupCount() : 0;
}

unsigned short QZClientPlayer::currentGroup()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetCurrentGroup() : 0;
}

bool QZClientPlayer::setCurrentGroup(unsigned short index)
{
    return m_pIClientPlayer && QZ_SUCCEEDED(m_pIClientPlayer->SetCurrentGroup(index));
}

std::string QZClientPlayer::groupTitleByIndex(unsigned short index)
{
    std::vector<char> text(kGroupTextSize, '\0');
    uint32_t length = 0;
    if (!m_pIClientPlayer || !m_pIClientPlayer->GetGroupTitle(index, text.data(), kGroupTextSize, &length))
        return {};
    return CreateCFStringGuessEncoding(text.data()).value_or(std::string());
}

std::optional<NSURL> QZClientPlayer::groupURLByIndex(unsigned short index)
{
    std::vector<char> text(kGroupTextSize, '\0');
    uint32_t length = 0;
    if (!m_pIClientPlayer || !m_pIClientPlayer->GetGroupURL(index, text.data(), kGroupTextSize, &length))
        return std::nullopt;
    return URLFromText(text.data());
}

std::optional<Value::Array> QZClientPlayer::groupsArray()
{
    const unsigned short count = groupCount();
    if (!m_pIClientPlayer || count == 0)
        return std::nullopt;
    Value::Array titles;
    for (unsigned short i = 0; i < count; ++i)
        titles.emplace_back(groupTitleByIndex(i));
    return titles;
}

unsigned short QZClientPlayer::volume()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetVolume() : 0;
}

void QZClientPlayer::setVolume(unsigned short volume)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->SetVolume(volume);
}

bool QZClientPlayer::isMuted()
{
    return m_pIClientPlayer && m_pIClientPlayer->IsMuted();
}

void QZClientPlayer::mute(bool bMute)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->Mute(bMute);
}

void QZClientPlayer::enableEQ(bool bEnable)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->EnableEQ(bEnable);
}

bool QZClientPlayer::isEQEnabled()
{
    return m_pIClientPlayer && m_pIClientPlayer->IsEQEnabled();
}

void QZClientPlayer::setEQPreGain(long gain)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->SetEQPreGain(static_cast<int32_t>(gain));
}

long QZClientPlayer::eqPreGain()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetEQPreGain() : 0;
}

void QZClientPlayer::enableEQAutoPreGain(bool bEnable)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->EnableEQAutoPreGain(bEnable);
}

bool QZClientPlayer::isEQAutoPreGainEnabled()
{
    return m_pIClientPlayer && m_pIClientPlayer->IsEQAutoPreGainEnabled();
}

void QZClientPlayer::setEQGainForBand(long gain, int band)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->SetEQGain(band, static_cast<int32_t>(gain));
}

long QZClientPlayer::eqGainForBand(int band)
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetEQGain(band) : 0;
}

void QZClientPlayer::setEQReverb(long reverb)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->SetEQReverb(-1, static_cast<int32_t>(reverb));
}

void QZClientPlayer::setEQRoomSize(long roomSize)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->SetEQReverb(static_cast<int32_t>(roomSize), -1);
}

long QZClientPlayer::eqReverb()
{
    int32_t room = 0, reverb = 0;
    if (m_pIClientPlayer)
        m_pIClientPlayer->GetEQReverb(&room, &reverb);
    return reverb;
}

long QZClientPlayer::eqRoomSize()
{
    int32_t room = 0, reverb = 0;
    if (m_pIClientPlayer)
        m_pIClientPlayer->GetEQReverb(&room, &reverb);
    return room;
}

bool QZClientPlayer::hasVideoAttribute(float* pValue, int key)
{
    return m_pIClientPlayer && m_pIClientPlayer->GetVideoAttribute(key, pValue);
}

bool QZClientPlayer::setVideoAttribute(float value, int key)
{
    return m_pIClientPlayer && m_pIClientPlayer->SetVideoAttribute(key, value);
}

void QZClientPlayer::enableLumbrel(bool bEnable)
{
    if (m_pIClientPlayer)
        m_pIClientPlayer->EnableLumbrel(bEnable);
}

bool QZClientPlayer::isLumbrelEnabled()
{
    return m_pIClientPlayer && m_pIClientPlayer->IsLumbrelEnabled();
}

bool QZClientPlayer::setPreferredLumbrelLength(unsigned long length)
{
    return m_pIClientPlayer && m_pIClientPlayer->SetPreferredLumbrelSize(static_cast<uint32_t>(length));
}

unsigned long QZClientPlayer::preferredLumbrelLength()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetPreferredLumbrelSize() : 0;
}

unsigned long QZClientPlayer::lumbrelLength()
{
    return m_pIClientPlayer ? m_pIClientPlayer->GetLumbrelSize() : 0;
}

Value QZClientPlayer::copyRegistryDataFor(const std::string& key)
{
    if (!m_pIClientPlayer || key.empty())
        return Value();
    return CopyValue([&](uint8_t* pBuffer, uint32_t ulSize, uint32_t* pulType, uint32_t* pulSize) {
        return m_pIClientPlayer->GetRegistryData(key.c_str(), pBuffer, ulSize, pulType, pulSize);
    });
}

Value QZClientPlayer::copyStatisticsFor(const std::string& key)
{
    if (!m_pIClientPlayer || key.empty())
        return Value();
    return CopyValue([&](uint8_t* pBuffer, uint32_t ulSize, uint32_t* pulType, uint32_t* pulSize) {
        return m_pIClientPlayer->GetStatistic(key.c_str(), pBuffer, ulSize, pulType, pulSize);
    });
}

bool QZClientPlayer::setRegistryString(const std::string& value, const std::string& key)
{
    return m_pIClientPlayer &&
           m_pIClientPlayer->SetRegistryData(key.c_str(), reinterpret_cast<const uint8_t*>(value.c_str()),
                                             static_cast<uint32_t>(value.size() + 1), kQZRegistryText);
}

bool QZClientPlayer::setRegistrySInt32(long value, const std::string& key)
{
    const auto number = static_cast<int32_t>(value);
    return m_pIClientPlayer && m_pIClientPlayer->SetRegistryData(key.c_str(), reinterpret_cast<const uint8_t*>(&number),
                                                                 4, kQZRegistryInteger);
}

bool QZClientPlayer::addObserver(std::weak_ptr<QZClientPlayerObserver> observer, const std::string& statistic,
                                 unsigned long userInfo)
{
    if (!m_pIClientPlayer)
        return false;
    if (!m_pStatisticObserver)
        m_pStatisticObserver = std::make_unique<CQZStatisticObserverBridge>(m_pIClientPlayer);
    return m_pStatisticObserver->AddObserver(std::move(observer), statistic, userInfo);
}

void QZClientPlayer::removeObserver(std::weak_ptr<QZClientPlayerObserver> observer, const std::string& statistic,
                                    unsigned long userInfo)
{
    if (m_pStatisticObserver)
        m_pStatisticObserver->RemoveObserver(observer, statistic, userInfo);
}
