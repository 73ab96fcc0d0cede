/*
 * Picks a shim by version, builds its codec units from the opaque records and turns each coded
 * frame into interleaved 16-bit samples. The expected order is CreateInstance, SetKeyBytes,
 * InitDecoder, then Decode per frame; Decode fails while no unit exists. InitDecoder fixes the
 * slice sizes, scratch buffers and output steps that Decode relies on, so frames must have the
 * length given there. Units come from MakeUnit, which reports refusal as a null pointer that the
 * shims turn into an error code.
 */
#include "framework/codecs/audio/tarvel_decoder_shims.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "framework/codecs/audio/tarvel_opaque_data.h"

QZRESULT CTarvel2DecoderShim::CreateInstance(std::unique_ptr<CTarvel2DecoderShim>& pShim, uint32_t ulVersion)
{
    // Cleared first, so an unknown version leaves the caller with a null shim rather than an
    // earlier one.
    pShim.reset();
    switch (ulVersion) {
    case TarvelOpaqueData::kVersionOld1:
    case TarvelOpaqueData::kVersionOld2:
        pShim = std::make_unique<COldTarvelDecoderShim>();
        return QZR_OK;
    case TarvelOpaqueData::kVersionJoint:
        pShim = std::make_unique<CNewTarvelDecoderShim>();
        return QZR_OK;
    case TarvelOpaqueData::kVersionMultichannel:
        pShim = std::make_unique<CTarvelMCDecoderShim>();
        return QZR_OK;
    default:
        return QZR_INVALID_VERSION;
    }
}

void CTarvel2DecoderShim::SetKeyBytes(const uint8_t key[4]) { std::memcpy(m_key, key, sizeof m_key); }

std::unique_ptr<CTarvel2Codec> CTarvel2DecoderShim::MakeUnit(int nSamples, int nChannels, int nRegions,
                                                             int nFrameBits, int nSampleRate, int nCplStart,
                                                             int nCplBits, uint32_t* pFlushFrames)
{
    auto unit = std::make_unique<CTarvel2Codec>();
    // The shim hands its key to a unit here and nowhere else, so SetKeyBytes has to come before
    // InitDecoder.
    unit->SetKeyBytes(m_key);
    int flush = 0;
    if (unit->InitDecoder(nSamples, nChannels, nRegions, nFrameBits, nSampleRate, nCplStart, nCplBits, &flush) != 0)
        return nullptr;
    // Written only on success. A shim with several units passes the same pointer each time, so the
    // value of the last unit made is the one that stays.
    if (pFlushFrames)
        *pFlushFrames = static_cast<uint32_t>(flush);
    return unit;
}

int CTarvel2MCUtils::pop(uint32_t ulValue) { return std::popcount(ulValue); }

// The steps of one round add up to nStreamChannels, so after its last channel a unit stands on its
// first slot of the next sample group. With 6 stream channels and slots 0 and 1, the steps are 1
// and 6 - 1 + 0 = 5, and the walk is 0, 1, 6, 7, 12. Each position list needs at least one slot,
// and as many as pChannels says.
void CTarvel2MCUtils::setupInterleaving(int nUnits, const int* pChannels, const std::vector<std::vector<int>>& positions,
                                        int nStreamChannels, INTERLEAVERSTATE* pStates)
{
    for (int u = 0; u < nUnits; ++u) {
        const std::vector<int>& p = positions[u];
        INTERLEAVERSTATE& state = pStates[u];
        state.channels = pChannels[u];
        state.first = p[0];
        for (int j = 0; j + 1 < pChannels[u]; ++j)
            state.step[j] = p[j + 1] - p[j];
        state.step[pChannels[u] - 1] = nStreamChannels - p[pChannels[u] - 1] + p[0];
    }
}

QZRESULT COldTarvelDecoderShim::InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits,
                                            const uint8_t* pOpaque, uint32_t ulOpaqueLength, uint32_t* pFlushFrames)
{
    // The header's channel count divides the frame and the record; 0 or more than the shim
    // runs units for is refused.
    if (unChannels == 0 || unChannels > kMaxChannels)
        return QZR_INVALID_PARAMETER;
    TarvelOpaqueData record;
    if (!record.unpack(pOpaque, pOpaque + ulOpaqueLength))
        return QZR_INVALID_PARAMETER;
    // Rounds down to whole bytes, so every channel's slice starts on a byte. A 1000-bit frame with
    // 3 channels gives 1000 / 24 = 41 bytes each, and the last 2 of its 125 bytes go unread.
    m_ulUnitBytes = ulFrameBits / (unChannels * 8u);
    m_nSamples = record.samples / unChannels;
    for (uint16_t c = 0; c < unChannels; ++c) {
        auto unit = MakeUnit(m_nSamples, 1, record.regions, static_cast<int>(m_ulUnitBytes * 8), int(ulSampleRate), 0,
                             0, pFlushFrames);
        if (!unit) {
            FreeDecoder();
            return QZR_OUTOFMEMORY;
        }
        m_units.push_back(std::move(unit));
    }
    // A single unit decodes straight into the caller's buffer; several need a place to decode
    // before interleaving.
    if (unChannels > 1)
        m_scratch.assign(m_nSamples, 0);
    // Built from the rounded per-channel count, so it equals the number of samples Decode writes.
    m_ulSamplesPerFrame = static_cast<uint32_t>(unChannels * m_nSamples);
    return QZR_OK;
}

