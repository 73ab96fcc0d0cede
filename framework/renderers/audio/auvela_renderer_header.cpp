// CAuvelaRenderer::OnHeader: the stream header's layout (single-rate or multi-stream), one
// format front end per sub-stream, skippable sub-streams, the first audio stream's choice and
// the audio streams.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/renderers/audio/auvela_renderer_log.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/engine/asm/asm_interfaces.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_preferences_interface.h"

// Turns a stream header into one format front end and one audio stream per sub-stream. OnHeader
// keeps the header's numbers, ReadHeaderLayout cuts the opaque data into sub-headers,
// ReadSubStreams parses them and picks the sub-stream to open first, and InitAudioStream opens the
// player's streams in that order. Formats, audio streams, audio formats and depacketizers sit in
// vectors indexed by sub-stream number, so OnHeader sizes them before ReadSubStreams fills them.
// The rule map ties packet rules to sub-streams; HandleSkippable uses it to switch off the rules
// of a sub-stream that has no decoder.
CEwFormat* CAuvelaRenderer::CreateEwFormat(uint16_t unSubStream)
{
    return new (std::nothrow) CEwFormat(m_pContext, m_pFactory, m_pErrorMessages, m_pRuleFlags.get(), unSubStream);
}

// The magic in the first four bytes decides the layout. In the single-rate case the one sub-header
// points straight into pOpaque's buffer, so the caller must hold the buffer until the sub-headers
// are read.
QZRESULT CAuvelaRenderer::ReadHeaderLayout(IQZValues*, IQZBuffer* pOpaque, SubHeaders& subHeaders)
{
    const uint8_t* data = pOpaque->GetBuffer();
    const uint32_t size = pOpaque->GetSize();
    if (!data || size < 4)
        return QZR_FAIL;
    const uint32_t magic = QZReadBE32(data);
    if (magic == EW_STREAM_HEADER_MAGIC) {
        m_unSubStreams = 1;
        m_unRules = 0;
        subHeaders = {{data, size}};
        return QZR_OK;
    }
    if (magic != EW_MULTI_STREAM_MAGIC)
        return QZR_FAIL;
    MultiStreamHeader multi;
    bool bComplete = false;
    // The header must hold its sub-stream count, and every rule must name one of them.
    if (!multi.unpackSubHeaders(data, size, bComplete) || multi.num_headers == 0)
        return QZR_FAIL;
    // With two sub-headers a map of {0, 2} is refused, because 2 is not below the count.
    for (uint16_t target : multi.rule_to_header_map)
        if (target >= multi.num_headers)
            return QZR_FAIL;
    // Members change only after every check has passed, so a refused header leaves the single-rate
    // defaults that OnHeader set.
    m_ulFlags |= kMultiRate;
    m_unSubStreams = multi.num_headers;
    m_unRules = uint16_t(multi.rule_to_header_map.size());
    m_ruleMap = multi.rule_to_header_map;
    subHeaders = multi.sub_headers;
    return QZR_OK;
}

// Called when sub-stream unSubStream has no decoder. ulDisabledRules adds up over all sub-streams
// of one header: with the map {0, 0, 1, 1} and only sub-stream 1 undecodable, rules 2 and 3 go,
// the count is 2 of 4 and playback can go on with the rest.
void CAuvelaRenderer::HandleSkippable(uint16_t unSubStream, uint32_t& ulDisabledRules, bool& bDecoderMissing,
                                      bool& bRulesDisabled)
{
    if (!m_formats[unSubStream]->IsSkippable()) {
        bDecoderMissing = true;
        return;
    }
    if (!m_ruleMap.empty()) {
        // The flag is set before the query, so a stream that lacks the interface is asked only
        // once.
        if (!m_bASMAsked && m_pStream) {
            m_bASMAsked = true;
            m_pStream->QueryInterface(IID_IQZASMStream2, reinterpret_cast<void**>(&m_pASMStream));
        }
        if (m_pASMStream)
            for (uint16_t rule = 0; rule < m_ruleMap.size(); ++rule)
                if (m_ruleMap[rule] == unSubStream) {
                    m_pASMStream->Disable(rule);
                    ++ulDisabledRules;
                }
    }
    // No rule is left to play. A single-rate header has no rules at all, so 0 equals 0 and its
    // missing decoder ends here too.
    if (ulDisabledRules == m_unRules)
        bDecoderMissing = true;
    else
        bRulesDisabled = true;
}

