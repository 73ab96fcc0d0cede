// The Kaldor file format's open sequence and the interleaved reader over arbitrary bytes: the
// file is opened through the plug-in entry, every stream is read to its end, then one seek
// (to a time taken from the first bytes) and a few more packets.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/runtime/async_file_object_test_fake.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_player_interfaces.h"

namespace {

// Reference-counted context that the format gets through InitPlugin. It owns one reference to a
// class factory and hands that out by interface query; any interface it does not know is refused
// with a null pointer.
class KaldorFuzzContext : public IUnknown {
public:
    KaldorFuzzContext() { m_pFactory->AddRef(); }
    virtual ~KaldorFuzzContext()
    {
        m_pFactory->Close();
        m_pFactory->Release();
    }
    KaldorFuzzContext(const KaldorFuzzContext&) = delete;
    KaldorFuzzContext& operator=(const KaldorFuzzContext&) = delete;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        // Answering the player interface makes the reader keep its seek index.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZPlayer)) {
            AddRef();
            *out = this;
            return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

private:
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
};

// Turns the format's callbacks into flags that KaldorFuzzRead polls. The object lives on the stack
// of the fuzz entry, so AddRef and Release keep no count and never delete it.
class KaldorFuzzResponse : public IQZFormatResponse {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT InitDone(QZRESULT status) override
    {
        opened = QZ_SUCCEEDED(status);
        return QZR_OK;
    }
    QZRESULT PacketReady(QZRESULT, IQZPacket* pPacket) override
    {
        // A null packet or a stream number outside the vector clears no flag; that stream then
        // stays waiting and is not asked again unless StreamDone arrives.
        if (pPacket && pPacket->GetStreamNumber() < waiting.size())
            waiting[pPacket->GetStreamNumber()] = false;
        ++packets;
        return QZR_OK;
    }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t unStream) override
    {
        if (unStream < waiting.size()) {
            waiting[unStream] = false;
            done[unStream] = true;
        }
        return QZR_OK;
    }

    bool opened = false;
    size_t packets = 0;
    // True while a request for the stream is unanswered. Both vectors are indexed by stream number
    // and must be sized to StreamCount() before reading, since an empty one makes KaldorFuzzRead
    // return at once.
    std::vector<bool> waiting;
    std::vector<bool> done;
};

// Each round asks once for every stream that is neither finished nor waiting; limit bounds the
// rounds, not the packets.
void KaldorFuzzRead(CInterleavedStreams* pStreams, KaldorFuzzResponse& response, size_t limit)
{
    for (size_t round = 0; round < limit; ++round) {
        bool asked = false;
        for (uint16_t s = 0; s < response.waiting.size(); ++s) {
            if (!response.done[s] && !response.waiting[s]) {
                // Set before GetPacket because the answer may come inside that call; setting it
                // afterwards would overwrite the cleared flag and the stream would never be asked
                // again.
                response.waiting[s] = true;
                asked = true;
                pStreams->GetPacket(s);
            }
        }
        // Nothing was asked, so every stream is done or still waiting and another round would
        // change nothing.
        if (!asked)
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pContext = new KaldorFuzzContext;
    pContext->AddRef();
    FakeAsyncFileObject* pFile = FakeAsyncFileObject::Make("fuzz.kd", std::vector<uint8_t>(data, data + size));
    IUnknown* pUnknown = nullptr;
    KDFF_QZCREATEINSTANCE(&pUnknown);
    // The cast is unchecked and goes through IQZPlugin, so pUnknown has to be the IUnknown of that
    // base.
    auto* pFormat = static_cast<CKaldorFileFormat*>(static_cast<IQZPlugin*>(pUnknown));
    KaldorFuzzResponse response;
    pFormat->InitPlugin(pContext);
    pFormat->InitFileFormat(nullptr, &response, pFile);
    if (response.opened && pFormat->InterleavedStreams()) {
        CInterleavedStreams* pStreams = pFormat->InterleavedStreams();
        response.waiting.assign(pFormat->StreamCount(), false);
        response.done.assign(pFormat->StreamCount(), false);
        KaldorFuzzRead(pStreams, response, 100000);
        // The first two bytes, high byte first, times 10: 0x01 0x02 gives 258 * 10 = 2580, and the
        // largest value is 655350. Input shorter than four bytes seeks to 0.
        const uint32_t ulTime = size >= 4 ? (uint32_t(data[0]) << 8 | data[1]) * 10 : 0;
        // The first pass leaves done set for finished streams; without this reset the read after
        // the seek would skip them.
        response.waiting.assign(pFormat->StreamCount(), false);
        response.done.assign(pFormat->StreamCount(), false);
        pStreams->Seek(0, ulTime);
        KaldorFuzzRead(pStreams, response, 50);
    }
    pFormat->Close();
    pUnknown->Release();
    pFile->Release();
    pContext->Release();
    return 0;
}
