// Stand-ins for the conversion stages' tests: a context offering the framework's class factory
// and, when a test gives them, a scheduler, an error sink, preferences and a plug-in handler;
// a sink that records every event it is given; and makers of headers and packets.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

namespace pipeline_test {

// One call to Report. A null user string is stored as empty text, and of the URL only whether one
// was given is kept.
struct ErrorReport {
    uint8_t severity;
    QZRESULT code;
    uint32_t userCode;
    std::string text;
    bool hasMoreInfo;
};

// Stores every report in order and answers QZR_OK, so a test can check which errors a stage
// raised.
class RecordingErrors final : public IQZErrorMessages {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~RecordingErrors() = default;

    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override
    {
        m_reports.push_back({unSeverity, ulCode, ulUserCode, pszUserString ? pszUserString : "", pszMoreInfoURL != nullptr});
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }

    std::vector<ErrorReport> m_reports;
};

// The context handed to the stages under test, which find their services by asking it for
// interfaces. It holds one reference to each service it was given and lets go of it on replacement
// or destruction.
class TestContext final : public IUnknown {
public:
    // The factory gets no context of its own, so it can't hold a reference back to this object and
    // keep it alive.
    TestContext() : m_pFactory(new QZCommonClassFactory(nullptr)) { m_pFactory->AddRef(); }
    virtual ~TestContext()
    {
        // The factory is closed before its reference is dropped, for the same reason of order as
        // any other component with a Close.
        m_pFactory->Close();
        m_pFactory->Release();
        Set(m_pScheduler, nullptr);
        Set(m_pErrors, nullptr);
        Set(m_pPreferences, nullptr);
        Set(m_pPluginHandler, nullptr);
    }
    // A copy would hold the same raw pointers without references of its own, and both destructors
    // would release them.
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The table is built anew on each call, so a setter or m_bOffersFactory takes effect from
        // the next query on. Pointers already handed out are not affected.
        const QZInterfaceEntry entries[] = {{&IID_IUnknown, this},
                                            {&IID_IQZCommonClassFactory, m_bOffersFactory ? m_pFactory : nullptr},
                                            {&IID_IQZScheduler, m_pScheduler},
                                            {&IID_IQZErrorMessages, m_pErrors},
                                            {&IID_IQZPreferences, m_pPreferences},
                                            {&IID_IQZPlugin2Handler, m_pPluginHandler}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    void SetScheduler(IQZScheduler* p) { Set(m_pScheduler, p); }
    void SetErrors(IQZErrorMessages* p) { Set(m_pErrors, p); }
    void SetPreferences(IQZPreferences* p) { Set(m_pPreferences, p); }
    void SetPluginHandler(IQZPlugin2Handler* p) { Set(m_pPluginHandler, p); }
    // Adds no reference, so the pointer must not be released and is good only as long as this
    // context. It works even while m_bOffersFactory is false.
    IQZCommonClassFactory* Factory() const { return m_pFactory; }

    // Set to false to test how a stage behaves in a context that yields no class factory.
    bool m_bOffersFactory = true;

private:
    // Replaces a held pointer; null just empties the slot. The type is deduced from the slot
    // alone, so nullptr or a pointer to a derived class can be passed without a cast.
    template <class I>
    static void Set(I*& slot, std::type_identity_t<I>* p)
    {
        // AddRef comes before Release so that setting the object already held is harmless: with a
        // count of 1, the reverse order would destroy it first.
        if (p)
            p->AddRef();
        if (slot)
            slot->Release();
        slot = p;
    }

    QZCommonClassFactory* m_pFactory;
    IQZScheduler* m_pScheduler = nullptr;
    IQZErrorMessages* m_pErrors = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZPlugin2Handler* m_pPluginHandler = nullptr;
};

// What a recording sink was told, one entry per event.
struct SinkEvent {
    enum Kind { FileHeader, StreamHeader, StreamDone, Packet, Termination };
    Kind kind;
    QZRESULT status;
    uint16_t stream = 0;  // stream done: the number given; packet: the packet's number
    uint32_t time = 0;
    bool lost = false;
    // The event in m_events owns this reference, which Clear releases. Copying a SinkEvent adds
    // none, so a copy must not release it or outlive the original.
    IQZValues* header = nullptr;  // held
    IQZPacket* packet = nullptr;  // held
};

// Takes the place of the next stage in the pipeline. Each callback takes a reference to what it
// was given and stores an event, so tests can look at headers and packets after the sender has
// released them.
class RecordingSink final : public IQZSourceInput {
public:
    virtual ~RecordingSink() { Clear(); }
    // Forgets every event, letting go of what they held.
    void Clear()
    {
        for (SinkEvent& event : m_events) {
            if (event.header)
                event.header->Release();
            if (event.packet)
                event.packet->Release();
        }
        m_events.clear();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZSourceInput)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override
    {
        // Header events leave the stream field at 0; a stream header's number has to be read from
        // its StreamNumber property.
        return Record({SinkEvent::FileHeader, status, 0, 0, false, Hold(pHeader), nullptr});
    }
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override
    {
        return Record({SinkEvent::StreamHeader, status, 0, 0, false, Hold(pHeader), nullptr});
    }
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override
    {
        return Record({SinkEvent::StreamDone, status, unStreamNumber, 0, false, nullptr, nullptr});
    }
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override
    {
        // A null packet is recorded too, with stream 0, time 0 and not lost. The reference taken
        // here is given back by Clear.
        if (pPacket)
            pPacket->AddRef();
        return Record({SinkEvent::Packet, status, pPacket ? pPacket->GetStreamNumber() : uint16_t{0},
                       pPacket ? pPacket->GetTime() : 0u, pPacket && pPacket->IsLost(), nullptr, pPacket});
    }
    QZRESULT OnTermination(QZRESULT status) override
    {
        return Record({SinkEvent::Termination, status, 0, 0, false, nullptr, nullptr});
    }