void COldTarvelDecoderShim::FreeDecoder()
{
    m_units.clear();
    m_scratch.clear();
}

QZRESULT COldTarvelDecoderShim::Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut)
{
    if (m_units.empty())
        return QZR_FAIL;
    const int bits = static_cast<int>(m_ulUnitBytes * 8);
    if (m_units.size() == 1)
        return m_units[0]->Decode(pFrame, bits, bLost, pOut) == 0 ? QZR_OK : QZR_FAIL;
    const size_t channels = m_units.size();
    for (size_t i = 0; i < channels; ++i) {
        // All units share one scratch buffer, so each channel is spread into the output before the
        // next one decodes. A failure leaves the earlier channels already written.
        if (m_units[i]->Decode(pFrame + i * m_ulUnitBytes, bits, bLost, m_scratch.data()) != 0)
            return QZR_FAIL;
        for (int n = 0; n < m_nSamples; ++n)
            pOut[n * channels + i] = m_scratch[n];
    }
    return QZR_OK;
}

QZRESULT CNewTarvelDecoderShim::InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits,
                                            const uint8_t* pOpaque, uint32_t ulOpaqueLength, uint32_t* pFlushFrames)
{
    if (unChannels == 0 || unChannels > 2)
        return QZR_INVALID_PARAMETER;
    TarvelOpaqueData record;
    if (!record.unpack(pOpaque, pOpaque + ulOpaqueLength))
        return QZR_INVALID_PARAMETER;
    // The record counts samples over both channels while the unit takes them per channel: 2048 in
    // a stereo record becomes 1024. A refused unit also drops the one held before, since the null
    // result is assigned.
    m_unit = MakeUnit(record.samples / unChannels, unChannels, record.regions, static_cast<int>(ulFrameBits),
                      int(ulSampleRate), record.cplStart, record.cplBits, pFlushFrames);
    if (!m_unit)
        return QZR_OUTOFMEMORY;
    m_ulFrameBits = ulFrameBits;
    m_ulSamplesPerFrame = record.samples;
    return QZR_OK;
}

