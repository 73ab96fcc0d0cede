// Test stand-ins for the renderers the source entry makes: a renderer (IQZPlugin and
// IQZRenderer) that writes every call to its log ("InitPlugin", "StartStream", "OnHeader",
// "OnPacket <time> <offset>", "OnTimeSync <time>", "OnPreSeek <old> <new>" ...), with a
// settable granularity, display type, answers of its steps, and optional interfaces the
// test switches on (interrupt safety, statistics, first-frame information, renderer-driven
// delivery, its own pending status, property updates, playback velocity with its caps and
// the answer of SetVelocity); a plug-in factory; and a scope that
// fills the renderer create hooks with such renderers and empties them again. Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/engine/connection_bw_info.h"
#include "framework/engine/renderer_factories.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "tests/support/engine/call_log.h"
#include "tests/support/plugin_info_stand_in.h"

namespace engine_test {

class FakeRenderer final : public IQZPlugin,
                           public IQZRenderer,
                           public IQZInterruptSafe,
                           public IQZStatistics,
                           public IQZFrameInfo,
                           public IQZRendererDrivenPacketDelivery,
                           public IQZPendingStatus,
                           public IQZUpdateProperties,
                           public IQZPlaybackVelocity,
                           public CallLog {
public:
    explicit FakeRenderer(std::string name = "renderer") : name(std::move(name)) {}
    virtual ~FakeRenderer() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IQZPlugin*>(this)},
            QZ_QI_ENTRY(IQZPlugin),
            {&IID_IQZRenderer, answersRenderer ? static_cast<IQZRenderer*>(this) : nullptr},
            {&IID_IQZInterruptSafe, answersInterruptSafe ? static_cast<IQZInterruptSafe*>(this) : nullptr},
            {&IID_IQZStatistics, answersStatistics ? static_cast<IQZStatistics*>(this) : nullptr},
            {&IID_IQZFrameInfo, answersFrameInfo ? static_cast<IQZFrameInfo*>(this) : nullptr},
            {&IID_IQZRendererDrivenPacketDelivery,
             answersDrivenDelivery ? static_cast<IQZRendererDrivenPacketDelivery*>(this) : nullptr},
            {&IID_IQZPendingStatus, answersPendingStatus ? static_cast<IQZPendingStatus*>(this) : nullptr},
            {&IID_IQZUpdateProperties, answersUpdateProperties ? static_cast<IQZUpdateProperties*>(this) : nullptr},
            {&IID_IQZPlaybackVelocity, answersVelocity ? static_cast<IQZPlaybackVelocity*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    IUnknown* AsUnknown() { return static_cast<IQZPlugin*>(this); }
    IQZRenderer* AsRenderer() { return static_cast<IQZRenderer*>(this); }

    // IQZPlugin.
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        Log("InitPlugin");
        context = pContext;
        return initPluginResult;
    }

    // IQZRenderer.
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override
    {
        static const char* kTypes[] = {"application/x-test", nullptr};
        ppMimeTypes = kTypes;
        if (granularity)
            ulGranularity = granularity;
        return QZR_OK;
    }
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override
    {
        Log("StartStream");
        stream = pStream;
        player = pPlayer;
        return startStreamResult;
    }
    QZRESULT EndStream() override { return Log("EndStream"); }
    QZRESULT OnHeader(IQZValues*) override
    {
        Log("OnHeader");
        return onHeaderResult;
    }
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override
    {
        Log("OnPacket", pPacket ? pPacket->GetTime() : 0, static_cast<uint32_t>(lTimeOffset));
        if (onPacket && pPacket)
            onPacket(pPacket);
        return onPacketResult;
    }
    QZRESULT OnTimeSync(uint32_t ulTime) override
    {
        Log("OnTimeSync", ulTime);
        timeSyncs.push_back(ulTime);
        if (onTimeSync)
            onTimeSync(ulTime);
        return onTimeSyncResult;
    }
    QZRESULT OnPreSeek(uint32_t ulOld, uint32_t ulNew) override { return Log("OnPreSeek", ulOld, ulNew); }
    QZRESULT OnPostSeek(uint32_t ulOld, uint32_t ulNew) override { return Log("OnPostSeek", ulOld, ulNew); }
    QZRESULT OnPause(uint32_t ulTime) override { return Log("OnPause", ulTime); }
    QZRESULT OnBegin(uint32_t ulTime) override { return Log("OnBegin", ulTime); }
    QZRESULT OnBuffering(uint32_t ulReason, uint16_t unPercent) override
    {
        return Log("OnBuffering", ulReason, unPercent);
    }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override
    {
        ulFlags = displayFlags;
        pBuffer = nullptr;
        return QZR_OK;
    }
    QZRESULT OnEndofPackets() override { return Log("OnEndofPackets"); }

