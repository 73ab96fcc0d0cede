#include "framework/video/imagemap/image_map_renderer.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/engine/renderer_factories.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_player_interfaces.h"

namespace {

const char* const kImageMapMimeTypes[] = {"application/x-qj-imagemap", "image_map/x-qj-vistrel", nullptr};
constexpr uint32_t kImageMapPluginVersion = 0xA0003003;
constexpr uint32_t kImageMapGranularity = 50;
constexpr uint32_t kImageMapLogCategory = 0x494D4150;  // "IMAP"

// A version word too new for this renderer.
bool IsTooNew(uint32_t version) { return version >= 0x10000000 || (version & 0x0FF00000) != 0; }

// The scheme of a URL (before its ":"), lower case; empty when there is none.
std::string SchemeOf(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
        c = char(tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

bool IsOneOf(const std::string& scheme, std::initializer_list<const char*> allowed)
{
    for (const char* s : allowed)
        if (scheme == s)
            return true;
    return false;
}

// A browser target gets web pages only.
bool IsBrowserURL(const std::string& url) { return IsOneOf(SchemeOf(url), {"http", "https"}); }

// The player opens what it opens from the network: never local files, descriptors, memory or
// commands.
bool IsPlayerURL(const std::string& url)
{
    return IsOneOf(SchemeOf(url), {"http", "https", "chttp", "rtsp", "rtspt", "rtspu", "qjm", "mms"});
}

}  // namespace

CTrackTimeInfo::CTrackTimeInfo(IQZValues* header)
{
    if (header) {
        hasTrackStartTime = QZ_SUCCEEDED(header->GetPropertyULONG32("TrackStartTime", trackStartTime));
        hasTrackEndTime = QZ_SUCCEEDED(header->GetPropertyULONG32("TrackEndTime", trackEndTime));
        hasDelay = QZ_SUCCEEDED(header->GetPropertyULONG32("Delay", delay));
    }
    offset = int32_t(trackStartTime - delay);
}

QZRESULT IMGMAPRENDER_CREATE(IUnknown*& pOut)
{
    pOut = nullptr;
    auto* renderer = new (std::nothrow) CImageMapRenderer;
    if (!renderer)
        return QZR_OUTOFMEMORY;
    pOut = static_cast<IQZPlugin*>(renderer);
    pOut->AddRef();
    return QZR_OK;
}

void InstallImageMapRenderer() { QZGetRendererFactories().imgMapRender = &IMGMAPRENDER_CREATE; }

CImageMapRenderer::~CImageMapRenderer()
{
    maps.clear();
    QZReleaseAndNull(sinkManager);
    QZReleaseAndNull(stream);
    QZReleaseAndNull(player);
    QZReleaseAndNull(hyperNavigate);
    QZReleaseAndNull(statusMessage);
    QZReleaseAndNull(registry);
    QZReleaseAndNull(classFactory);
    QZReleaseAndNull(hookResponse);
    QZReleaseAndNull(context);
}

QZRESULT CImageMapRenderer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin),     QZ_QI_ENTRY(IQZPlugin),           QZ_QI_ENTRY(IQZRenderer),
        QZ_QI_ENTRY(IQZStatistics),         QZ_QI_ENTRY(IQZPacketHookHelper), QZ_QI_ENTRY(IQZInterruptSafe),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CImageMapRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                          const char*& pszCopyright, const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan Vistrel Image Map Renderer Plugin";
    pszCopyright = "Copyright (c) Mirovo developers. All rights reserved.";
    pszMoreInfo = "Mirovo framework image map renderer";
    ulVersion = kImageMapPluginVersion;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_UNEXPECTED;
    QZReleaseAndNull(context);
    context = QZHeld(pContext);
    QZReleaseAndNull(classFactory);
    QZReleaseAndNull(hyperNavigate);
    QZReleaseAndNull(statusMessage);
    QZReleaseAndNull(registry);
    context->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&classFactory));
    if (QZ_FAILED(context->QueryInterface(IID_IQZHyperNavigate, reinterpret_cast<void**>(&hyperNavigate))) ||
        !hyperNavigate)
        return QZR_UNEXPECTED;
    context->QueryInterface(IID_IQZStatusMessage, reinterpret_cast<void**>(&statusMessage));
    context->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&registry));
    return QZR_OK;
}