// Reads the sub-headers in order until one fails. A missing decoder does not stop the loop: it
// goes to HandleSkippable and the outcome comes back in the two flags. Other failures are returned
// as they are.
QZRESULT CAuvelaRenderer::ReadSubStreams(IQZValues* pHeader, const SubHeaders& subHeaders, bool bHighQuality,
                                         uint16_t& unChosen, uint32_t& ulMaxSuperBlock, bool& bDecoderMissing,
                                         bool& bRulesDisabled)
{
    uint32_t interleaved = 0;
    pHeader->GetPropertyULONG32("IsInterleaved", interleaved);
    uint32_t trackStart = 0;
    uint32_t trackEnd = 0;
    const bool hasStart = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("TrackStartTime", trackStart));
    const bool hasEnd = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("TrackEndTime", trackEnd));
    // Two sub-streams get 13 bytes. The buffer is zero-filled, and the copy into m_codecList
    // further down ends at the first zero.
    const size_t listSize = size_t(m_unSubStreams) * 6 + 1;
    std::string codecList(listSize, '\0');
    // The starting value is a bound that a rate must beat. In low quality a lone 48000 Hz
    // sub-stream is not below 44000, so sub-stream 0 stays chosen by default and 44000 is what the
    // header reports.
    uint32_t best = bHighQuality ? 8000 : 44000;
    uint32_t bestChannels = 1;
    uint32_t maxRate = 0;
    uint32_t maxChannels = 0;
    uint32_t disabledRules = 0;
    QZRESULT res = QZR_OK;
    unChosen = 0;
    for (uint16_t i = 0; i < m_unSubStreams && res == QZR_OK; ++i) {
        CEwFormat* format = CreateEwFormat(i);
        if (!format)
            return QZR_OUTOFMEMORY;
        // Stored before its header is read, since HandleSkippable looks the format up here and a
        // failed read must leave it owned.
        m_formats[i] = format;
        format->StreamParam().ucIsInterleaved = uint8_t(interleaved);
        // The first super-block-start rule that belongs to this sub-stream, or 0 when there is
        // none. With the flag on rules 0 and 2 and the map {0, 0, 1, 1}, sub-stream 1 gets rule 2.
        // The flags come from their own header property and may outnumber the map, hence the size
        // check on k.
        uint16_t outputRule = 0;
        if (m_pRuleFlags)
            for (uint16_t k = 0; k < m_pRuleFlags->flags.size(); ++k)
                if ((m_pRuleFlags->flags[k] & EW_RULE_FLAG_SUPER_BLOCK_START) &&
                    (!(m_ulFlags & kMultiRate) || (k < m_ruleMap.size() && m_ruleMap[k] == i))) {
                    outputRule = k;
                    break;
                }
        // A sub-header can never reach past the opaque data.
        if (i >= subHeaders.size())
            return QZR_FAIL;
        const auto [pData, length] = subHeaders[i];
        uint32_t consumed = 0;
        res = format->NewReadEWHeader(pData, length, hasStart, hasEnd, trackStart, trackEnd, consumed, codecList.data(),
                                      uint32_t(listSize));
        if (res == QZR_OK && format->IsVBR()) {
            m_depacketizers[i] = std::make_unique<CVBRSimpleDepacketizer>();
            res = m_depacketizers[i]->Init(m_pContext, format->BlockDuration(), m_unStreamNumber, outputRule, false);
        }
        if (res == QZR_OK) {
            QZAudioFormat decoded;
            format->GetAudioFormat(decoded);
            const uint32_t rate = decoded.ulSamplesPerSec;
            const uint32_t channels = decoded.uChannels;
            // Both comparisons are strict, so the earlier sub-stream wins a full tie. In high
            // quality, 22050 Hz with 1, 2 and 2 channels picks index 0, then index 1 for its extra
            // channel, and stays there.
            if ((bHighQuality && rate > best) || (!bHighQuality && rate < best)) {
                unChosen = i;
                best = rate;
                bestChannels = channels;
            } else if (rate == best && channels > bestChannels) {
                unChosen = i;
                bestChannels = channels;
            }
            // The maximum is taken over the running best, not over the decoded rates, so in high
            // quality a lone 6000 Hz codec still reports 8000.
            maxRate = std::max(maxRate, best);
            maxChannels = std::max(maxChannels, bestChannels);
            // A block of 40 ms with an interleave factor of 4 gives 160 ms. A VBR sub-stream
            // counts for at least the stored preroll, which keeps OnHeader from lowering it.
            auto superBlock = uint32_t(format->BlockDuration() * format->StreamParam().usInterleaveFactor);
            if (format->IsVBR())
                superBlock = std::max(superBlock, m_ulPreroll);
            ulMaxSuperBlock = std::max(ulMaxSuperBlock, superBlock);
        } else if (res == QZR_DEC_NOT_FOUND) {
            HandleSkippable(i, disabledRules, bDecoderMissing, bRulesDisabled);
            res = QZR_OK;
        }
    }
    m_codecList = codecList.c_str();
    pHeader->SetPropertyULONG32("MaxDecodedSamplesPerSecond", maxRate);
    pHeader->SetPropertyULONG32("MaxDecodedChannels", maxChannels);
    return res;
}

