// Test stand-ins for a persistent renderer from outside the engine: it answers IQZRenderer
// with the renderer of a source entry the test made, gives its persistent properties
// ("PersistentType" when set) and the "Show" of its elements, and logs its bindings
// ("Bind <id> <group> <track> <parent or ->"); and a renderer advise sink that logs what it
// hears. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/persistent_component_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

class FakePersistentRenderer final : public IQZPersistentRenderer {
public:
    // The renderer (not held) the entry's record holds; the context makes property sets.
    FakePersistentRenderer(std::string name, IQZRenderer* pRenderer, IUnknown* pContext)
        : name(std::move(name)), m_pRenderer(pRenderer), m_pContext(pContext)
    {
    }
    virtual ~FakePersistentRenderer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZRenderer)) {
            *out = m_pRenderer;
            if (!m_pRenderer)
                return QZR_NOINTERFACE;
            m_pRenderer->AddRef();
            return QZR_OK;
        }
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPersistentRenderer), QZ_QI_UNKNOWN_ENTRY(IQZPersistentRenderer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT BindPersistentComponent(uint32_t ulId, uint16_t unGroup, uint16_t unTrack,
                                     IQZPersistentRenderer* pParent) override
    {
        boundId = ulId;
        const std::string parent = pParent ? static_cast<FakePersistentRenderer*>(pParent)->name : "-";
        log.push_back("Bind " + std::to_string(ulId) + " " + std::to_string(unGroup) + " " + std::to_string(unTrack) +
                      " " + parent);
        return QZR_OK;
    }
    QZRESULT GetPersistentProperties(IQZValues*& pProperties) override
    {
        pProperties = nullptr;
        if (persistentType < 0)
            return QZR_FAIL;
        CreateValuesCCF(pProperties, m_pContext);
        if (pProperties)
            pProperties->SetPropertyULONG32("PersistentType", static_cast<uint32_t>(persistentType));
        return pProperties ? QZR_OK : QZR_FAIL;
    }
    QZRESULT GetElementProperties(uint16_t unGroup, uint16_t unTrack, uint32_t ulTime, IQZValues*& pProperties) override
    {
        log.push_back("Element " + std::to_string(unGroup) + " " + std::to_string(unTrack) + " " + std::to_string(ulTime));
        pProperties = nullptr;
        CreateValuesCCF(pProperties, m_pContext);
        if (pProperties)
            pProperties->SetPropertyULONG32("Show", show);
        return pProperties ? QZR_OK : QZR_FAIL;
    }

    std::string name;
    // Below 0: the renderer has no persistent properties.
    int32_t persistentType = -1;
    uint32_t show = 0;
    uint32_t boundId = 0xFFFFFFFF;
    std::vector<std::string> log;

private:
    IQZRenderer* m_pRenderer;
    IUnknown* m_pContext;
};

class RecordingRendererAdviseSink final : public IQZRendererAdviseSink {
public:
    virtual ~RecordingRendererAdviseSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZRendererAdviseSink), QZ_QI_UNKNOWN_ENTRY(IQZRendererAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT TrackDurationSet(uint16_t unGroup, uint16_t unTrack, uint32_t ulDuration, uint32_t ulDelay,
                              bool bLive) override
    {
        return Note("TrackDurationSet " + std::to_string(unGroup) + " " + std::to_string(unTrack) + " " +
                    std::to_string(ulDuration) + " " + std::to_string(ulDelay) + (bLive ? " live" : ""));
    }
    QZRESULT RepeatedTrackDurationSet(const char* pszId, uint32_t ulDuration, bool bIndefinite) override
    {
        return Note(std::string("RepeatedTrackDurationSet ") + (pszId ? pszId : "") + " " + std::to_string(ulDuration) +
                    (bIndefinite ? " indefinite" : ""));
    }
    QZRESULT TrackUpdated(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Note("TrackUpdated " + std::to_string(unGroup) + " " + std::to_string(unTrack));
    }
    QZRESULT RendererInitialized(IUnknown*, IUnknown*, IQZValues*) override { return Note("RendererInitialized"); }
    QZRESULT RendererClosed(IUnknown*, IQZValues*) override { return Note("RendererClosed"); }

    std::vector<std::string> log;

private:
    QZRESULT Note(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
};

} // namespace engine_test