QZRESULT CImageMapRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    ppMimeTypes = const_cast<const char**>(kImageMapMimeTypes);
    ulGranularity = kImageMapGranularity;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::StartStream(IQZStream* pStream, IUnknown* pPlayer)
{
    QZReleaseAndNull(stream);
    stream = QZHeld(pStream);
    QZReleaseAndNull(player);
    player = QZHeld(pPlayer);
    return QZR_OK;
}

QZRESULT CImageMapRenderer::EndStream()
{
    QZReleaseAndNull(stream);
    return QZR_OK;
}

QZRESULT CImageMapRenderer::CheckStreamVersions(IQZValues* pHeader)
{
    uint32_t version = 0;
    const bool tooNew =
        (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamVersion", version)) && IsTooNew(version)) ||
        (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("ContentVersion", version)) && IsTooNew(version));
    if (!tooNew)
        return QZR_OK;
    if (!player)
        return QZR_FAIL;
    IQZUpgradeCollection* upgrades = nullptr;
    if (context &&
        QZ_SUCCEEDED(context->QueryInterface(IID_IQZUpgradeCollection, reinterpret_cast<void**>(&upgrades))) &&
        upgrades) {
        IQZBuffer* name = nullptr;
        const char* type = kImageMapMimeTypes[0];
        if (QZ_SUCCEEDED(CreateAndSetBufferCCF(name, reinterpret_cast<const uint8_t*>(type),
                                               uint32_t(strlen(type) + 1), context)) &&
            name)
            upgrades->Add(0, name, 0, 0);
        QZReleaseAndNull(name);
        upgrades->Release();
    }
    return QZR_FAIL;
}

QZRESULT CImageMapRenderer::OnHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    if (QZ_FAILED(CheckStreamVersions(pHeader)))
        return QZR_FAIL;
    uint32_t preroll = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("Preroll", preroll)) && preroll)
        pHeader->SetPropertyULONG32("Preroll", 0);
    trackTimes.reset(new (std::nothrow) CTrackTimeInfo(pHeader));
    if (!trackTimes)
        return QZR_OUTOFMEMORY;
    FindOurTWStream();
    return QZR_OK;
}

void CImageMapRenderer::FindOurTWStream()
{
    IQZStreamSource* source = nullptr;
    if (!stream || QZ_FAILED(stream->GetSource(source)) || !source)
        return;
    const uint16_t streams = source->GetStreamCount();
    for (uint16_t i = 0; i < streams && !foundTWRenderer; ++i) {
        IUnknown* unknown = nullptr;
        IQZStream* other = nullptr;
        if (QZ_FAILED(source->GetStream(i, unknown)) || !unknown)
            continue;
        unknown->QueryInterface(IID_IQZStream, reinterpret_cast<void**>(&other));
        unknown->Release();
        if (!other)
            continue;
        const uint16_t renderers = other->GetRendererCount();
        for (uint16_t r = 0; r < renderers && !foundTWRenderer; ++r) {
            IUnknown* made = nullptr;
            IQZRenderer* renderer = nullptr;
            if (QZ_FAILED(other->GetRenderer(r, made)) || !made)
                continue;
            made->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&renderer));
            made->Release();
            if (!renderer)
                continue;
            const char** types = nullptr;
            uint32_t granularity = 0;
            if (QZ_SUCCEEDED(renderer->GetRendererInfo(types, granularity)) && types && types[0] &&
                (strcasecmp(types[0], "video/x-qj-vistrel") == 0 ||
                 strcasecmp(types[0], "video/x-qj-multirate-vistrel") == 0)) {
                ITWSinkMgr* manager = nullptr;
                if (QZ_SUCCEEDED(renderer->QueryInterface(IID_ITWSinkMgr, reinterpret_cast<void**>(&manager))) &&
                    manager) {
                    QZReleaseAndNull(sinkManager);
                    sinkManager = manager;
                    sinkManager->AddTWEventSink(static_cast<ITWSink*>(this));
                    foundTWRenderer = true;
                }
            }
            renderer->Release();
        }
        other->Release();
    }
    source->Release();
}

