/*
 * Binds one table of codec function pointers at a time and passes each codec or stream call to the
 * matching pointer. LoadCodecLib must succeed first: it turns a tag or name into text, compares
 * that with a fixed list and copies the chosen set into m_entries. The forwarding methods then
 * work from that copy alone, so a call whose entry is empty fails without looking at its
 * arguments. The one piece of shared state is the atomic WMV8 pointer, read at load time.
 */
#include "framework/video/vistrel/codec_library.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "framework/video/vistrel/tw_codec_entries.h"

namespace {

std::atomic<const QZCodecEntrySet*> g_wmv8Entries{nullptr};

// Arguments travel by value, so an out parameter is passed on as the caller's own pointer. When
// the entry is null nothing is called and the caller's out storage keeps its old content.
template <typename Entry, typename... Args>
QZRESULT Forward(Entry entry, Args... args)
{
    return entry ? entry(args...) : QZR_FAIL;
}

}  // namespace

// Just the pointer is kept, so the set must stay alive as long as a load can still read it. A
// library already loaded has its own copy and sees a new set at its next LoadCodecLib.
void SetWMV8CodecEntrySet(const QZCodecEntrySet* entries) { g_wmv8Entries.store(entries); }

CEWDynamicCodecLibrary::CEWDynamicCodecLibrary(IUnknown* context, int) : m_context(context)
{
    // A null context is accepted. Otherwise one reference is held for the object's lifetime, and
    // since copying is deleted, the destructor's single Release balances it.
    if (m_context) {
        m_context->AddRef();
    }
}

CEWDynamicCodecLibrary::~CEWDynamicCodecLibrary()
{
    if (m_context) {
        m_context->Release();
    }
}

QZRESULT CEWDynamicCodecLibrary::LoadCodecLib(uint32_t tag, const char* name)
{
    // Zero filling supplies the terminator: at most 31 characters of a name are copied, and a tag
    // fills four.
    char text[32] = {};
    if (name) {
        std::strncpy(text, name, sizeof text - 1);
    } else {
        // The tag is read from its top byte down: 0x54573430 gives "tw40". It is used just when no
        // name is passed.
        for (int i = 0; i < 4; ++i) {
            text[i] = char(std::tolower(static_cast<unsigned char>(tag >> (24 - 8 * i))));
        }
    }
    // Clearing before the choice means a failed load also drops the earlier binding, so later
    // calls cannot reach the previous family.
    m_entries = {};
    // Loaded once, so the null test and the copy below use the same pointer even if another thread
    // stores a new one between them.
    const QZCodecEntrySet* wmv8 = g_wmv8Entries.load();
    if (strcasecmp(text, "tw30") == 0) {
        m_entries = kTW30CodecEntries;
    } else if (strcasecmp(text, "tw40") == 0) {
        m_entries = kTW40CodecEntries;
    } else if (strcasecmp(text, "wmv8") == 0 && wmv8) {
        m_entries = *wmv8;
    } else {
        return QZR_UNSUPPORTED_VIDEO;
    }
    // No set offers post-processing or frame release.
    m_entries.postProcess = nullptr;
    m_entries.releaseFrame = nullptr;
    return 0;
}

QZRESULT CEWDynamicCodecLibrary::QJCodec_Open(uint32_t tag, void** codec)
{
    return Forward(m_entries.codecOpen, tag, codec);
}

QZRESULT CEWDynamicCodecLibrary::QJCodec_Close(void* codec) { return Forward(m_entries.codecClose, codec); }

QZRESULT CEWDynamicCodecLibrary::QJCodec_StreamOpen(void* codec, void** stream, QZCODEC_INIT* init)
{
    return Forward(m_entries.streamOpen, codec, stream, init);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_Close(void* stream) { return Forward(m_entries.streamClose, stream); }

QZRESULT CEWDynamicCodecLibrary::QJStream_SetDataCallback(void* stream, void* userData, void* outputAllocator,
                                                          QJDataCallback callback)
{
    return Forward(m_entries.setDataCallback, stream, userData, outputAllocator, callback);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_GetStreamHeaderSize(void* stream, uint32_t* size)
{
    return Forward(m_entries.getStreamHeaderSize, stream, size);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_GetStreamHeader(void* stream, QZ_MOF* out)
{
    return Forward(m_entries.getStreamHeader, stream, out);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_Input(void* stream, void* unused, QZCODEC_DATA* data)
{
    return Forward(m_entries.streamInput, stream, unused, data);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_SetOutputPacketSize(void* stream, uint32_t preferred, uint32_t maximum,
                                                              uint32_t* out)
{
    return Forward(m_entries.setOutputPacketSize, stream, preferred, maximum, out);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_GetInputBufferSize(void* stream, uint32_t* size)
{
    return Forward(m_entries.getInputBufferSize, stream, size);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_GetProperty(void* stream, uint32_t id, void* out)
{
    return Forward(m_entries.getProperty, stream, id, out);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_SetProperty(void* stream, uint32_t id, void* value)
{
    return Forward(m_entries.setProperty, stream, id, value);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_PostProcess(void* stream, QZCODEC_DATA* data, uint32_t a, unsigned char* b,
                                                      uint32_t c, long d, uint32_t e, uint32_t f, uint32_t g,
                                                      uint32_t h)
{
    // LoadCodecLib leaves this entry null for every family, so the answer is QZR_FAIL, as it is
    // for QJStream_ReleaseFrame.
    return Forward(m_entries.postProcess, stream, data, a, b, c, d, e, f, g, h);
}

QZRESULT CEWDynamicCodecLibrary::QJStream_ReleaseFrame(void* stream, QZCODEC_DATA* data)
{
    return Forward(m_entries.releaseFrame, stream, data);
}

IQZUnknown* CEWDynamicCodecLibrary::QJStream_GetIQJUnknown(void* stream)
{
    // Forward returns a QZRESULT, so the calls that return a pointer test their entry themselves
    // and answer null when it is empty.
    return m_entries.streamGetIQJUnknown ? m_entries.streamGetIQJUnknown(stream) : nullptr;
}

QZRESULT CEWDynamicCodecLibrary::QJCodec_GetUIName(void* codec, char* buffer)
{
    return Forward(m_entries.getUIName, codec, buffer);
}

IQZUnknown* CEWDynamicCodecLibrary::QJCodec_GetIQJUnknown(void* codec)
{
    return m_entries.codecGetIQJUnknown ? m_entries.codecGetIQJUnknown(codec) : nullptr;
}

QZRESULT CEWDynamicCodecLibrary::QJCodec_QueryMediaFormat(void* codec, QZ_MOF* in, QZ_MOF* out, uint16_t direction)
{
    return Forward(m_entries.queryMediaFormat, codec, in, out, direction);
}
