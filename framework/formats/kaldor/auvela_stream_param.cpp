/*
 * Parses one stream header into the public fields of CStreamParam, through a small cursor that
 * walks the caller's bytes without copying them. The cursor's number reads do no bounds check of
 * their own, so the parser checks the length ahead of each run of fields, while Text8 checks for
 * itself. Versions 3 and 5 return right after the version; version 4 goes on through the fixed
 * fields, the texts and the optional codec data. ulConsumed stays 0 unless the result is QZR_OK.
 */
#include "framework/formats/kaldor/auvela_stream_param.h"

#include "framework/formats/kaldor/kaldor_records.h"

namespace {

class AuvelaParamCursor {
public:
    AuvelaParamCursor(const uint8_t* p, uint32_t n) : m_p(p), m_n(n) {}
    // Compares with what is left instead of adding to m_at, so a huge count cannot wrap: with 60
    // bytes, 56 of them read and a count of 0xFFFFFFFF, 4 are left and the answer is false.
    bool Fits(uint32_t count) const { return count <= m_n - m_at; }
    uint32_t At() const { return m_at; }
    uint32_t U8() { return m_p[m_at++]; }
    uint32_t U16()
    {
        const uint32_t v = (uint32_t(m_p[m_at]) << 8) | m_p[m_at + 1];
        m_at += 2;
        return v;
    }
    uint32_t U32() { return (U16() << 16) | U16(); }
    // A length byte and that many bytes; false when they do not fit.
    bool Text8(std::string& text)
    {
        if (!Fits(1))
            return false;
        const uint32_t len = U8();
        if (!Fits(len))
            return false;
        text.assign(reinterpret_cast<const char*>(m_p + m_at), len);
        m_at += len;
        return true;
    }
    const uint8_t* Here() const { return m_p + m_at; }
    void Skip(uint32_t count) { m_at += count; }

private:
    const uint8_t* m_p;
    uint32_t m_n;
    uint32_t m_at = 0;
};

}  // namespace

QZRESULT CStreamParam::ReadOneEWHeader(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed)
{
    ulConsumed = 0;
    if (!pData || ulLength < 6)
        return QZR_INVALID_FILE;
    AuvelaParamCursor c(pData, ulLength);
    if (c.U32() != KD_AUVELA_MAGIC)
        return QZR_INVALID_FILE;
    m_unVersion = uint16_t(c.U16());
    if (m_unVersion == 3) {
        // The version 3 body speaks of one codec only.
        m_codecId = "lpcJ";
        m_unCodecFlavor = 0;
        ulConsumed = c.At();
        return QZR_OK;
    }
    if (m_unVersion == 5) {
        ulConsumed = c.At();
        return QZR_OK;
    }
    if (m_unVersion != 4)
        return QZR_INVALID_VERSION;
    // The fixed fields up to m_unChannels, skipped ones included, take exactly these 50 bytes and
    // end at offset 56, so they are read without further checks.
    if (!c.Fits(50))
        return QZR_INVALID_FILE;
    c.Skip(10);
    if (c.U16() != 4)
        return QZR_INVALID_VERSION;
    if (c.U16() != 0)
        return QZR_INVALID_REVISION;
    c.Skip(2);
    m_unCodecFlavor = uint16_t(c.U16());
    m_ulCodecValue = c.U32();
    m_ulDataLength = c.U32();
    m_ulBytesPerMinute = c.U32();
    c.Skip(4);
    m_unInterleaveFactor = uint16_t(c.U16());
    if (m_unInterleaveFactor == 0)
        m_unInterleaveFactor = 1;
    m_unBlockSize = uint16_t(c.U16());
    m_ulCodecValue2 = c.U32();
    m_ulSampleRate = c.U16();
    c.Skip(2);
    m_unBitsPerSample = uint16_t(c.U16());
    m_unChannels = uint16_t(c.U16());
    if (!c.Text8(m_interleaverId) || !c.Text8(m_codecId) || !c.Fits(3))
        return QZR_INVALID_FILE;
    m_ucInterleavingFlag = uint8_t(c.U8());
    m_ucCodecFlags[0] = uint8_t(c.U8());
    m_ucCodecFlags[1] = uint8_t(c.U8());
    for (std::string& text : m_texts)
        if (!c.Text8(text))
            return QZR_INVALID_FILE;
    if (c.Fits(4)) {
        // Tried on a copy: a length that does not fit leaves c in front of its four bytes, and the
        // header is still accepted.
        AuvelaParamCursor probe = c;
        const uint32_t len = probe.U32();
        if (probe.Fits(len)) {
            m_codecData.assign(probe.Here(), probe.Here() + len);
            probe.Skip(len);
            c = probe;
        }
    }
    if (m_ucInterleavingFlag == 0)
        m_interleaverId = "Int0";
    if (m_codecId == "14_4" || m_codecId == "28_8" || m_codecId == "lpcJ")
        m_unCodecFlavor = 0;
    ulConsumed = c.At();
    return QZR_OK;
}