QZRESULT CNewTarvelDecoderShim::Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut)
{
    if (!m_unit)
        return QZR_FAIL;
    return m_unit->Decode(pFrame, static_cast<int>(m_ulFrameBits), bLost, pOut) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT CTarvelMCDecoderShim::InitDecoder(uint32_t ulSampleRate, uint16_t unChannels, uint32_t ulFrameBits,
                                           const uint8_t* pOpaque, uint32_t ulOpaqueLength, uint32_t* pFlushFrames)
{
    if (unChannels == 0 || !pOpaque)
        return QZR_INVALID_PARAMETER;
    std::vector<TarvelOpaqueData> records;
    uint32_t mask = 0;
    const uint8_t* p = pOpaque;
    const uint8_t* end = pOpaque + ulOpaqueLength;
    // Reads records until their speakers cover the stream's channels. Each accepted record adds at
    // least one new bit, so the loop ends; bytes behind the last needed record are not looked at.
    while (CTarvel2MCUtils::pop(mask) < unChannels) {
        TarvelOpaqueData record;
        const uint8_t* next = records.size() < kMaxUnits ? record.unpack(p, end) : nullptr;
        if (!next)
            return QZR_INVALID_PARAMETER;
        // A unit sharing a speaker with an earlier one, or with no speaker, has no slots.
        if (record.channelMask == 0 || (record.channelMask & mask))
            return QZR_INVALID_PARAMETER;
        records.push_back(record);
        mask |= record.channelMask;
        p = next;
    }
    // The last record can overshoot: masks 0x0F and 0x70 in a 6-channel stream give 7 speakers,
    // which is refused.
    if (CTarvel2MCUtils::pop(mask) != unChannels)
        return QZR_INVALID_PARAMETER;
    // The units' slots tile the output only when every unit has the same samples per channel.
    for (const TarvelOpaqueData& record : records)
        if (record.samples * CTarvel2MCUtils::pop(records[0].channelMask) !=
            records[0].samples * CTarvel2MCUtils::pop(record.channelMask))
            return QZR_INVALID_PARAMETER;
    m_nChannels = unChannels;
    m_ulFrameBytes = ulFrameBits / 8;
    const int units = static_cast<int>(records.size());
    std::vector<int> unitChannels(units);
    std::vector<std::vector<int>> positions(units);
    size_t largest = 0;
    m_ulSamplesPerFrame = 0;
    for (int u = 0; u < units; ++u) {
        const uint32_t unitMask = records[u].channelMask;
        unitChannels[u] = CTarvel2MCUtils::pop(unitMask);
        // A slot is the number of speakers in use below this bit, which closes the gaps between
        // speaker bits. With a stream mask of 0x33, a unit holding bits 4 and 5 gets slots 2 and
        // 3. Scanning upwards yields the ascending order setupInterleaving needs.
        for (int bit = 0; bit < 32; ++bit)
            if (unitMask & (1u << bit))
                positions[u].push_back(CTarvel2MCUtils::pop(mask & ((1u << bit) - 1)));
        m_unitSamples.push_back(records[u].samples);
        largest = std::max<size_t>(largest, records[u].samples);
        m_ulSamplesPerFrame += records[u].samples;
    }
    m_states.assign(units, INTERLEAVERSTATE());
    CTarvel2MCUtils::setupInterleaving(units, unitChannels.data(), positions, unChannels, m_states.data());
    if (units > 1)
        m_scratch.assign(largest, 0);
    for (int u = 0; u < units; ++u) {
        // Every unit is set up with the whole frame's bits, because its real share is known only
        // when Decode reads the sizes.
        auto unit = MakeUnit(records[u].samples / unitChannels[u], unitChannels[u], records[u].regions,
                             static_cast<int>(ulFrameBits), int(ulSampleRate), records[u].cplStart,
                             records[u].cplBits, pFlushFrames);
        if (!unit) {
            FreeDecoder();
            return QZR_OUTOFMEMORY;
        }
        m_units.push_back(std::move(unit));
    }
    return QZR_OK;
}

void CTarvelMCDecoderShim::FreeDecoder()
{
    // InitDecoder appends to the unit and sample lists, so they must be emptied together to keep
    // their indexes matching.
    m_units.clear();
    m_states.clear();
    m_unitSamples.clear();
    m_scratch.clear();
}

QZRESULT CTarvelMCDecoderShim::Decode(const uint8_t* pFrame, bool bLost, int16_t* pOut)
{
    const size_t units = m_units.size();
    if (units == 0)
        return QZR_FAIL;
    if (units == 1)
        return m_units[0]->Decode(pFrame, static_cast<int>(m_ulFrameBytes * 8), bLost, pOut) == 0 ? QZR_OK : QZR_FAIL;
    // The sizes stand in the frame's last units - 1 bytes; sizes that do not fit fail the frame.
    if (m_ulFrameBytes < units - 1)
        return QZR_FAIL;
    const uint8_t* sizes = pFrame + m_ulFrameBytes - (units - 1);
    int64_t rest = static_cast<int64_t>(m_ulFrameBytes);
    // Each later unit costs twice its size byte plus the byte itself, and the first unit gets what
    // remains. For 100 bytes and sizes 10 and 15, rest is 100 - 21 - 31 = 48, so the units take
    // 48, 20 and 30 bytes. The sum is signed so that oversized entries show up as negative. A lost
    // frame's sizes are not read and count as 0.
    for (size_t k = 1; k < units; ++k)
        rest -= 2 * int64_t(bLost ? 0 : sizes[k - 1]) + 1;
    if (rest < 0)
        return QZR_FAIL;
    uint32_t offset = 0;
    for (size_t u = 0; u < units; ++u) {
        const uint32_t bytes = u == 0 ? static_cast<uint32_t>(rest) : (bLost ? 0u : 2u * sizes[u - 1]);
        if (m_units[u]->Decode(pFrame + offset, static_cast<int>(bytes * 8), bLost, m_scratch.data()) != 0)
            return QZR_FAIL;
        offset += bytes;
        const INTERLEAVERSTATE& state = m_states[u];
        int slot = state.first;
        const int samples = m_unitSamples[u];
        for (int s = 0; s < samples; ++s) {
            pOut[slot] = m_scratch[s];
            // The step is chosen by the channel just written, s modulo the unit's channels, and
            // leads to the slot of the next one.
            slot += state.step[s % state.channels];
        }
    }
    return QZR_OK;
}