    size_t Count(SinkEvent::Kind kind) const
    {
        size_t n = 0;
        for (const SinkEvent& event : m_events)
            n += event.kind == kind;
        return n;
    }
    // The pointers lead into m_events, so they go bad when another event arrives and the vector
    // grows, or on Clear. Call it again after sending more.
    std::vector<const SinkEvent*> Of(SinkEvent::Kind kind) const
    {
        std::vector<const SinkEvent*> found;
        for (const SinkEvent& event : m_events) {
            if (event.kind == kind)
                found.push_back(&event);
        }
        return found;
    }
    // "s<stream>@<time>" for each packet, in order.
    std::vector<std::string> PacketTrace() const
    {
        // A packet of stream 1 at time 40 gives "s1@40", so a whole run can be compared with one
        // list.
        std::vector<std::string> trace;
        for (const SinkEvent& event : m_events) {
            if (event.kind == SinkEvent::Packet)
                trace.push_back("s" + std::to_string(event.stream) + "@" + std::to_string(event.time));
        }
        return trace;
    }

    std::vector<SinkEvent> m_events;
    // The answer to every callback. A test can set a failure here to see how a stage reacts; the
    // event is recorded all the same.
    QZRESULT m_answer = QZR_OK;

private:
    // Takes the reference that Clear later releases. Null passes through.
    static IQZValues* Hold(IQZValues* p)
    {
        if (p)
            p->AddRef();
        return p;
    }
    QZRESULT Record(SinkEvent event)
    {
        m_events.push_back(event);
        return m_answer;
    }
};

// A missing property gives ulMissing, which is not 0 by default, so that an absent number can't
// pass for a stored 0.
inline uint32_t NumberOf(IQZValues* pValues, const char* pszName, uint32_t ulMissing = 0xDEADBEEF)
{
    uint32_t ulValue = ulMissing;
    if (!pValues || QZ_FAILED(pValues->GetPropertyULONG32(pszName, ulValue)))
        return ulMissing;
    return ulValue;
}

inline std::string TextOf(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return "<none>";
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()));
    pBuffer->Release();
    return text;
}

