// How a scripted source reads its content through a file format behind the velocity proxy,
// as the file source sets its format up: the link is the source's format response and the
// proxy's context. As context it finds the class factory, the preferences and the player's
// time regulator through the source, its player and the engine. It holds its source by a plain
// pointer that the source clears when it lets the format go, so the proxy holding the link
// keeps no cycle with the source. Header-only.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

// What the link hands on to its source.
class ScriptedFormatConsumer {
public:
    virtual QZRESULT OnFormatFileHeader(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT OnFormatStreamHeader(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT OnFormatPacket(QZRESULT status, IQZPacket* pPacket) = 0;
    virtual QZRESULT OnFormatSeekDone(QZRESULT status) = 0;
    virtual QZRESULT OnFormatStreamDone(uint16_t unStreamNumber) = 0;
    // A service of the source, its player or its context, with one reference for the caller.
    virtual QZRESULT FindFormatService(const GUID& iid, void** out) = 0;

protected:
    ~ScriptedFormatConsumer() = default;
};

class ScriptedFormatLink final : public IQZFormatResponse {
public:
    explicit ScriptedFormatLink(ScriptedFormatConsumer* pConsumer) : m_pConsumer(pConsumer) {}
    virtual ~ScriptedFormatLink() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        return m_pConsumer ? m_pConsumer->FindFormatService(iid, out) : QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    QZRESULT InitDone(QZRESULT) override { return QZR_OK; }
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override
    {
        return m_pConsumer ? m_pConsumer->OnFormatPacket(status, pPacket) : QZR_UNEXPECTED;
    }
    QZRESULT SeekDone(QZRESULT status) override
    {
        return m_pConsumer ? m_pConsumer->OnFormatSeekDone(status) : QZR_UNEXPECTED;
    }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        return m_pConsumer ? m_pConsumer->OnFormatFileHeader(status, pHeader) : QZR_UNEXPECTED;
    }
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        return m_pConsumer ? m_pConsumer->OnFormatStreamHeader(status, pHeader) : QZR_UNEXPECTED;
    }
    QZRESULT StreamDone(uint16_t unStreamNumber) override
    {
        return m_pConsumer ? m_pConsumer->OnFormatStreamDone(unStreamNumber) : QZR_UNEXPECTED;
    }

    void Detach() { m_pConsumer = nullptr; }

private:
    ScriptedFormatConsumer* m_pConsumer;
};

} // namespace engine_test
