// Test stand-ins around the data revert controller: a reverter plug-in that records what it
// is asked ("Start", "Control <bytes>", "File <title>", "Stream <mime type>", "Packet <time>")
// and answers when the test says so, or at once when it answers automatically (a file
// header gains "Reverted" 1, a stream header's "MimeType" becomes its "OriginalMimeType",
// packets pass unchanged); and the protocol adapter's side, which keeps the headers handed
// back and the control buffers sent. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/data_revert_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/plugin_info_stand_in.h"

namespace engine_test {

// The C-string property as text, "(none)" when absent.
inline std::string TextOf(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pText = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pText)) || !pText)
        return "(none)";
    std::string text(reinterpret_cast<const char*>(pText->GetBuffer()), pText->GetSize());
    pText->Release();
    return text.c_str();
}

// The bytes of a buffer in decimal, separated by blanks.
inline std::string BytesOf(IQZBuffer* pBuffer)
{
    std::string text;
    for (uint32_t i = 0; pBuffer && i < pBuffer->GetSize(); ++i)
        text += (i ? " " : "") + std::to_string(pBuffer->GetBuffer()[i]);
    return text;
}

class FakeReverter final : public IQZDataRevert, public IQZPlugin {
public:
    virtual ~FakeReverter() { QZReleaseAndNull(context); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZDataRevert),
            QZ_QI_ENTRY(IQZDataRevert),
            QZ_QI_ENTRY(IQZPlugin),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        if (pContext)
            pContext->AddRef();
        QZReleaseAndNull(context);
        context = pContext;
        return QZR_OK;
    }
    // The response is not held (the controller outlives the revert).
    QZRESULT StartRevert(IQZDataRevertResponse* pResponse) override
    {
        response = pResponse;
        calls.emplace_back("Start");
        if (autoAnswer)
            response->DataRevertInitDone(QZR_OK);
        return QZR_OK;
    }
    QZRESULT RevertFileHeader(IQZValues* pHeader) override
    {
        calls.push_back("File " + TextOf(pHeader, "Title"));
        if (autoAnswer) {
            pHeader->SetPropertyULONG32("Reverted", 1);
            response->RevertedFileHeaderReady(QZR_OK, nullptr);
        }
        return QZR_OK;
    }
    QZRESULT RevertStreamHeader(IQZValues* pHeader) override
    {
        calls.push_back("Stream " + TextOf(pHeader, "MimeType"));
        if (autoAnswer) {
            const std::string original = TextOf(pHeader, "OriginalMimeType");
            if (original != "(none)")
                SetCStringPropertyCCF(pHeader, "MimeType", original.c_str(), context);
            response->RevertedStreamHeaderReady(QZR_OK, nullptr);
        }
        return QZR_OK;
    }
    QZRESULT RevertPacket(IQZPacket* pPacket) override
    {
        calls.push_back("Packet " + std::to_string(pPacket->GetTime()));
        if (autoAnswer)
            response->RevertedDataReady(QZR_OK, nullptr);
        return QZR_OK;
    }
    QZRESULT RevertControlBuffer(IQZBuffer* pBuffer) override
    {
        calls.push_back("Control " + BytesOf(pBuffer));
        return QZR_OK;
    }

    IQZDataRevertResponse* response = nullptr;
    IUnknown* context = nullptr;
    bool autoAnswer = false;
    std::vector<std::string> calls;
};

// The adapter's side: the headers handed back (held until the next answer) and the control
// buffers the reverter sent.
class RecordingRevertResponse final : public DataRevertControllerResponse {
public:
    ~RecordingRevertResponse() { Drop(); }

    QZRESULT RevertHeadersDone(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pValues,
                               bool bReverted) override
    {
        Drop();
        ++answers;
        reverted = bReverted;
        list = pStreamHeaders;
        values = pValues;
        fileHeader = pFileHeader;
        if (fileHeader)
            fileHeader->AddRef();
        for (CQZSimpleList::Position pos = pStreamHeaders ? pStreamHeaders->GetHeadPosition() : nullptr; pos;
             pos = pos->next) {
            auto* header = static_cast<IQZValues*>(pos->item);
            header->AddRef();
            streamHeaders.push_back(header);
        }
        return QZR_OK;
    }
    QZRESULT SendControlBuffer(IQZBuffer* pBuffer) override
    {
        sent.push_back(BytesOf(pBuffer));
        return QZR_OK;
    }

    int answers = 0;
    bool reverted = false;
    CQZSimpleList* list = nullptr;
    IQZValues* values = nullptr;
    IQZValues* fileHeader = nullptr;
    std::vector<IQZValues*> streamHeaders;
    std::vector<std::string> sent;

private:
    void Drop()
    {
        QZReleaseAndNull(fileHeader);
        for (IQZValues* header : streamHeaders)
            header->Release();
        streamHeaders.clear();
    }
};

// A packet-path stage after the controller: keeps the times of the packets it gets, in order.
class RecordingPacketFilter final : public RawPacketFilter {
public:
    virtual ~RecordingPacketFilter() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT FilterPacket(IQZPacket* pPacket) override
    {
        times.push_back(pPacket->GetTime());
        return QZR_OK;
    }
    QZRESULT SetFilterResponse(RawPacketFilter*) override { return QZR_OK; }

    std::vector<uint32_t> times;
};

// One entry of a packed header: type, big-endian name length, name, then the big-endian
// number ('u') or the big-endian value length and the value bytes ('s', 'b').
inline std::string PackedEntry(char type, const std::string& name, const std::string& value, uint32_t ulNumber = 0)
{
    auto bigEndian = [](uint32_t value32) {
        return std::string{static_cast<char>(value32 >> 24), static_cast<char>(value32 >> 16),
                           static_cast<char>(value32 >> 8), static_cast<char>(value32)};
    };
    std::string entry(1, type);
    entry += bigEndian(static_cast<uint32_t>(name.size())) + name;
    if (type == 'u')
        return entry + bigEndian(ulNumber);
    return entry + bigEndian(static_cast<uint32_t>(value.size())) + value;
}

} // namespace engine_test
