// The water-mark buffer control of a network source: it watches how far the source's buffer
// runs ahead of playback and, one level at a time, asks the bandwidth manager to slow the
// source's delivery down (chill levels 1 to 3) and to let it speed up again (level 0).
// Engine thread; the count is atomic.
#pragma once

#include <cstdint>

#include "framework/engine/buffer_control_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZWatermarkBufferControl final : public IQZWatermarkBufferControl {
public:
    QZWatermarkBufferControl() = default;
    QZWatermarkBufferControl(const QZWatermarkBufferControl&) = delete;
    QZWatermarkBufferControl& operator=(const QZWatermarkBufferControl&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* pContext) override;
    // Buffering, resume and seek start over at level 0 (the manager is told when the level
    // was higher).
    QZRESULT OnBuffering(uint32_t ulBytes, uint32_t ulTime) override;
    QZRESULT OnBufferingDone() override;
    QZRESULT OnResume() override;
    QZRESULT OnPause() override;
    QZRESULT OnSeek() override;
    QZRESULT OnClipEnd() override;
    QZRESULT Close() override;
    QZRESULT SetSource(QZSource* pSource) override;
    QZRESULT OnBufferReport(uint32_t ulExcessTime, uint32_t ulExcessBytes) override;
    QZRESULT ClearChillState() override;

    uint32_t GetChillLevel() const { return m_ulChillLevel; }

private:
    ~QZWatermarkBufferControl();

    void ResetAcceleration();
    // The level becomes the new one; the source's bandwidth manager, when it has one, is told.
    void MoveTo(uint32_t ulLevel, bool bMayAccelerate, bool bUseFactor, uint32_t ulFactor);

    QZSource* m_pSource = nullptr;
    uint32_t m_ulChillLevel = 0;
};