QZRESULT CAuvelaRenderer::OnHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    bool highQuality = true;
    if (m_pContext) {
        IQZPreferences* prefs = nullptr;
        if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs))) && prefs) {
            // Without a readable preference the 4 stands and means high quality; 0 and 1 select
            // low quality.
            uint16_t quality = 4;
            ReadPrefUINT16(prefs, "Quality", quality);
            highQuality = quality > 1;
            prefs->Release();
        }
    }
    // A header read again replaces what the first one made.
    if (!m_formats.empty() || !m_audioStreams.empty())
        ReleaseSubStreams();
    // The new reference is taken before the old one is dropped, so passing the header already held
    // does not destroy it in between.
    pHeader->AddRef();
    ReleaseHeld(m_pHeader);
    m_pHeader = pHeader;

    uint32_t value = 0;
    pHeader->GetPropertyULONG32("SimpleCore", value);
    // A non-zero SimpleCore lifts the write-ahead limit altogether; otherwise it is 100.
    m_ulWriteAheadLimit = value ? EW_NO_TIME : 100;
    // The variable still holds the SimpleCore answer, so it is set to this property's own default
    // of true first.
    value = 1;
    pHeader->GetPropertyULONG32("IsTessolanDataType", value);
    m_bTessolanDataType = value != 0;
    // Used only on success, because value would otherwise carry the data-type answer into the
    // stream number.
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamNumber", value)))
        m_unStreamNumber = uint16_t(value);
    pHeader->GetPropertyULONG32("Preroll", m_ulPreroll);
    pHeader->GetPropertyULONG32("Duration", m_ulDuration);
    pHeader->GetPropertyULONG32("Delay", m_ulDelay);
    IQZBuffer* flagsBuffer = nullptr;
    pHeader->GetPropertyBuffer("KDFF 1.0 Flags", flagsBuffer);
    // CreateEwFormat hands each format a raw pointer to these flags. They are therefore replaced
    // after the old formats were released above and before ReadSubStreams makes new ones.
    m_pRuleFlags = EWReadRuleFlags(flagsBuffer);
    ReleaseHeld(flagsBuffer);

    IQZBuffer* opaque = nullptr;
    if (QZ_FAILED(pHeader->GetPropertyBuffer("OpaqueData", opaque)) || !opaque)
        return QZR_UNEXPECTED;
    // Back to the single-rate state, so that nothing of an earlier multi-stream header survives
    // into this one.
    m_ulFlags &= ~kMultiRate;
    m_unSubStreams = 1;
    m_unRules = 0;
    m_ruleMap.clear();
    SubHeaders subHeaders;
    QZRESULT res = ReadHeaderLayout(pHeader, opaque, subHeaders);
    if (QZ_FAILED(res)) {
        opaque->Release();
        return res;
    }
    try {
        m_formats.assign(m_unSubStreams, nullptr);
        m_audioStreams.assign(m_unSubStreams, nullptr);
        m_audioFormats.clear();
        m_audioFormats.resize(m_unSubStreams);
        m_depacketizers.clear();
        m_depacketizers.resize(m_unSubStreams);
    } catch (const std::bad_alloc&) {
        opaque->Release();
        return QZR_OUTOFMEMORY;
    }
    uint16_t chosen = 0;
    uint32_t maxSuperBlock = 0;
    bool decoderMissing = false;
    bool rulesDisabled = false;
    res = ReadSubStreams(pHeader, subHeaders, highQuality, chosen, maxSuperBlock, decoderMissing, rulesDisabled);
    // Subscriptions are recomputed once, after all rules of all undecodable sub-streams are off.
    // Only QZR_FAIL counts as having nothing left to play.
    if (rulesDisabled && m_pASMStream && !decoderMissing && m_pASMStream->ReCompute() == QZR_FAIL)
        decoderMissing = true;
    WriteCodecsToRegistry(m_codecList.c_str());
    // Applied after the codec list is written, so the list is recorded even when the header is
    // then refused.
    if (QZ_SUCCEEDED(res) && decoderMissing)
        res = QZR_DEC_NOT_FOUND;
    if (res == QZR_OK) {
        // One turn more than there are sub-streams, since turn 0 is for the chosen one. With 3
        // sub-streams and 1 chosen the order is 1, 0, 2; turn 2 is skipped.
        for (uint16_t k = 0; k <= m_unSubStreams && res == QZR_OK; ++k) {
            // The chosen sub-stream first, then the others in order.
            const uint16_t i = k == 0 ? chosen : uint16_t(k - 1);
            if (k != 0 && i == chosen)
                continue;
            // A skipped sub-stream has no codec and gets no audio stream, so its entry in
            // m_audioStreams stays null.
            if (i >= m_unSubStreams || !m_formats[i] || m_formats[i]->Codec() == nullptr)
                continue;
            res = InitAudioStream(i, pHeader);
            if (res == QZR_OK) {
                m_audioFormats[i].reset(new (std::nothrow) QZAudioFormat);
                if (!m_audioFormats[i])
                    res = QZR_OUTOFMEMORY;
                else
                    m_formats[i]->GetAudioFormat(*m_audioFormats[i]);
            }
        }
        if (res == QZR_OK)
            AddDryNotification(0);
    }
    if (QZ_SUCCEEDED(res)) {
        QZLog_Set_FileAndLine("ewrender", __LINE__);
        QZLog1(0x41554449, "CAuvelaRenderer[%p] Max. SuperBlock %lu", static_cast<void*>(this),
               static_cast<unsigned long>(maxSuperBlock));
        // The largest super block replaces the stored preroll in both directions: 5000 becomes 160
        // when 160 ms is the longest super block.
        if (m_ulPreroll != maxSuperBlock) {
            m_ulPreroll = maxSuperBlock;
            pHeader->SetPropertyULONG32("Preroll", maxSuperBlock);
        }
        pHeader->AddRef();
        ReleaseHeld(m_pKeptHeader);
        m_pKeptHeader = pHeader;
        // Made last, and only for a header that worked: OnEndofPackets takes a null mutex as a
        // sign that there is nothing to do. A mutex from an earlier header is kept.
        if (res == QZR_OK && !m_pMutex)
            res = CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), m_pContext);
    }
    ChooseDefaultSubStream();
    // Held until here because the sub-headers can point into its data.
    opaque->Release();
    return res;
}

