// The driver's two scheduler callbacks: one per stream that asks the format for that stream's
// next packet, and the timer that ends the packet phase.
#pragma once

#include <cstdint>

#include "framework/pipeline/ff_driver.h"
#include "framework/runtime/qz_ref_count.h"

class FFDriver::GetPacketCallback final : public IQZCallback {
public:
    // Holds the driver and the format, so a request running from the scheduler keeps the driver
    // alive; the driver's Close releases its callbacks, which breaks the cycle.
    GetPacketCallback(FFDriver* pDriver, uint16_t unStreamNumber);
    GetPacketCallback(const GetPacketCallback&) = delete;
    GetPacketCallback& operator=(const GetPacketCallback&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Func() override;

    void SetFormat(IQZFileFormatObject* pFormat);
    IQZFileFormatObject* GetFormat() const { return m_pFormat; }
    // Enters the callback into the scheduler; the handle is kept until it runs or is removed.
    void Enter(IQZScheduler* pScheduler, uint32_t ulDelayMs);
    // Removes a pending entry and lets go of the format.
    void Close(IQZScheduler* pScheduler);

private:
    ~GetPacketCallback();

    IQZFileFormatObject* m_pFormat = nullptr;
    uint32_t m_ulHandle = 0;
    uint16_t m_unStreamNumber;
    FFDriver* m_pDriver;
};

class FFDriver::TimerCallback final : public IQZCallback {
public:
    // Holds the driver, as the get-packet callbacks.
    explicit TimerCallback(FFDriver* pDriver);
    TimerCallback(const TimerCallback&) = delete;
    TimerCallback& operator=(const TimerCallback&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Func() override;

private:
    ~TimerCallback();

    FFDriver* m_pDriver;
};
