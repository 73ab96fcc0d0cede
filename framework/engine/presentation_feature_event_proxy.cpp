/*
 * Each renderer event passes three filters in EventFired: its size, its prefix and the manager's
 * parser. What remains becomes at most one call on the feature sink. The proxy owns a reference to
 * the sink and the manager from construction until Close, which the destructor runs too; a second
 * Close finds null pointers and does nothing. A notice that arrives after Close is answered with a
 * failure and reaches no one.
 */
#include "framework/engine/presentation_feature_event_proxy.h"

#include <cstring>
#include <string>

#include "framework/engine/presentation_feature_events.h"
#include "framework/runtime/buffer_text_view.h"

CPresentationFeatureEventProxy::CPresentationFeatureEventProxy(IQZPresentationFeatureSink* pSink,
                                                               IQZPresentationFeatureManager* pManager)
    : m_pSink(QZHeld(pSink)), m_pManager(QZHeld(pManager))
{
}

CPresentationFeatureEventProxy::~CPresentationFeatureEventProxy() { Close(); }

QZRESULT CPresentationFeatureEventProxy::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEventSink), QZ_QI_ENTRY(IQZEventSink)};
    return QIFind(entries, iid, out);
}

QZRESULT CPresentationFeatureEventProxy::EventFired(IQZBuffer*, IQZBuffer*, IQZBuffer* pEventName, IQZValues*)
{
    if (!pEventName || pEventName->GetSize() < kShortestNoticeSize)
        return QZR_INVALID_PARAMETER;
    const std::string text = std::string(BufferTextView(pEventName));
    // The comparison regards case, so "PFS.audio.featureChanged" is passed over.
    if (text.compare(0, std::strlen(kPFEventPrefix), kPFEventPrefix) != 0)
        return QZR_OK;
    if (!m_pSink || !m_pManager)
        return QZR_UNEXPECTED;

    // Held for the calls: the sink may remove itself, which closes this proxy.
    IQZPresentationFeatureSink* pSink = QZHeld(m_pSink);
    IQZPresentationFeatureManager* pManager = QZHeld(m_pManager);
    uint32_t ulKind = PF_CHANGE_NONE;
    IQZBuffer* pFeature = nullptr;
    IQZBuffer* pValue = nullptr;
    if (QZ_SUCCEEDED(pManager->ParsePFEvent(text.c_str(), ulKind, pFeature, pValue)) && pFeature) {
        const std::string feature = std::string(BufferTextView(pFeature));
        if (ulKind == PF_FEATURE_CHANGED || ulKind == PF_FEATURE_REMOVED) {
            pSink->FeatureChanged(feature.c_str());
        } else if (ulKind == PF_CURRENT_SETTING_CHANGED) {
            IQZBuffer* pCurrent = nullptr;
            // The value is read at delivery, not taken from the notice: when "en" and then "de"
            // are set before the events are delivered, both calls carry "de". A feature removed
            // meanwhile gives no call.
            if (QZ_SUCCEEDED(pManager->GetPresentationFeatureValue(feature.c_str(), pCurrent)) && pCurrent)
                pSink->FeatureSettingChanged(feature.c_str(), pCurrent);
            QZReleaseAndNull(pCurrent);
        }
    }
    QZReleaseAndNull(pFeature);
    QZReleaseAndNull(pValue);
    pManager->Release();
    pSink->Release();
    return QZR_OK;
}

QZRESULT CPresentationFeatureEventProxy::Close()
{
    QZReleaseAndNull(m_pSink);
    QZReleaseAndNull(m_pManager);
    return QZR_OK;
}
