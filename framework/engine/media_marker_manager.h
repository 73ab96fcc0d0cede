// Media markers: a renderer that meets a named marker in its stream resolves it here with the
// clip's URL and the marker's time; the manager records it in time order and tells every
// marker sink at once. Engine thread only; no lock.
#pragma once

#include <cstdint>

#include "framework/engine/renderer_event_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/simple_list.h"

// One resolved marker; holds its URL, name and properties (the properties may be null).
class CMarkerInfo {
public:
    CMarkerInfo(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues* pProperties);
    virtual ~CMarkerInfo();
    CMarkerInfo(const CMarkerInfo&) = delete;
    CMarkerInfo& operator=(const CMarkerInfo&) = delete;

    // Both have a URL and a name, with equal bytes (case counts), and the same time.
    bool IsIdentical(const CMarkerInfo& other) const;

    IQZBuffer* m_pURL;
    IQZBuffer* m_pName;
    uint32_t m_ulTime;
    IQZValues* m_pProperties;
};

class CQZMediaMarkerManager final : public IQZMediaMarkerManager {
public:
    // Holds the player (with a reference) until Close.
    explicit CQZMediaMarkerManager(IUnknown* pPlayer);
    virtual ~CQZMediaMarkerManager();
    CQZMediaMarkerManager(const CQZMediaMarkerManager&) = delete;
    CQZMediaMarkerManager& operator=(const CQZMediaMarkerManager&) = delete;

    // Answers IUnknown and IQZMediaMarkerManager; QZR_FAIL for a null out-pointer.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_FAIL for null or a sink already registered.
    QZRESULT AddMediaMarkerSink(IQZMediaMarkerSink* pSink) override;
    // QZR_FAIL for null; QZR_OK also for a sink that was never added.
    QZRESULT RemoveMediaMarkerSink(IQZMediaMarkerSink* pSink) override;
    // The recorded markers are not read back: these answer QZR_NOTIMPL (false).
    QZRESULT AddMediaMarkerSinkFilter(IQZMediaMarkerSink* pSink, IQZValues* pFilter) override;
    bool IsMarkerResolved(IQZBuffer* pURL, IQZBuffer* pName) override;
    QZRESULT GetFirstMarker(IQZBuffer*& pURL, IQZBuffer*& pName, uint32_t& ulTime, IQZValues*& pProperties) override;
    QZRESULT GetNextMarker(IQZBuffer*& pURL, IQZBuffer*& pName, uint32_t& ulTime, IQZValues*& pProperties) override;
    // QZR_FAIL without URL or name. Records the marker (a marker identical to a recorded one
    // is not recorded twice) and tells every sink in registration order.
    QZRESULT ResolveMarker(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues* pProperties) override;

    // Releases the player, the markers and the sinks.
    QZRESULT Close();

    // The recorded markers in order (CMarkerInfo items), null before the first.
    const CQZSimpleList* GetMarkers() const { return m_pMarkers; }

private:
    IUnknown* m_pPlayer;
    CQZSimpleList* m_pMarkers = nullptr;
    CQZSimpleList* m_pSinks = nullptr;
};
