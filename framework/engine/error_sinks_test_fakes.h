// Test stand-ins for error sinks: a sink that records every error it is told, with an action
// run from inside its call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/engine/error_sink_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

struct RecordedError {
    std::string sink;
    uint8_t severity;
    uint32_t code;
    uint32_t userCode;
    std::string userString; // "<null>" for a null text
    std::string moreInfoURL;
    bool operator==(const RecordedError&) const = default;
};

class RecordingErrorSink final : public IQZErrorSink {
public:
    RecordingErrorSink(std::vector<RecordedError>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    virtual ~RecordingErrorSink() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorSink), QZ_QI_ENTRY(IQZErrorSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode, const char* pszUserString,
                           const char* pszMoreInfoURL) override
    {
        m_log.push_back({m_name, unSeverity, ulCode, ulUserCode, pszUserString ? pszUserString : "<null>",
                         pszMoreInfoURL ? pszMoreInfoURL : "<null>"});
        if (m_action)
            m_action();
        return QZR_OK;
    }

    // A new sink with one reference for the caller.
    static RecordingErrorSink* Make(std::vector<RecordedError>& log, std::string name)
    {
        auto* sink = new RecordingErrorSink(log, std::move(name));
        sink->AddRef();
        return sink;
    }

    std::vector<RecordedError>& m_log;
    std::string m_name;
    std::function<void()> m_action;
};
