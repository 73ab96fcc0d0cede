// The latency mode of a live stream and its per-mode delays: a live file header picks the
// mode (its own "LatencyMode", "MinimizeLatency", then the preferences), the audio device's
// push-down follows it, and the network source takes its resend-buffer delays and preroll
// increments from it. Every value may be replaced by a preference "LatencyMode<mode><name>".
// Engine thread; not reference counted.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZResendBufferControl2 = {0xD7A8F063, 0xD1F9, 0x41EC, {0x9B, 0xF8, 0x7D, 0xD0, 0x7E, 0x16, 0xBD, 0xCD}};

// The transport's buffer of packets kept for resends (outside this system).
class IQZResendBufferControl2 : public IUnknown {
public:
    // Milliseconds: the least and most a packet is waited for, and what more buffering adds.
    virtual QZRESULT SetResendDelays(uint32_t ulMinimumDelay, uint32_t ulMaximumDelay, uint32_t ulExtraBufferingDelay) = 0;

protected:
    ~IQZResendBufferControl2() = default;
};

class CQZLatencyModeHelper {
public:
    static constexpr int32_t kNoMode = -1;

    // Milliseconds.
    struct Defaults {
        uint32_t ulMinimumResendDelay;
        uint32_t ulMaximumResendDelay;
        uint32_t ulExtraBufferingResendDelay;
        uint32_t ulAudioPushdown;
        uint32_t ulRebufferPrerollIncrement;
        uint32_t ulMaxPrerollIncrement;
    };
    // Modes 0 to 2; every other mode uses mode 0's values.
    static const Defaults zm_pDefaults[3];

    CQZLatencyModeHelper() = default;
    ~CQZLatencyModeHelper();
    CQZLatencyModeHelper(const CQZLatencyModeHelper&) = delete;
    CQZLatencyModeHelper& operator=(const CQZLatencyModeHelper&) = delete;

    // Takes the context's preferences, resend-buffer control and audio push-down in that
    // order; the first failure is returned (what was taken before it is kept).
    QZRESULT Init(IUnknown* pContext);
    void Close();
    // A live header chooses the mode and sets the audio push-down; other headers change nothing.
    QZRESULT OnFileHeader(IQZValues* pHeader);
    // The current mode's resend delays to the transport; nothing without a mode.
    QZRESULT SetTransportDelays();
    uint32_t MaxResendBufferDelay();
    uint32_t MaxPrerollIncrement();
    uint32_t RebufferPrerollIncrement();

    int32_t GetLatencyMode() const { return m_lLatencyMode; }

private:
    // The mode's default (mode 0's outside 0 to 2; without a mode, mode 0 altogether),
    // replaced by the preference of the mode's own number and the name.
    uint32_t getValue(int32_t lMode, const char* pszName, uint32_t Defaults::*member);
    QZRESULT setupResendBuffer(int32_t lMode);

    IQZPreferences* m_pPreferences = nullptr;
    IQZResendBufferControl2* m_pResendBufferControl = nullptr;
    IQZAudioPushdown2* m_pAudioPushdown = nullptr;
    int32_t m_lLatencyMode = kNoMode;
};
