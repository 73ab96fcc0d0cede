// The event sub-renderer: every packet of the event stream carries one timed event (title,
// author, copyright, URL, marker, custom renderer event). Events are listed in arrival order;
// each time sync carries out every listed event whose span holds the time and that has not
// been carried out, and deletes those whose span has passed. URLs are opened from a scheduler
// callback; only http and https URLs reach hyper-navigation, since a file's events must not
// steer the player or open local files. Engine thread.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>

#include "framework/engine/renderer_event_interfaces.h"
#include "framework/formats/kaldor/sync_renderer.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

inline constexpr uint16_t kSyncTitleEvent = 0;
inline constexpr uint16_t kSyncAuthorEvent = 1;
inline constexpr uint16_t kSyncCopyrightEvent = 2;
inline constexpr uint16_t kSyncURLEvent = 32;
inline constexpr uint16_t kSyncCustomEvent = 64;
inline constexpr uint32_t kSyncNoEnd = 0xFFFFFFFF;

// One timed event decoded from an event packet record.
class CSyncMMEvent {
public:
    // Holds the context (it makes the custom event's property set).
    explicit CSyncMMEvent(IUnknown* pContext);
    ~CSyncMMEvent();
    CSyncMMEvent(const CSyncMMEvent&) = delete;
    CSyncMMEvent& operator=(const CSyncMMEvent&) = delete;

    // Decodes the record with the stream's time offset (ms). False for a record that holds no
    // event: under 14 bytes, or a payload length below 2 or past the record.
    bool OnPacket(const uint8_t* pData, uint32_t ulSize, int32_t lTimeOffset);
    bool IsEventReadyAtTime(uint32_t ulTime) const;
    // Marks the event over once its end has passed.
    bool IsEventOver(uint32_t ulTime);
    bool WasEventRendered() const { return m_bRendered; }
    void SetEventRendered() { m_bRendered = true; }
    uint32_t GetStartTime() const { return m_ulStart; }
    uint32_t GetEndTime() const { return m_ulEnd; }
    void SetEndTime(uint32_t ulEnd) { m_ulEnd = ulEnd; }
    uint16_t GetEventType() const { return m_unType; }
    uint16_t GetSequenceNumber() const { return m_unSequence; }
    const std::string& GetText() const { return m_text; }
    const std::string& GetCustomEventName() const { return m_customName; }
    // The custom event's properties with a new reference (the pointer's old one released);
    // QZR_FAIL when it has none.
    QZRESULT GetCustomEventValues(IQZValues*& pValues);
    QZRESULT ParseCustomEvent(const uint8_t* pData, uint32_t ulSize);

private:
    uint32_t m_ulStart = 0;
    uint32_t m_ulEnd = 0;
    std::string m_text;
    uint16_t m_unType = 0;
    uint16_t m_unSequence = 0;
    bool m_bOver = false;
    bool m_bRendered = false;
    IUnknown* m_pContext;
    std::string m_customName;
    IQZValues* m_pCustomValues = nullptr;
};

// The URL and target of a URL event's text: "&&target&&url" names a target (one of 64
// characters or more becomes "_current"); any other text is the URL for "_tq-default".
void SyncParseURL(const std::string& text, std::string& url, std::string& target);
// A renderer-event URL, "tq-event:name?key=value;key=value&...", with %XX escapes decoded:
// false when an escape is broken or the text is no renderer event; the pairs go into the
// property set (made only when there is one).
bool SyncParseEventString(const std::string& text, std::string& name,
                          std::vector<std::pair<std::string, std::string>>& pairs);
// Whether hyper-navigation may open a URL that an event stream asks for: http and https only.
bool SyncNavigableURL(const std::string& url);

class CSyncMM final : public CSync {
public:
    explicit CSyncMM(SyncRenderer* pRenderer);
    ~CSyncMM() override;

    QZRESULT OnHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;

    // Fires the renderer event of a "tq-event:" URL.
    void HandleRendererEvent(const std::string& url);
    // Fires a named renderer event with its properties (may be null).
    void HandleRendererEvent(const std::string& name, IQZValues* pValues);
    // Opens the queued URLs: renderer events, then http and https URLs through hyper-navigation.
    void OpenURL(const std::string& text);
    size_t EventCount() const { return m_events.size(); }

    // The scheduler callback that opens the URLs of the events carried out.
    class QZGoToURLCallback final : public IQZCallback, public IQZInterruptSafe {
    public:
        explicit QZGoToURLCallback(CSyncMM* pOwner) : m_pOwner(pOwner) {}
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        QZ_REFCOUNT_IMPL
        QZRESULT Func() override;
        bool IsInterruptSafe() override { return false; }

        std::deque<std::string> m_queue;
        CSyncMM* m_pOwner;
        uint32_t m_ulPendingHandle = 0;

    private:
        ~QZGoToURLCallback() = default;
    };

private:
    void Log(uint32_t ulUserCode, const char* pszFormat, ...);
    void LogEvent(const char* pszWhat, const CSyncMMEvent& event);
    void AddEventToList(std::unique_ptr<CSyncMMEvent> pEvent);
    void Render(CSyncMMEvent& event);
    void SetSourceString(const char* pszField, const std::string& text);

    IUnknown* m_pContext = nullptr;
    IQZHyperNavigate* m_pHyperNavigate = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    uint32_t m_ulLastTime = 0;
    uint32_t m_ulStatisticsId = 0;
    IQZMediaMarkerManager* m_pMarkerManager = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    std::list<std::unique_ptr<CSyncMMEvent>> m_events;
    QZGoToURLCallback* m_pCallback = nullptr;
};
