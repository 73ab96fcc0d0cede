// The platform-neutral front of an output device: it keeps the format, the volume range and
// the state and forwards every operation to the implementation operations (_Imp_) that a
// platform class supplies.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/audio/audio_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

// The public operations are the fixed front and the _Imp_ operations the part a platform class
// writes. Calls are passed on without checking the state, so an implementation must cope with,
// say, a Write before Open.
class CQZAudioDevice : public IQZAudioDevice, public IQZOpaqueAudioDevice, public IQZAudioDeviceDirectMode {
public:
    // Starts as closed. Pause and Resume move to their states from any other, with no check that
    // the device was opened.
    enum State : uint32_t { STATE_CLOSED = 0, STATE_OPEN = 1, STATE_PAUSED = 2, STATE_PLAYING = 3 };

    CQZAudioDevice() = default;
    // The members are raw pointers that each own a reference; a copied device would release them a
    // second time.
    CQZAudioDevice(const CQZAudioDevice&) = delete;
    CQZAudioDevice& operator=(const CQZAudioDevice&) = delete;

    // The platform device; the caller takes the first reference.
    static CQZAudioDevice* Create(IQZPreferences* pPreferences);
    // While set, Create answers what this factory makes (tests).
    using Factory = std::function<CQZAudioDevice*()>;
    // The factory is shared by the whole process and stays in force until it is replaced, so a
    // test should set an empty one when it is done.
    static void SetFactory(Factory factory);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    // One reference count serves all three interface bases.
    QZ_REFCOUNT_IMPL

    QZRESULT Open(const QZAudioFormat* pFormat, IQZAudioDeviceResponse* pResponse) override;
    QZRESULT Close(bool bFlush) override;
    QZRESULT Resume() override;
    QZRESULT Pause() override;
    QZRESULT Write(const QZAudioData* pAudioData) override;
    bool InitVolume(uint16_t uMinVolume, uint16_t uMaxVolume) override;
    QZRESULT SetVolume(uint16_t uVolume) override;
    uint16_t GetVolume() override;
    QZRESULT Reset() override;
    QZRESULT Drain() override;
    QZRESULT CheckFormat(const QZAudioFormat* pFormat) override;
    QZRESULT GetCurrentAudioTime(uint32_t& ulCurrentTime) override;
    // IQZOpaqueAudioDevice
    QZRESULT Open(const QZAudioFormat* pFormat, IQZAudioDeviceResponse* pResponse, const char* pszOpaqueType,
                  IQZBuffer* pOpaqueData) override;
    // IQZAudioDeviceDirectMode
    QZRESULT SetDirectMode(bool bDirect) override;

    // Call it after Create and before Open, as Create passes no context on. A second call releases
    // the earlier context.
    QZRESULT Init(IUnknown* pContext);
    void SetBuffering(bool bBuffering) { m_bBuffering = bBuffering; }
    int32_t GetAudioFd() { return _Imp_GetAudioFd(); }
    // The owner's block duration in ms; time syncs follow every half of it.
    void SetGranularity(uint32_t ulGranularity) { m_ulGranularity = ulGranularity; }
    uint32_t GetGranularity() const { return m_ulGranularity; }
    State GetState() const { return m_state; }
    const QZAudioFormat& GetFormat() const { return m_format; }
    // Reads the device time and tells the response, unless paused.
    QZRESULT OnTimeSync();

protected:
    // Protected, so that outside code ends a device's life through Release and not with delete.
    virtual ~CQZAudioDevice();

    virtual QZRESULT _Imp_Init(IUnknown* pContext) = 0;
    virtual QZRESULT _Imp_Open(const QZAudioFormat* pFormat) = 0;
    // Has a default that fails, so a platform without opaque formats need not override it; such an
    // Open then leaves the state as it was.
    virtual QZRESULT _Imp_OpaqueOpen(const QZAudioFormat* pFormat, const char* pszOpaqueType, IQZBuffer* pOpaqueData);
    virtual QZRESULT _Imp_Close() = 0;
    virtual QZRESULT _Imp_Seek(uint32_t ulMs) = 0;
    virtual QZRESULT _Imp_Pause() = 0;
    virtual QZRESULT _Imp_Resume() = 0;
    virtual QZRESULT _Imp_Write(const QZAudioData* pAudioData) = 0;
    virtual bool _Imp_SupportsVolume() = 0;
    virtual QZRESULT _Imp_SetVolume(uint16_t uVolume) = 0;
    virtual uint16_t _Imp_GetVolume() = 0;
    virtual QZRESULT _Imp_Reset() = 0;
    virtual QZRESULT _Imp_Drain() = 0;
    virtual QZRESULT _Imp_CheckFormat(const QZAudioFormat* pFormat) = 0;
    virtual QZRESULT _Imp_GetCurrentTime(uint32_t& ulCurrentTime) = 0;
    virtual int32_t _Imp_GetAudioFd() = 0;
    virtual uint16_t _NumberOfBlocksRemainingToPlay() = 0;
    virtual bool _IsWaveOutDevice() { return true; }
    // A hook for platform setup that needs the context but must come before _Imp_Init.
    virtual void _initAfterContext() {}

    // Both response pointers own a reference to the same object and are replaced together by
    // KeepResponse.
    IQZAudioDeviceResponse* m_pResponse = nullptr;
    IQZAudioDeviceResponse2* m_pResponse2 = nullptr;
    IUnknown* m_pContext = nullptr;
    // Released by the destructor, so a platform class that sets it must store a reference of its
    // own.
    IQZScheduler* m_pScheduler = nullptr;
    bool m_bBuffering = false;
    bool m_bDirectMode = false;
    uint16_t m_uMinVolume = 0;
    uint16_t m_uMaxVolume = 100;
    // The last volume asked for, which may differ from what GetVolume reports.
    uint16_t m_uVolume = 0;
    // All zero until the first Open, and kept after Close.
    QZAudioFormat m_format{};
    // Kept apart from m_state because it alone decides whether OnTimeSync reports. Open and Close
    // leave it as it is, so a device closed while paused stays silent about time until Resume.
    bool m_bPaused = false;
    // Zero until the owner sets it; neither Init nor Open supplies a default.
    uint32_t m_ulGranularity = 0;
    State m_state = STATE_CLOSED;

private:
    void KeepResponse(IQZAudioDeviceResponse* pResponse);

};