// The stream's reference moves to m_audioStreams only on the last step; each failure before that
// releases it, so a sub-stream is either fully set up or has no audio stream.
QZRESULT CAuvelaRenderer::InitAudioStream(uint16_t unSubStream, IQZValues* pHeader)
{
    CEwFormat* format = m_formats[unSubStream];
    IQZAudioStream* stream = nullptr;
    QZRESULT res = CreatePlayerAudioStream(stream);
    if (QZ_FAILED(res))
        return res;
    if (!stream)
        return QZR_FAIL;
    IQZAuvelaSync* sync = nullptr;
    res = stream->QueryInterface(IID_IQZAuvelaSync, reinterpret_cast<void**>(&sync));
    if (QZ_FAILED(res) || !sync) {
        ReleaseHeld(sync);
        stream->Release();
        // A query that succeeds with a null pointer is turned into a failure, or the caller would
        // take the sub-stream as set up.
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;
    }
    ReleaseHeld(format->m_pTimeSync);
    format->m_pTimeSync = sync;
    // Registration waits until DoSyncRegister runs for the sub-stream that gets the dry
    // notification.
    format->m_bTimeSyncRegistered = false;
    IQZCommonClassFactory* factory = nullptr;
    if (QZ_SUCCEEDED(stream->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory))) &&
        factory) {
        // The factory is optional. Clearing this flag also changes how WriteToAudioServices
        // recovers: it then asks the stream for the time it expects.
        m_ulFlags &= ~kNoStreamFactory;
        format->OverrideFactory(factory);
        factory->Release();
    }
    QZAudioFormat decoded;
    format->GetAudioFormat(decoded);
    res = stream->Init(decoded, pHeader);
    if (QZ_FAILED(res)) {
        // The format must not keep a time sync whose audio stream was given up.
        ReleaseHeld(format->m_pTimeSync);
        stream->Release();
        return res;
    }
    m_audioStreams[unSubStream] = stream;
    return QZR_OK;
}
