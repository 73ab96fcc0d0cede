// The velocity proxy's reading of file and stream headers from arbitrary bytes: a stream
// count, then per stream header its number, MIME type, samples per second and a
// "KDFF 1.0 Flags" rule table of any length; then packets with arbitrary rule numbers, flags
// and times go through the key-frame filter in key-frame mode. A rule table never holds more
// entries than its buffer carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/engine/playback_velocity_proxy_ff.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preferences_test_fakes.h"

namespace {

// Takes a velocity proxy through a whole session drawn from the input: Init, a file header, up to
// seven stream headers, a velocity change, packets and Close. Reader hands out the bytes in order
// and gives zeros once they run out, so a value drawn early shifts the meaning of all that follow.
// NullResponse accepts whatever the proxy passes on. The run aborts when a stream's rule table has
// more entries than its flag buffer can carry.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t Word() { return static_cast<uint32_t>(Byte()) << 24 | Byte() << 16 | Byte() << 8 | Byte(); }
    const uint8_t* Take(size_t& count)
    {
        // Cut to the bytes left and written back, so the caller learns the real length: asking for
        // 200 with 30 left gives 30. m_pos never passes m_size, so the subtraction cannot wrap.
        count = count < m_size - m_pos ? count : m_size - m_pos;
        const uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The consumer of the filtered packets; it takes everything.
class NullResponse final : public IQZFormatResponse {
public:
    virtual ~NullResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT) override { return QZR_OK; }
    QZRESULT PacketReady(QZRESULT, IQZPacket*) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t) override { return QZR_OK; }
};

const char* const kMimeTypes[] = {"video/x-qj-vistrel", "audio/x-qj-auvela", "application/x-qj-tallivo", "video/"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader(data, size);
    auto* context = new FakePreferencesContext;
    context->AddRef();
    auto* response = new NullResponse;
    response->AddRef();
    auto* proxy = new CQZPlaybackVelocityProxyFF(context, nullptr);
    proxy->AddRef();
    proxy->Init(response);

    IQZValues* file = nullptr;
    CreateValuesCCF(file, context);
    // At most 15 streams are declared, while the stream numbers below run up to 255, so headers
    // beyond the declared count reach the proxy too.
    file->SetPropertyULONG32("StreamCount", reader.Byte() % 16);
    proxy->FileHeaderReady(QZR_OK, file);
    file->Release();

    for (uint8_t headers = reader.Byte() % 8; headers && !reader.Empty(); --headers) {
        IQZValues* header = nullptr;
        CreateValuesCCF(header, context);
        const uint32_t number = reader.Byte();
        header->SetPropertyULONG32("StreamNumber", number);
        SetCStringPropertyCCF(header, "MimeType", kMimeTypes[reader.Byte() % 4], context);
        header->SetPropertyULONG32("SamplesPerSecond", reader.Word());
        size_t length = reader.Byte();
        const uint8_t* flags = reader.Take(length);
        // With no bytes the property is left out altogether, not set to an empty buffer.
        if (length)
            SetBufferPropertyCCF(header, "KDFF 1.0 Flags", flags, static_cast<uint32_t>(length), context);
        proxy->StreamHeaderReady(QZR_OK, header);
        header->Release();
        const CORE_CQZStreamInfo* record = proxy->Record(number);
        // An entry accounts for two bytes, so a 7-byte table may give at most 3 entries. Streams
        // without a record or without flags are not checked.
        if (record && length && record->ruleFlags.size() > length / 2)
            std::abort();
    }

    proxy->SetVelocity(200, true, false);
    while (!reader.Empty()) {
        auto* packet = new CQZPacket;
        packet->AddRef();
        // Below 16 but not tied to the declared count: with 3 streams declared, packets for stream
        // 12 are still sent.
        const uint16_t stream = reader.Byte() % 16;
        const uint16_t rule = static_cast<uint16_t>(reader.Byte() << 8 | reader.Byte());
        const uint8_t asmFlags = reader.Byte();
        packet->Set(nullptr, reader.Word(), stream, asmFlags, rule);
        proxy->PacketReady(QZR_OK, packet);
        packet->Release();
    }

    // Close runs while the response and context still hold this function's references.
    proxy->Close();
    proxy->Release();
    response->Release();
    context->Release();
    return 0;
}
