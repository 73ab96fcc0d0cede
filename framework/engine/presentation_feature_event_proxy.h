// Turns the presentation-feature notices that travel as renderer events back into calls on
// the one feature sink registered with the player: FeatureChanged for a feature added,
// redefined or removed, FeatureSettingChanged with the current value for a new setting.
#pragma once

#include "framework/engine/renderer_event_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CPresentationFeatureEventProxy final : public IQZEventSink {
public:
    // Holds both (with a reference) until Close.
    CPresentationFeatureEventProxy(IQZPresentationFeatureSink* pSink, IQZPresentationFeatureManager* pManager);
    virtual ~CPresentationFeatureEventProxy();
    CPresentationFeatureEventProxy(const CPresentationFeatureEventProxy&) = delete;
    CPresentationFeatureEventProxy& operator=(const CPresentationFeatureEventProxy&) = delete;

    // Answers IUnknown and IQZEventSink; QZR_FAIL for a null out-pointer.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_INVALID_PARAMETER without an event name or for one shorter than the shortest notice;
    // events that are not notices are ignored (QZR_OK); QZR_UNEXPECTED after Close.
    QZRESULT EventFired(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName,
                        IQZValues* pProperties) override;
    // Releases the sink and the manager.
    QZRESULT Close();

    IQZPresentationFeatureSink* GetSink() const { return m_pSink; }

    // "pfs.a.featureChanged" and its NUL.
    static constexpr uint32_t kShortestNoticeSize = 21;

private:
    IQZPresentationFeatureSink* m_pSink;
    IQZPresentationFeatureManager* m_pManager;
};