    // IQZInterruptSafe, IQZStatistics, IQZFrameInfo.
    bool IsInterruptSafe() override { return interruptSafe; }
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override { return Log("InitializeStatistics", ulRegistryId); }
    QZRESULT UpdateStatistics() override { return Log("UpdateStatistics"); }
    bool FirstFrameDisplayed() override { return firstFrameDisplayed; }

    // IQZRendererDrivenPacketDelivery.
    bool IsBufferingEnabled() override { return bufferingEnabled; }
    bool IsPacketDeliveryEnabled() override { return packetDeliveryEnabled; }
    bool CanAcceptPackets() override { return canAcceptPackets; }

    // IQZPendingStatus.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override
    {
        unStatusCode = status;
        pStatusDesc = nullptr;
        unPercentDone = percent;
        return QZR_OK;
    }

    // IQZUpdateProperties.
    QZRESULT UpdatePacketTimeOffset(int32_t lOffset) override
    {
        return Log("UpdatePacketTimeOffset", static_cast<uint32_t>(lOffset));
    }
    QZRESULT UpdatePlayTimes(IQZValues* pProps) override
    {
        uint32_t end = 0;
        uint32_t duration = 0;
        if (pProps) {
            pProps->GetPropertyULONG32("End", end);
            pProps->GetPropertyULONG32("Duration", duration);
        }
        return Log("UpdatePlayTimes", end, duration);
    }

    // IQZPlaybackVelocity ("SetVelocity <velocity> <mode>", "SetKeyFrameMode <mode>" ...);
    // without caps of its own (capsLow above capsHigh) QueryVelocityCaps is not implemented.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return Log("InitVelocityControl"); }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override
    {
        pCaps = nullptr;
        Log("QueryVelocityCaps");
        return capsLow > capsHigh ? QZR_NOTIMPL : CQZPlaybackVelocityCaps::CreateCaps(capsLow, capsHigh, pCaps);
    }
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool) override
    {
        Log("SetVelocity", static_cast<uint32_t>(lVelocity), bKeyFrameMode ? 1u : 0u);
        if (QZ_SUCCEEDED(setVelocityResult) || lVelocity == 100) {
            velocity = lVelocity;
            keyFrameMode = bKeyFrameMode;
            return QZR_OK;
        }
        return setVelocityResult;
    }
    int32_t GetVelocity() override { return velocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override
    {
        keyFrameMode = bKeyFrameMode;
        return Log("SetKeyFrameMode", bKeyFrameMode ? 1u : 0u);
    }
    bool GetKeyFrameMode() override { return keyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return Log("CloseVelocityControl"); }

    // The calls of one kind, in order (their names and numbers).
    std::vector<std::string> Calls(const std::string& name) const
    {
        std::vector<std::string> calls;
        for (const std::string& entry : log) {
            if (entry == name || entry.compare(0, name.size() + 1, name + " ") == 0)
                calls.push_back(entry);
        }
        return calls;
    }

    std::string name;
    // 0 keeps the caller's preset.
    uint32_t granularity = 0;
    uint32_t displayFlags = 0;
    QZRESULT initPluginResult = QZR_OK;
    QZRESULT startStreamResult = QZR_OK;
    QZRESULT onHeaderResult = QZR_OK;
    QZRESULT onPacketResult = QZR_OK;
    QZRESULT onTimeSyncResult = QZR_OK;
    // Run inside OnTimeSync (a renderer that stops the player, say).
    std::function<void(uint32_t)> onTimeSync;
    // Run with every packet the renderer is given.
    std::function<void(IQZPacket*)> onPacket;
    bool answersRenderer = true;
    bool answersInterruptSafe = true;
    bool interruptSafe = true;
    bool answersStatistics = false;
    bool answersFrameInfo = false;
    bool firstFrameDisplayed = false;
    bool answersDrivenDelivery = false;
    bool bufferingEnabled = false;
    bool packetDeliveryEnabled = false;
    bool canAcceptPackets = false;
    bool answersPendingStatus = false;
    uint16_t status = 4;
    uint16_t percent = 100;
    bool answersUpdateProperties = false;
    bool answersVelocity = false;
    int32_t capsLow = 1;
    int32_t capsHigh = 0;
    // What SetVelocity answers for a velocity other than 100.
    QZRESULT setVelocityResult = QZR_OK;
    int32_t velocity = 100;
    bool keyFrameMode = false;
    std::vector<uint32_t> timeSyncs;
    // As last given; not held.
    IUnknown* context = nullptr;
    IQZStream* stream = nullptr;
    IUnknown* player = nullptr;
};