// Keeps every log message, formatted as the framework's strings are; stages may log from
// several threads at once.
class RecordingLogWriter final : public IQZTInternalLogWriter {
public:
    struct Line {
        std::string source;
        uint32_t level;
        uint32_t category;
        std::string text;
    };
    virtual ~RecordingLogWriter() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTInternalLogWriter), QZ_QI_ENTRY(IQZTInternalLogWriter)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    bool IsEnabled() override { return true; }
    // The message is formatted at once, since the arguments are valid only during the call. That
    // happens on a local string ahead of the lock, which guards just the list.
    QZRESULT LogMessage(const char* pszSource, uint32_t ulLevel, uint32_t ulCategory, int32_t, const char* pszFormat,
                        va_list args) override
    {
        CQZString text;
        text.FormatV(pszFormat, args);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({pszSource ? pszSource : "", ulLevel, ulCategory, static_cast<const char*>(text)});
        return QZR_OK;
    }
    // Finds the text anywhere within a line, under the same lock, so it may be called while stages
    // are still logging.
    bool Has(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Line& line : m_lines) {
            if (line.text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Reading this directly bypasses the lock, so wait until no other thread logs.
    std::vector<Line> m_lines;

private:
    mutable std::mutex m_mutex;
};

// A new header (one reference) through the context's factory.
inline IQZValues* NewValues(IUnknown* pContext)
{
    IQZValues* pValues = nullptr;
    CreateValuesCCF(pValues, pContext);
    return pValues;
}

// A null pszMime leaves MimeType unset, which is how a test gets a header without a type. The
// caller owns the one reference.
inline IQZValues* StreamHeader(IUnknown* pContext, uint32_t ulStream, const char* pszMime)
{
    IQZValues* pHeader = NewValues(pContext);
    pHeader->SetPropertyULONG32("StreamNumber", ulStream);
    if (pszMime)
        SetCStringPropertyCCF(pHeader, "MimeType", pszMime, pContext);
    return pHeader;
}

inline IQZValues* FileHeader(IUnknown* pContext, uint32_t ulStreamCount)
{
    IQZValues* pHeader = NewValues(pContext);
    pHeader->SetPropertyULONG32("StreamCount", ulStreamCount);
    return pHeader;
}

// A packet (one reference) with ulSize bytes, or a lost one without data.
inline IQZPacket* NewPacket(IUnknown* pContext, uint16_t unStream, uint32_t ulTime, uint32_t ulSize = 4,
                            bool bLost = false, bool bRTP = false, uint32_t ulRTPTime = 0)
{
    // Stays null for a lost packet, which is then set up with its time and stream number but no
    // data.
    IQZBuffer* pBuffer = nullptr;
    if (!bLost)
        CreateSizedBufferCCF(pBuffer, pContext, ulSize, true, static_cast<uint8_t>(ulTime));
    IQZPacket* pPacket = nullptr;
    if (bRTP) {
        // Set only while the packet is not shared: before any other interface is asked of it.
        IQZRTPPacket* pRTP = nullptr;
        CreateInstanceCCF(IID_IQZRTPPacket, reinterpret_cast<void**>(&pRTP), pContext);
        pRTP->SetRTP(pBuffer, ulTime, ulRTPTime, unStream, 0x02, 7);
        // The same object under its base interface. No reference is added, so the caller's single
        // Release covers both kinds of packet.
        pPacket = pRTP;
    } else {
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), pContext);
        pPacket->Set(pBuffer, ulTime, unStream, 0x02, 7);
    }
    // Drops the creator's reference; from here on the buffer belongs to the packet.
    if (pBuffer)
        pBuffer->Release();
    if (bLost)
        pPacket->SetAsLost();
    return pPacket;
}

// Lays out a packed value set: a 4-byte tag, 4 unread bytes, a big-endian record count, then
// records of a kind byte (0 number, 1 string), the name's length with its NUL, the name and
// NUL, a big-endian 2-byte value length and the value.
class PackedValueSet {
public:
    // The array type admits only a four-character literal, whose NUL is left out. Growing to 12
    // bytes zeroes the unread bytes 4 to 7 and the count in bytes 8 to 11.
    explicit PackedValueSet(const char (&tag)[5]) : m_bytes(tag, tag + 4) { m_bytes.resize(12, 0); }

    PackedValueSet& Number(const std::string& name, uint32_t ulValue)
    {
        const uint8_t value[4] = {static_cast<uint8_t>(ulValue >> 24), static_cast<uint8_t>(ulValue >> 16),
                                  static_cast<uint8_t>(ulValue >> 8), static_cast<uint8_t>(ulValue)};
        // The length is passed explicitly because the value usually holds zero bytes: 1000 is 00
        // 00 03 E8, which would otherwise end up as an empty string.
        return Record(0, name, std::string(reinterpret_cast<const char*>(value), 4));
    }
    // Unlike the name, the text is stored without a NUL; its length field alone marks the end.
    PackedValueSet& Text(const std::string& name, const std::string& text) { return Record(1, name, text); }
    // The bytes, optionally cut short.
    std::vector<uint8_t> Bytes(size_t cut = 0) const
    {
        // The record count still covers every record after a cut, so a parser meets data that ends
        // too early. The cut must not exceed the size.
        return std::vector<uint8_t>(m_bytes.begin(), m_bytes.end() - static_cast<std::ptrdiff_t>(cut));
    }

private:
    // Number("A", 5) appends 00, 02, 41 00, 00 04, 00 00 00 05: kind, name length with NUL, name,
    // value length, value. The length fields limit a name to 254 characters and a value to 65,535
    // bytes.
    PackedValueSet& Record(uint8_t kind, const std::string& name, const std::string& value)
    {
        m_bytes.push_back(kind);
        m_bytes.push_back(static_cast<uint8_t>(name.size() + 1));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.push_back(0);
        m_bytes.push_back(static_cast<uint8_t>(value.size() >> 8));
        m_bytes.push_back(static_cast<uint8_t>(value.size()));
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        ++m_ulCount;
        // The count is rewritten after each record, so the bytes form a complete set at any point
        // in a chain of calls.
        m_bytes[8] = static_cast<uint8_t>(m_ulCount >> 24);
        m_bytes[9] = static_cast<uint8_t>(m_ulCount >> 16);
        m_bytes[10] = static_cast<uint8_t>(m_ulCount >> 8);
        m_bytes[11] = static_cast<uint8_t>(m_ulCount);
        return *this;
    }

    std::vector<uint8_t> m_bytes;
    uint32_t m_ulCount = 0;
};

}  // namespace pipeline_test
