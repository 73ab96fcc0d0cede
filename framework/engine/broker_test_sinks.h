// Test helpers for the presentation brokers: buffers and property sets made through a
// context, and sinks that write what they are told into a shared log ("added Title=Hi",
// "marker a@10", "event pfs pfs.x.featureChanged", "changed audio" ...).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/engine/media_property_interfaces.h"
#include "framework/engine/renderer_event_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"

namespace broker_test {

using Log = std::vector<std::string>;

// A string buffer with its NUL, one reference for the caller.
inline IQZBuffer* Text(IUnknown* pContext, const std::string& text)
{
    // Only a character pointer goes in, no length, so text with an embedded NUL is cut at that
    // point.
    IQZBuffer* pBuffer = nullptr;
    CreateStringBufferCCF(pBuffer, text.c_str(), pContext);
    return pBuffer;
}

// A buffer of the bytes only, no NUL.
inline IQZBuffer* Bytes(IUnknown* pContext, const std::string& bytes)
{
    IQZBuffer* pBuffer = nullptr;
    // The size goes in separately, so zero bytes inside the string are kept and count like the
    // others.
    Bufferize(pBuffer, pContext, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return pBuffer;
}

// A null buffer gets a visible marker of its own, so a sink can log a missing value without
// dereferencing it. The buffer is only read; its reference stays with the caller.
inline std::string Str(IQZBuffer* pBuffer) { return pBuffer ? std::string(BufferTextView(pBuffer)) : "<none>"; }

// A property set of text properties, in order; one reference for the caller.
inline IQZValues* Texts(IUnknown* pContext, const std::vector<std::pair<std::string, std::string>>& texts)
{
    IQZValues* pValues = nullptr;
    CreateValuesCCF(pValues, pContext);
    for (const auto& [name, text] : texts)
        SetCStringPropertyCCF(pValues, name.c_str(), text.c_str(), pContext);
    return pValues;
}

// T needs a constructor taking the log and a name. The AddRef gives the caller one reference,
// which it has to release; the default empty name leaves the log entries without a prefix.
template <class T>
T* Make(Log* pLog, std::string name = "")
{
    auto* sink = new T(pLog, std::move(name));
    sink->AddRef();
    return sink;
}

// Each callback adds one entry to the log, the sink's name first and with no separator. A sink
// named "a:" that is told of Title going from Hi to Yo writes "a:changed Title=Hi->Yo".
class RecordingPropertySink final : public IQZMediaPropertyAdviseSink {
public:
    RecordingPropertySink(Log* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~RecordingPropertySink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaPropertyAdviseSink),
                                      QZ_QI_ENTRY(IQZMediaPropertyAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnPropertyAdded(const char* pszName, IQZBuffer* pValue) override
    {
        return Write("added " + std::string(pszName) + "=" + Str(pValue));
    }
    QZRESULT OnPropertyChanged(const char* pszName, IQZBuffer* pOld, IQZBuffer* pNew) override
    {
        return Write("changed " + std::string(pszName) + "=" + Str(pOld) + "->" + Str(pNew));
    }
    QZRESULT OnPropertyRemoved(const char* pszName, IQZBuffer* pOld) override
    {
        return Write("removed " + std::string(pszName) + "=" + Str(pOld));
    }

private:
    QZRESULT Write(const std::string& entry)
    {
        m_pLog->push_back(m_name + entry);
        return QZR_OK;
    }
    // Borrowed, so the log has to outlive the sink. Nothing locks it, so sinks that share a log
    // must not be called on two threads at once.
    Log* m_pLog;
    std::string m_name;
};

class RecordingMarkerSink final : public IQZMediaMarkerSink {
public:
    RecordingMarkerSink(Log* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~RecordingMarkerSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaMarkerSink), QZ_QI_ENTRY(IQZMediaMarkerSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnMarkerResolved(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues*) override
    {
        // With URL u, name a and time 10 the entry reads "marker u#a@10". It is written before the
        // action runs, so whatever the action logs comes after it.
        m_pLog->push_back(m_name + "marker " + Str(pURL) + "#" + Str(pName) + "@" + std::to_string(ulTime));
        if (onMarker) {
            // The action is moved out and the member cleared before the call. A nested
            // OnMarkerResolved then does not run it again, and the action may set a new onMarker
            // that survives for the next marker. The explicit null is needed because a moved-from
            // std::function has an unspecified state.
            auto action = std::move(onMarker);
            onMarker = nullptr;
            action();
        }
        return QZR_OK;
    }

    // Runs once, from within the next OnMarkerResolved.
    std::function<void()> onMarker;

private:
    Log* m_pLog;
    std::string m_name;
};

// Logs "<name>event <url> <fragment> <eventName>"; may run an action from within.
class RecordingEventSink final : public IQZEventSink {
public:
    RecordingEventSink(Log* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~RecordingEventSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEventSink), QZ_QI_ENTRY(IQZEventSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT EventFired(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName, IQZValues*) override
    {
        lastThread = std::this_thread::get_id();
        m_pLog->push_back(m_name + "event " + Str(pURL) + " " + Str(pFragment) + " " + Str(pEventName));
        if (onEvent) {
            // Same order as in the marker sink: cleared first, run last, so an action that fires
            // another event does not re-enter itself.
            auto action = std::move(onEvent);
            onEvent = nullptr;
            action();
        }
        return QZR_OK;
    }

    // Runs once, from within the next EventFired.
    std::function<void()> onEvent;
    // Matches no running thread until the first event. It is a plain member, so read it once the
    // delivery is over.
    std::thread::id lastThread;

private:
    Log* m_pLog;
    std::string m_name;
};

// The first word tells the two callbacks apart: a setting comes with its value, as in "setting
// audio=on", while a changed entry holds the feature's name alone.
class RecordingFeatureSink final : public IQZPresentationFeatureSink {
public:
    RecordingFeatureSink(Log* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~RecordingFeatureSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPresentationFeatureSink),
                                      QZ_QI_ENTRY(IQZPresentationFeatureSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT FeatureSettingChanged(const char* pszFeature, IQZBuffer* pValue) override
    {
        m_pLog->push_back(m_name + "setting " + std::string(pszFeature) + "=" + Str(pValue));
        return QZR_OK;
    }
    QZRESULT FeatureChanged(const char* pszFeature) override
    {
        m_pLog->push_back(m_name + "changed " + std::string(pszFeature));
        return QZR_OK;
    }

private:
    Log* m_pLog;
    std::string m_name;
};

} // namespace broker_test