QZRESULT CImageMapRenderer::OnBegin(uint32_t /*ulTime*/)
{
    if (!foundTWRenderer)
        FindOurTWStream();
    return QZR_OK;
}

QZRESULT CImageMapRenderer::OnPreSeek(uint32_t, uint32_t)
{
    seeking = true;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::OnPostSeek(uint32_t, uint32_t)
{
    seeking = false;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::GetDisplayType(uint32_t& ulFlags, IQZBuffer*& /*pBuffer*/)
{
    ulFlags = 0;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::OnPacket(IQZPacket* pPacket, int32_t /*lTimeOffset*/)
{
    if (seeking || !pPacket || pPacket->IsLost())
        return QZR_OK;
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return QZR_OK;
    const uint8_t* data = buffer->GetBuffer();
    const uint32_t size = buffer->GetSize();
    if (!data || size < 8) {
        QZLog2(kImageMapLogCategory, "Image map packet of %u bytes dropped", size);
        buffer->Release();
        return QZR_OK;
    }
    const uint16_t id = QZReadBE16(data);
    const uint32_t start = QZReadBE32(data + 4);
    bool held = false;
    for (const auto& map : maps)
        held = held || map->mapId == id;
    if (!held) {
        auto map = std::make_unique<CMap>(this, stream);
        if (map->OnRawData(data, size))
            maps.push_back(std::move(map));
        else
            QZLog2(kImageMapLogCategory, "Image map %u dropped: a record runs past the packet's %u bytes",
                   unsigned(id), size);
    }
    buffer->Release();
    if (start == 0)
        OnTimeSync(0);
    return QZR_OK;
}

void CImageMapRenderer::CheckSize()
{
    if (!sinkManager)
        return;
    QZxRect site{};
    sinkManager->GetSiteSize(site);
    if (site.right == 0 || site.bottom == 0)
        return;
    // The video has no size until its first picture: asked again until it has one.
    if (!videoRectFetched) {
        sinkManager->GetOriginalSize(videoRect);
        videoRectFetched = videoRect.right > videoRect.left && videoRect.bottom > videoRect.top;
    }
    const uint16_t width = uint16_t(site.right - site.left);
    const uint16_t height = uint16_t(site.bottom - site.top);
    for (const auto& map : maps)
        map->OnSized(&videoRect, width, height);
}

QZRESULT CImageMapRenderer::OnTimeSync(uint32_t ulTime)
{
    CheckSize();
    const int32_t offset = trackTimes ? trackTimes->offset : 0;
    uint32_t m = ulTime + uint32_t(offset);
    if (offset < 0 && uint32_t(-int64_t(offset)) > ulTime)
        m = 0;
    if (lastMapTime > m && m == 0)
        return QZR_OK;
    lastMapTime = m;
    if (currentMap) {
        currentMap->OnTimeSync(m);
        if (currentMap->IsMapActiveAtTime(m))
            return QZR_OK;
        if (statusMessage)
            statusMessage->SetStatus(nullptr);
    }
    currentMap = nullptr;
    for (const auto& map : maps)
        if (map->IsMapActiveAtTime(m)) {
            currentMap = map.get();
            break;
        }
    if (currentMap)
        currentMap->OnTimeSync(m);
    return QZR_OK;
}

QZRESULT CImageMapRenderer::OnEvent(QZxEvent* pEvent)
{
    if (!pEvent)
        return QZR_OK;
    if (pEvent->event == SITEEV_BUTTON_UP) {
        const auto* point = static_cast<const QZxPoint*>(pEvent->param1);
        if (point)
            OnMouseClick(uint16_t(point->x & 0xFFFF), uint16_t(point->y & 0xFFFF), 0);
        pEvent->handled = 1;
    } else if (pEvent->event >= SITEEV_POINTER_MOVE && pEvent->event <= SITEEV_POINTER_LEAVE) {
        pEvent->handled = 1;
    }
    return QZR_OK;
}

QZRESULT CImageMapRenderer::Close()
{
    QZReleaseAndNull(sinkManager);
    return QZR_OK;
}

QZRESULT CImageMapRenderer::OnMouseClick(uint16_t x, uint16_t y, uint32_t /*ulFlags*/)
{
    if (currentMap)
        currentMap->OnMouseClick(x, y);
    return QZR_OK;
}

QZRESULT CImageMapRenderer::SetProperty(uint32_t ulKind, unsigned char* pValue, uint32_t /*ulExtra*/)
{
    IQZPlayer* asPlayer = nullptr;
    if (player && (ulKind == 4 || ulKind == 5))
        player->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&asPlayer));
    switch (ulKind) {
    case 5:
        if (asPlayer)
            asPlayer->Seek(uint32_t(reinterpret_cast<uintptr_t>(pValue)));
        break;
    case 4: {
        const std::string url = pValue ? reinterpret_cast<const char*>(pValue) : "";
        if (!IsPlayerURL(url)) {
            QZLog2(kImageMapLogCategory, "Image map click: the player does not open a URL of scheme \"%s\"",
                   SchemeOf(url).c_str());
            break;
        }
        if (asPlayer) {
            // The player may close this renderer while it opens the URL.
            AddRef();
            asPlayer->OpenURL(url.c_str());
            asPlayer->Begin();
            Release();
        }
        break;
    }
    case 3:
        if (hyperNavigate && pValue)
            ParseURLAndTarget(reinterpret_cast<const char*>(pValue));
        break;
    default:
        break;
    }
    QZReleaseAndNull(asPlayer);
    return QZR_OK;
}

QZRESULT CImageMapRenderer::ParseURLAndTarget(const char* pszText)
{
    if (!pszText || !hyperNavigate)
        return QZR_FAIL;
    const std::string text = pszText;
    std::string url = text;
    std::string target;
    if (text.size() >= 7 && text.compare(0, 2, "&&") == 0) {
        const size_t second = text.find("&&", 2);
        if (second != std::string::npos) {
            target = text.substr(2, second - 2);
            url = text.substr(second + 2);
        } else {
            url = text.substr(2);
        }
    }
    if (!IsBrowserURL(url)) {
        QZLog2(kImageMapLogCategory, "Image map click: a browser target does not open a URL of scheme \"%s\"",
               SchemeOf(url).c_str());
        return QZR_FAIL;
    }
    return hyperNavigate->GoToURL(url.c_str(), target.empty() ? "_tq-default" : target.c_str());
}

QZRESULT CImageMapRenderer::InitializeStatistics(uint32_t ulRegistryId)
{
    statisticsId = ulRegistryId;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::UpdateStatistics()
{
    if (!registry)
        return QZR_FAIL;
    IQZBuffer* value = nullptr;
    if (QZ_FAILED(CreateStringBufferCCF(value, "Vistrel Image Map", context)) || !value)
        return QZR_OUTOFMEMORY;
    if (!nameEntryId) {
        IQZBuffer* name = nullptr;
        if (QZ_FAILED(registry->GetPropName(statisticsId, name)) || !name) {
            value->Release();
            return QZR_OK;
        }
        const std::string entry =
            std::string(reinterpret_cast<const char*>(name->GetBuffer()),
                        strnlen(reinterpret_cast<const char*>(name->GetBuffer()), name->GetSize())) +
            ".name";
        name->Release();
        nameEntryId = registry->AddStr(entry.c_str(), value);
    } else {
        registry->SetStrById(nameEntryId, value);
    }
    value->Release();
    return QZR_OK;
}

QZRESULT CImageMapRenderer::StartHook(uint32_t ulStreamNumber, uint32_t /*ulOffset*/,
                                      IQZPacketHookHelperResponse* pResponse)
{
    hookStream = ulStreamNumber;
    QZReleaseAndNull(hookResponse);
    hookResponse = QZHeld(pResponse);
    hookActive = true;
    return QZR_OK;
}

QZRESULT CImageMapRenderer::StopHook()
{
    hookActive = false;
    QZReleaseAndNull(hookResponse);
    return QZR_OK;
}
