// A test bridge from a file format object to a conversion chain: it opens the format, sends
// the file header and every stream header to the chain's entry, then asks each stream for
// packets (one asked at a time per stream) and passes them on, then each stream's end and one
// termination. The format answers inside its calls or later; Run keeps asking until every
// stream has ended or the format stops answering. It can pass on one stream alone, as a
// one-stream file. Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace pipeline_test {

class FormatFeeder final : public IQZFormatResponse {
public:
    // Holds both.
    FormatFeeder(IQZFileFormatObject* pFormat, IQZSourceInput* pEntry) : m_pFormat(pFormat), m_pEntry(pEntry)
    {
        m_pFormat->AddRef();
        m_pEntry->AddRef();
    }
    virtual ~FormatFeeder()
    {
        m_pFormat->Release();
        m_pEntry->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // Drives the whole file: `pump` runs whatever the format left to answer later (it may do
    // nothing); `between` runs after every packet (the chain's scheduler, say).
    QZRESULT Run(IQZRequest* pRequest, IQZFileObject* pFile, const std::function<void()>& pump,
                 const std::function<void()>& between)
    {
        QZRESULT res = m_pFormat->InitFileFormat(pRequest, this, pFile);
        pump();
        if (QZ_FAILED(res) || !m_bInitDone || QZ_FAILED(m_initStatus))
            return QZ_FAILED(res) ? res : QZR_FAIL;
        m_pFormat->GetFileHeader();
        pump();
        if (m_ulStreams == 0)
            return QZR_FAIL;
        for (uint16_t s = 0; s < m_ulStreams; ++s)
            m_pFormat->GetStreamHeader(s);
        pump();
        m_done.assign(m_ulStreams, false);
        m_asked.assign(m_ulStreams, false);
        for (;;) {
            bool bAsked = false;
            for (uint16_t s = 0; s < m_ulStreams; ++s) {
                if (m_done[s] || m_asked[s])
                    continue;
                m_asked[s] = true;
                bAsked = true;
                m_pFormat->GetPacket(s);
            }
            pump();
            between();
            if (AllDone() || (!bAsked && !Progress()))
                break;
        }
        m_pEntry->OnTermination(AllDone() ? QZR_OK : QZR_FAIL);
        return AllDone() ? QZR_OK : QZR_FAIL;
    }

    QZRESULT InitDone(QZRESULT status) override
    {
        m_bInitDone = true;
        m_initStatus = status;
        return QZR_OK;
    }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        uint32_t ulCount = 0;
        if (QZ_SUCCEEDED(status) && pHeader && QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamCount", ulCount)))
            m_ulStreams = static_cast<uint16_t>(ulCount);
        if (!m_only.empty() && pHeader)
            pHeader->SetPropertyULONG32("StreamCount", 1);
        return m_pEntry->OnFileHeader(status, pHeader);
    }
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        if (!m_only.empty()) {
            IQZBuffer* pMime = nullptr;
            bool bWanted = false;
            if (pHeader && QZ_SUCCEEDED(pHeader->GetPropertyCString("MimeType", pMime)) && pMime) {
                bWanted = std::string(reinterpret_cast<const char*>(pMime->GetBuffer())).rfind(m_only, 0) == 0;
                pMime->Release();
            }
            uint32_t ulStream = 0;
            if (!bWanted || QZ_FAILED(pHeader->GetPropertyULONG32("StreamNumber", ulStream)))
                return QZR_OK;
            m_ulOnlyStream = static_cast<int32_t>(ulStream);
        }
        return m_pEntry->OnStreamHeader(status, pHeader);
    }
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override
    {
        ++m_ulPackets;
        if (pPacket && pPacket->GetStreamNumber() < m_asked.size())
            m_asked[pPacket->GetStreamNumber()] = false;
        if (!Wanted(pPacket ? pPacket->GetStreamNumber() : 0))
            return QZR_OK;
        return m_pEntry->OnPacket(status, pPacket);
    }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t unStreamNumber) override
    {
        if (unStreamNumber < m_done.size() && !m_done[unStreamNumber]) {
            m_done[unStreamNumber] = true;
            if (Wanted(unStreamNumber))
                m_pEntry->OnStreamDone(QZR_OK, unStreamNumber);
        }
        return QZR_OK;
    }

    uint32_t PacketsFed() const { return m_ulPackets; }
    // Passes on only the stream whose header's "MimeType" starts with the prefix; its file
    // header then says "StreamCount" 1.
    void OnlyStreamOfType(std::string prefix) { m_only = std::move(prefix); }

private:
    bool Wanted(uint16_t unStream) const { return m_only.empty() || m_ulOnlyStream == int32_t(unStream); }
    bool AllDone() const
    {
        for (bool bDone : m_done)
            if (!bDone)
                return false;
        return true;
    }
    bool Progress()
    {
        const bool bMoved = m_ulPackets != m_ulLastPackets;
        m_ulLastPackets = m_ulPackets;
        return bMoved;
    }

    IQZFileFormatObject* m_pFormat;
    IQZSourceInput* m_pEntry;
    bool m_bInitDone = false;
    QZRESULT m_initStatus = QZR_OK;
    uint16_t m_ulStreams = 0;
    std::vector<bool> m_done;
    std::vector<bool> m_asked;
    uint32_t m_ulPackets = 0;
    uint32_t m_ulLastPackets = 0;
    std::string m_only;
    int32_t m_ulOnlyStream = -1;
};

}  // namespace pipeline_test