// A plug-in factory holding renderers (each held); GetPlugin fails when the test says.
class FakePluginFactory final : public IQZPluginFactory {
public:
    virtual ~FakePluginFactory()
    {
        for (FakeRenderer* plugin : plugins)
            plugin->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPluginFactory), QZ_QI_ENTRY(IQZPluginFactory)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    // Holds the renderer.
    void Add(FakeRenderer* pPlugin)
    {
        pPlugin->AddRef();
        plugins.push_back(pPlugin);
    }
    uint16_t GetNumPlugins() override { return static_cast<uint16_t>(plugins.size()); }
    QZRESULT GetPlugin(uint16_t unIndex, IUnknown*& pPlugin) override
    {
        pPlugin = nullptr;
        if (getPluginResult != QZR_OK || unIndex >= plugins.size())
            return getPluginResult != QZR_OK ? getPluginResult : QZR_INVALID_PARAMETER;
        pPlugin = plugins[unIndex]->AsUnknown();
        pPlugin->AddRef();
        return QZR_OK;
    }

    std::vector<FakeRenderer*> plugins;
    QZRESULT getPluginResult = QZR_OK;
};

// Fills every renderer create hook for the test and empties them all again at its end. Each
// hook makes a new FakeRenderer named after its entry ("smm", "ew", "twx", "imgmap", "wma",
// "wmv", "aud", "hw") unless the test set its result; every renderer made is kept (held) in
// made, in order. The stream-parameter reader stays the real one.
class RendererHooksScope {
public:
    RendererHooksScope()
    {
        QZRendererFactories& hooks = QZGetRendererFactories();
        hooks.smmRender = Maker("smm");
        hooks.ewRender = Maker("ew");
        hooks.twx = Maker("twx");
        hooks.imgMapRender = Maker("imgmap");
        hooks.wmaRender = Maker("wma");
        hooks.wmvRender = Maker("wmv");
        hooks.aud = Maker("aud");
        hooks.newHwRenderer = [this]() -> IUnknown* { return Make("hw")->AsUnknown(); };
    }
    ~RendererHooksScope()
    {
        QZGetRendererFactories() = QZDefaultRendererFactories();
        for (FakeRenderer* renderer : made)
            renderer->Release();
    }
    RendererHooksScope(const RendererHooksScope&) = delete;
    RendererHooksScope& operator=(const RendererHooksScope&) = delete;

    // The last renderer made by the named hook, or null.
    FakeRenderer* Last(const std::string& name) const
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if ((*it)->name == name)
                return *it;
        }
        return nullptr;
    }

    std::vector<FakeRenderer*> made;
    // Set for a hook name: that hook answers this result and makes nothing.
    std::vector<std::pair<std::string, QZRESULT>> failures;
    // Run on every renderer made, before it is handed out.
    std::function<void(FakeRenderer*)> configure;

private:
    FakeRenderer* Make(const std::string& name)
    {
        auto* renderer = new FakeRenderer(name);
        renderer->AddRef();
        if (configure)
            configure(renderer);
        made.push_back(renderer);
        return renderer;
    }
    QZRendererFactories::CreateInstance Maker(const std::string& name)
    {
        return [this, name](IUnknown*& pOut) -> QZRESULT {
            for (const auto& failure : failures) {
                if (failure.first == name)
                    return failure.second;
            }
            pOut = Make(name)->AsUnknown();
            pOut->AddRef();
            return QZR_OK;
        };
    }
};

} // namespace engine_test
