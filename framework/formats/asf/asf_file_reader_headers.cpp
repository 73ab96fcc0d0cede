// The reader's headers: the header objects put into their roles, the ASF streams grouped into
// engine streams with their sub-streams sorted by bit rate, the file header with the content
// keys, and each group's stream header with its rule book, flags and opaque data.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "framework/codecs/wm/asf_type_specific_data.h"
#include "framework/formats/asf/asf_file_reader.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/packing.h"
#include "framework/runtime/preference_helpers.h"

namespace {

// Indexed by ASF stream type, so the order of entries matters. Slot 0 is null because
// GetStreamType returns 0 for a stream without properties, and GetStreamHeader only looks up types
// 1 to 7. Types 4 and 5 share the image type.
const char* const kAsfStreamMimeTypes[] = {nullptr,
                                           "audio/x-qz-wma",
                                           "video/x-qz-wmv",
                                           "application/vnd.tq-wm-script",
                                           "application/vnd.tq-wm-image",
                                           "application/vnd.tq-wm-image",
                                           "application/vnd.tq-wm-filetransfer",
                                           "application/vnd.tq-wm-binary"};

// WAVE format tag of MPEG Layer III audio. GetStreamHeader swaps the table's audio type for
// audio/MPEG-ELEMENTARY when a group's first sub-stream carries it.
constexpr uint16_t kAsfMpegLayer3Tag = 0x55;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kAsfEpochDifference = 11644473600ull;
// Percentage by which a stream's own time span may exceed the file duration before GetDuration
// distrusts it. It applies when the DurationSelectionThreshold preference supplies nothing else.
constexpr uint32_t kAsfDefaultDurationThreshold = 100;

// Takes a counted reference for a role pointer, so whoever stores the result must Release it. The
// cast is unchecked: the caller must already have matched m_ulObjectType to T, as the switch in
// SetupStreamObjects does.
template <class T>
T* AsfHoldRole(CQZASFObject* pObject)
{
    pObject->AddRef();
    return static_cast<T*>(pObject);
}

// Big-endian writes that step the position past the value; the caller has sized the buffer.
void AsfPutBE16(uint8_t*& p, uint16_t value)
{
    PackUINT16BE(p, 2, value);
    p += 2;
}

void AsfPutBE32(uint8_t*& p, uint32_t value)
{
    PackUINT32BE(p, 4, value);
    p += 4;
}

// A little-endian value of at most four of the bytes present.
uint32_t AsfLittleEndian(const QZASFBytes& bytes, size_t ulWidth)
{
    uint32_t value = 0;
    // The three bounds stop a short value from being read past its end and a wide one from
    // shifting beyond 32 bits. Bytes 34 12 with width 2 give 0x1234, and an eight-byte value
    // yields its low 32 bits.
    for (size_t i = 0; i < ulWidth && i < 4 && i < bytes.size(); ++i)
        value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

// An empty value sets no property at all, so a consumer sees the key as absent rather than as a
// zero-length buffer.
void AsfSetBytesProperty(IQZValues* pHeader, const char* pszKey, const QZASFBytes& bytes, IUnknown* pContext)
{
    if (!bytes.empty())
        SetBufferPropertyCCF(pHeader, pszKey, bytes.data(), uint32_t(bytes.size()), pContext);
}

}  // namespace

// Milliseconds, cut to 32 bits; 0 until a File Properties object has been taken into its role.
uint32_t CASFFileFormatFile::GetFilePreroll() const
{
    return m_pFileProperties ? uint32_t(m_pFileProperties->m_ullPreroll) : 0;
}

// Bit 0 of the file flags marks a broadcast, a file still being written when its header was made.
// Fields such as the play duration and creation date carry no meaning then, so callers skip them.
bool CASFFileFormatFile::IsBroadcast() const
{
    return m_pFileProperties && (m_pFileProperties->m_ulFlags & 1);
}

// Result in milliseconds, with 0 standing for unknown, as in a broadcast.
uint32_t CASFFileFormatFile::GetFileDuration() const
{
    if (!m_pFileProperties || IsBroadcast())
        return 0;
    // The play duration is in 100-nanosecond units and includes the preroll, which is in
    // milliseconds. A play duration of 630000000 is 63000 ms, and with a preroll of 3000 the
    // result is 60000. When the preroll is as long or longer, 0 is returned instead of a wrapped
    // subtraction.
    const uint64_t ullPlay = m_pFileProperties->m_ullPlayDuration / 10000;
    const uint64_t ullPreroll = m_pFileProperties->m_ullPreroll;
    return ullPlay > ullPreroll ? uint32_t(ullPlay - ullPreroll) : 0;
}

// A stream may be described by its own Stream Properties object or by one embedded in its Extended
// Stream Properties; the standalone one wins. The returned pointer is borrowed from the held role
// object. Null means neither exists, which can happen even for a stream that has extended
// properties.
const CQZASFStreamPropertiesObject* CASFFileFormatFile::GetStreamProperties(uint16_t unStreamNumber) const
{
    const auto found = m_StreamProperties.find(unStreamNumber);
    if (found != m_StreamProperties.end())
        return found->second;
    const CQZASFExtendedStreamPropertiesObject* pExtended = GetExtendedStreamProperties(unStreamNumber);
    return pExtended ? pExtended->m_pStreamPropertiesObject.get() : nullptr;
}

const CQZASFExtendedStreamPropertiesObject* CASFFileFormatFile::GetExtendedStreamProperties(uint16_t unStreamNumber) const
{
    const auto found = m_ExtendedStreamProperties.find(unStreamNumber);
    return found == m_ExtendedStreamProperties.end() ? nullptr : found->second;
}

uint8_t CASFFileFormatFile::GetStreamType(uint16_t unStreamNumber) const
{
    const CQZASFStreamPropertiesObject* pProperties = GetStreamProperties(unStreamNumber);
    return pProperties ? uint8_t(pProperties->m_ulStreamType) : 0;
}

// Fills the role pointers and per-stream maps from m_HeaderObjects, taking one reference for each
// role. It can run again on a reader that already has roles, because the old ones are given up
// first. An empty object list fails before anything is touched. For most single roles a later
// object replaces an earlier one, while mutual exclusions accumulate in file order.
QZRESULT CASFFileFormatFile::SetupStreamObjects(bool& bHeaderExtensionSeen)
{
    bHeaderExtensionSeen = false;
    if (m_HeaderObjects.empty())
        return QZR_FAIL;
    ReleaseRoles();
    for (CQZASFMutualExclusionObject* pExclusion : m_MutualExclusions)
        pExclusion->Release();
    m_MutualExclusions.clear();
    for (CQZASFObject* pObject : m_HeaderObjects) {
        switch (pObject->m_ulObjectType) {
        case QZ_ASF_Data_Object:
            QZReleaseAndNull(m_pDataObject);
            m_pDataObject = AsfHoldRole<CQZASFDataObject>(pObject);
            break;
        case QZ_ASF_File_Properties_Object:
            // Unlike the other roles, a second File Properties object is an error and not a
            // replacement. Roles taken before the failure stay held until the next ReleaseRoles.
            if (m_pFileProperties)
                return QZR_FAIL;
            m_pFileProperties = AsfHoldRole<CQZASFFilePropertiesObject>(pObject);
            break;
        case QZ_ASF_Stream_Properties_Object: {
            auto* pProperties = AsfHoldRole<CQZASFStreamPropertiesObject>(pObject);
            // The map creates a null slot for a new stream number. A repeated number finds the
            // earlier object there, which must be released before being overwritten or its
            // reference would leak.
            auto& slot = m_StreamProperties[pProperties->m_unStreamNumber];
            if (slot)
                slot->Release();
            slot = pProperties;
            break;
        }
        case QZ_ASF_Header_Extension_Object:
            // Only its presence is noted, since SendFileHeader refuses a header without one.
            // Objects such as the extended stream properties are handled by their own cases in
            // this same list.
            bHeaderExtensionSeen = true;
            break;
        case QZ_ASF_Bitrate_Mutual_Exclusion_Object:
        case QZ_ASF_Advanced_Mutual_Exclusion_Object:
            m_MutualExclusions.push_back(AsfHoldRole<CQZASFMutualExclusionObject>(pObject));
            break;
        case QZ_ASF_Content_Description_Object:
            QZReleaseAndNull(m_pContentDescription);
            m_pContentDescription = AsfHoldRole<CQZASFContentDescriptionObject>(pObject);
            break;
        case QZ_ASF_Extended_Content_Description_Object:
            QZReleaseAndNull(m_pExtendedContentDescription);
            m_pExtendedContentDescription = AsfHoldRole<CQZASFExtendedContentDescriptionObject>(pObject);
            break;
        case QZ_ASF_Stream_Bitrate_Properties_Object:
            QZReleaseAndNull(m_pStreamBitrateProperties);
            m_pStreamBitrateProperties = AsfHoldRole<CQZASFStreamBitratePropertiesObject>(pObject);
            break;
        case QZ_ASF_Metadata_Object:
            QZReleaseAndNull(m_pMetadata);
            m_pMetadata = AsfHoldRole<CQZASFMetadataObject>(pObject);
            break;
        case QZ_ASF_Metadata_Library_Object:
            QZReleaseAndNull(m_pMetadataLibrary);
            m_pMetadataLibrary = AsfHoldRole<CQZASFMetadataObject>(pObject);
            break;
        case QZ_ASF_Index_Parameters_Object:
            QZReleaseAndNull(m_pIndexParameters);
            m_pIndexParameters = AsfHoldRole<CQZASFIndexParametersObject>(pObject);
            break;
        case QZ_ASF_Extended_Stream_Properties_Object: {
            auto* pExtended = AsfHoldRole<CQZASFExtendedStreamPropertiesObject>(pObject);
            auto& slot = m_ExtendedStreamProperties[pExtended->m_unStreamNumber];
            if (slot)
                slot->Release();
            slot = pExtended;
            break;
        }
        default:
            break;
        }
    }
    return QZR_OK;
}

// Works in two passes. With pNumbers null it only counts the streams; with an array, ulCount gives
// its capacity on entry and the number written on return. Too small an array fails and leaves
// ulCount unchanged. SendFileHeader uses the first pass to size m_StreamNumbers for the second.
QZRESULT CASFFileFormatFile::CountNumWMStreams(uint16_t* pNumbers, uint32_t& ulCount) const
{
    uint32_t ulTaken = 0;
    auto take = [&](uint16_t unNumber) {
        if (pNumbers) {
            if (ulTaken >= ulCount)
                return false;
            pNumbers[ulTaken] = unNumber;
        }
        ++ulTaken;
        return true;
    };
    // Numbers of 128 and above are dropped here, and BuildStreamNumberMaps relies on that when it
    // indexes its 128-entry table by stream number without a further check.
    for (const auto& entry : m_StreamProperties) {
        if (entry.first < 128 && !take(entry.first))
            return QZR_FAIL;
    }
    for (const auto& entry : m_ExtendedStreamProperties) {
        // A stream present in both maps was already taken by the first loop, so it is counted
        // once.
        if (entry.first < 128 && !m_StreamProperties.count(entry.first) && !take(entry.first))
            return QZR_FAIL;
    }
    // The two maps are read one after the other, so the list can be out of order. Streams 1 and 3
    // in the first map with 2 and 3 in the second give 1, 3, 2, which this selection sort turns
    // into 1, 2, 3.
    if (pNumbers) {
        for (uint32_t i = 0; i + 1 < ulTaken; ++i) {
            uint32_t ulSmallest = i;
            for (uint32_t j = i + 1; j < ulTaken; ++j) {
                if (pNumbers[j] < pNumbers[ulSmallest])
                    ulSmallest = j;
            }
            std::swap(pNumbers[i], pNumbers[ulSmallest]);
        }
    }
    ulCount = ulTaken;
    return QZR_OK;
}

// Bits per second from the best source at hand: the extended properties, then the file's bitrate
// records, then the byte rate in the audio format data times eight. A video stream without the
// first two yields 0, and so sorts to the front of its group.
uint32_t CASFFileFormatFile::GetAvgBitrate(uint16_t unStreamNumber) const
{
    if (const CQZASFExtendedStreamPropertiesObject* pExtended = GetExtendedStreamProperties(unStreamNumber))
        return pExtended->m_ulDataBitrate;
    if (m_pStreamBitrateProperties) {
        for (const CQZASFBitrateRecord& record : m_pStreamBitrateProperties->m_BitrateRecords) {
            if (record.m_unStreamNumber == unStreamNumber)
                return record.m_ulAverageBitrate;
        }
    }
    const auto found = m_StreamProperties.find(unStreamNumber);
    if (found != m_StreamProperties.end() && found->second->m_ulStreamType == QZ_ASF_Stream_Audio) {
        QZWMATypeSpecificData audio{};
        const QZASFBytes& data = found->second->m_TypeSpecificData;
        if (QZ_SUCCEEDED(ParseAudioTypeSpecificData(data.data(), uint32_t(data.size()), &audio)))
            return audio.ulAvgBytesPerSecond * 8;
    }
    return 0;
}

// Prefers the stream's own time span over the file duration, but only when that span is plausible.
// A missing end time, or one before the start, falls back to the file duration.
uint32_t CASFFileFormatFile::GetDuration(uint16_t unStreamNumber) const
{
    const uint32_t ulFileDuration = GetFileDuration();
    const CQZASFExtendedStreamPropertiesObject* pExtended = GetExtendedStreamProperties(unStreamNumber);
    if (!pExtended || pExtended->m_ullEndTime == 0 || pExtended->m_ullEndTime < pExtended->m_ullStartTime)
        return ulFileDuration;
    const uint64_t ullSpan = pExtended->m_ullEndTime - pExtended->m_ullStartTime;
    uint32_t ulThreshold = kAsfDefaultDurationThreshold;
    if (m_pContext)
        ReadPrefUINT32(m_pContext, "DurationSelectionThreshold", ulThreshold);
    // Computed in 64 bits so the product cannot overflow. With a file of 60000 ms and the default
    // threshold of 100, the limit is 120000: a span of 90000 is used and one of 130000 gives way
    // to 60000. When the file duration is 0 the limit is 0 too, so the result is 0.
    const uint64_t ullLimit = uint64_t(ulFileDuration) * (100 + uint64_t(ulThreshold)) / 100;
    return ullSpan != 0 && ullSpan <= ullLimit ? uint32_t(ullSpan) : ulFileDuration;
}

// Hands out a pointer into the stream properties object, not a copy. The caller must not free it
// or keep it once the roles are released. The length may be 0, in which case the pointer may be
// null.
QZRESULT CASFFileFormatFile::GetTypeSpecificData(uint16_t unStreamNumber, const uint8_t** ppData,
                                                 uint32_t* pulLength) const
{
    if (!ppData || !pulLength)
        return QZR_FAIL;
    const CQZASFStreamPropertiesObject* pProperties = GetStreamProperties(unStreamNumber);
    if (!pProperties)
        return QZR_FAIL;
    *ppData = pProperties->m_TypeSpecificData.data();
    *pulLength = uint32_t(pProperties->m_TypeSpecificData.size());
    return QZR_OK;
}

// Stream number 0 is refused, as is a stream that is not audio. The outputs are written only after
// a successful parse, so on failure the caller's variables keep their former values.
QZRESULT CASFFileFormatFile::GetAudioInfo(uint16_t unStreamNumber, uint16_t* punChannels,
                                          uint32_t* pulSamplesPerSecond, uint16_t* punBitsPerSample) const
{
    const CQZASFStreamPropertiesObject* pProperties = unStreamNumber ? GetStreamProperties(unStreamNumber) : nullptr;
    if (!pProperties || !punChannels || !pulSamplesPerSecond || !punBitsPerSample ||
        pProperties->m_ulStreamType != QZ_ASF_Stream_Audio)
        return QZR_FAIL;
    QZWMATypeSpecificData audio{};
    const QZASFBytes& data = pProperties->m_TypeSpecificData;
    const QZRESULT res = ParseAudioTypeSpecificData(data.data(), uint32_t(data.size()), &audio);
    if (QZ_FAILED(res))
        return res;
    *punChannels = audio.unChannels;
    *pulSamplesPerSecond = audio.ulSamplesPerSecond;
    *punBitsPerSample = audio.unBitsPerSample;
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::GetVideoInfo(uint16_t unStreamNumber, uint32_t* pulWidth, uint32_t* pulHeight) const
{
    const CQZASFStreamPropertiesObject* pProperties = unStreamNumber ? GetStreamProperties(unStreamNumber) : nullptr;
    if (!pProperties || !pulWidth || !pulHeight || pProperties->m_ulStreamType != QZ_ASF_Stream_Video)
        return QZR_FAIL;
    QZ_ASFVideoTypeSpecificData video{};
    const QZASFBytes& data = pProperties->m_TypeSpecificData;
    const QZRESULT res = ParseVideoTypeSpecificData(data.data(), uint32_t(data.size()), &video);
    if (QZ_FAILED(res))
        return res;
    *pulWidth = video.ulEncodedImageWidth;
    *pulHeight = video.ulEncodedImageHeight;
    return QZR_OK;
}

// Needs extended properties with a non-zero frame time, since that is the only source for the rate
// and also the divisor.
QZRESULT CASFFileFormatFile::GetVideoFrameRate(uint16_t unStreamNumber, uint32_t* pulRate) const
{
    const CQZASFExtendedStreamPropertiesObject* pExtended = GetExtendedStreamProperties(unStreamNumber);
    if (!pulRate || GetStreamType(unStreamNumber) != QZ_ASF_Stream_Video || !pExtended ||
        pExtended->m_ullAverageTimePerFrame == 0)
        return QZR_FAIL;
    // The frame time is in 100-nanosecond units, and the result is frames per second times
    // 1000000. A frame time of 400000 is 25 frames per second and gives 25000000. Frame times of
    // 2328 and below would exceed 32 bits and are capped, because converting an out-of-range
    // double to an integer is undefined.
    const double rate = 10000000.0 / double(pExtended->m_ullAverageTimePerFrame) * 1000.0 * 1000.0;
    *pulRate = rate >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rate);
    return QZR_OK;
}

// Reads m_StreamNumbers, so it is meaningful only after SendFileHeader has filled that list.
bool CASFFileFormatFile::IsSingleStreamAudioFile() const
{
    return m_StreamNumbers.size() == 1 && GetStreamType(m_StreamNumbers[0]) == QZ_ASF_Stream_Audio;
}

// Resets the whole record first, so fields that are not set below keep their defaults and nothing
// from an earlier use remains.
void CASFFileFormatFile::FillSubStream(CQZSubStreamInfo& subStream, uint16_t unStreamNumber) const
{
    subStream = CQZSubStreamInfo{};
    subStream.m_unASFStreamNumber = unStreamNumber;
    subStream.m_ulAvgBitrate = GetAvgBitrate(unStreamNumber);
    const uint32_t ulFilePreroll = GetFilePreroll();
    const CQZASFExtendedStreamPropertiesObject* pExtended = GetExtendedStreamProperties(unStreamNumber);
    if (pExtended) {
        // The preroll is the part of the buffer still to be filled before play starts. A buffer of
        // 3000 with an initial fullness of 1000 gives 2000. The comparison keeps the unsigned
        // subtraction from wrapping.
        subStream.m_ulPreroll = pExtended->m_ulBufferSize > pExtended->m_ulInitialBufferFullness
                                    ? pExtended->m_ulBufferSize - pExtended->m_ulInitialBufferFullness
                                    : 0;
        const uint64_t ullStart = pExtended->m_ullStartTime;
        if (ullStart != 0)
            subStream.m_ulDelay = uint32_t(ullStart < ulFilePreroll ? ullStart : ullStart - ulFilePreroll);
    } else {
        subStream.m_ulPreroll = ulFilePreroll;
    }
    subStream.m_ulDuration = GetDuration(unStreamNumber);
    subStream.m_ucStreamType = GetStreamType(unStreamNumber);
}

// Turns the flat stream list into engine groups. Streams that exclude each other by bit rate
// become the sub-streams of one group, and each remaining stream gets a group of its own. With
// streams 1, 2, 3 and an exclusion over 2 and 3, group 0 holds 2 and 3 and group 1 holds 1. Group
// numbers therefore follow the exclusions first, not the stream numbers. m_StreamNumbers must
// already be filled.
QZRESULT CASFFileFormatFile::BuildStreamNumberMaps()
{
    if (m_StreamNumbers.empty())
        return QZR_UNEXPECTED;
    // 0xFF marks a stream number that belongs to no group, which is why neither a group index nor
    // the number of groups may reach beyond a byte.
    std::memset(m_StreamToGroup, 0xFF, sizeof(m_StreamToGroup));
    std::memset(m_StreamToSubStream, 0xFF, sizeof(m_StreamToSubStream));
    bool claimed[128] = {};
    std::vector<std::vector<uint16_t>> groups;
    for (const CQZASFMutualExclusionObject* pExclusion : m_MutualExclusions) {
        if (pExclusion->m_ulExclusionType != QZ_ASF_Mutex_Bitrate)
            continue;
        // A stream already claimed by an earlier exclusion stays in its first group.
        std::vector<uint16_t> members;
        for (uint16_t unNumber : pExclusion->m_StreamNumbers) {
            // Numbers that are out of range, listed twice or without stream properties are
            // skipped. The range test has to come first because it guards the table lookup after
            // it.
            if (unNumber < 128 && !claimed[unNumber] && GetStreamProperties(unNumber)) {
                claimed[unNumber] = true;
                members.push_back(unNumber);
            }
        }
        // An exclusion whose streams were all skipped adds no group, so every group has at least
        // one sub-stream. GetStreamHeader and SetTypeSpecificProperties depend on this when they
        // read m_pSubStreams[0].
        if (!members.empty())
            groups.push_back(std::move(members));
    }
    for (uint16_t unNumber : m_StreamNumbers) {
        if (!claimed[unNumber])
            groups.push_back({unNumber});
    }
    if (groups.size() > 0xFF)
        return QZR_CORRUPT_FILE;
    // Built in a local array and moved into m_pGroups only when every group has been initialised,
    // so a failed allocation never leaves half-built groups in the member.
    std::unique_ptr<CQZStreamInfo[]> pGroups(new (std::nothrow) CQZStreamInfo[groups.size()]);
    if (!pGroups)
        return QZR_OUTOFMEMORY;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (QZ_FAILED(pGroups[g].Init(uint16_t(g), uint16_t(groups[g].size()))))
            return QZR_OUTOFMEMORY;
        for (size_t k = 0; k < groups[g].size(); ++k) {
            const uint16_t unNumber = groups[g][k];
            FillSubStream(pGroups[g].m_pSubStreams[k], unNumber);
            m_StreamToGroup[unNumber] = uint8_t(g);
            m_StreamToSubStream[unNumber] = uint8_t(k);
        }
    }
    // Dropped before the groups are replaced, so that a depacketizer made under the former
    // grouping is not used with the new one.
    m_pDepacketizer.reset();
    m_pGroups = std::move(pGroups);
    m_ulGroupCount = uint32_t(groups.size());
    return SortSubStreamsByBitRate();
}

// Puts the sub-streams of each group in ascending order of average bit rate. SetASMRuleBook needs
// that order, because it uses neighbouring rates as the lower and upper bounds of its bandwidth
// ranges.
QZRESULT CASFFileFormatFile::SortSubStreamsByBitRate()
{
    if (m_StreamNumbers.empty() || m_ulGroupCount == 0)
        return QZR_FAIL;
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        CQZStreamInfo& group = m_pGroups[g];
        for (uint16_t j = 0; j + 1 < group.m_unSubStreamCount; ++j) {
            uint16_t unSmallest = j;
            for (uint16_t k = j + 1; k < group.m_unSubStreamCount; ++k) {
                if (group.m_pSubStreams[k].m_ulAvgBitrate < group.m_pSubStreams[unSmallest].m_ulAvgBitrate)
                    unSmallest = k;
            }
            std::swap(group.m_pSubStreams[j], group.m_pSubStreams[unSmallest]);
        }
        // The swaps moved sub-streams to new positions, so the stream-to-sub-stream map written by
        // BuildStreamNumberMaps is rewritten from the final order. Without this, lookups by stream
        // number would reach the wrong sub-stream.
        for (uint16_t k = 0; k < group.m_unSubStreamCount; ++k)
            m_StreamToSubStream[group.m_pSubStreams[k].m_unASFStreamNumber] = uint8_t(k);
    }
    return QZR_OK;
}

// Runs the whole header setup in a fixed order: roles, stream numbers, groups, then the property
// set. On any failure it returns the error without calling FileHeaderReady, so the caller has to
// act on the result.
QZRESULT CASFFileFormatFile::SendFileHeader()
{
    bool bHeaderExtensionSeen = false;
    QZRESULT res = SetupStreamObjects(bHeaderExtensionSeen);
    if (QZ_FAILED(res))
        return res;
    uint32_t ulCount = 0;
    CountNumWMStreams(nullptr, ulCount);
    // The header must contain a header extension, file properties and at least one usable stream.
    // Passing this check also makes the later use of m_pFileProperties valid.
    if (!bHeaderExtensionSeen || !m_pFileProperties || ulCount == 0)
        return QZR_CORRUPT_FILE;
    m_StreamNumbers.assign(ulCount, 0);
    res = CountNumWMStreams(m_StreamNumbers.data(), ulCount);
    if (QZ_FAILED(res))
        return res;
    res = BuildStreamNumberMaps();
    if (QZ_FAILED(res))
        return res;
    // Whatever index was loaded or found missing earlier belongs to the previous header, so both
    // facts are forgotten.
    m_pIndex.reset();
    m_bIndexUnavailable = false;

    IQZValues* pHeader = nullptr;
    res = CreateValuesCCF(pHeader, m_pContext);
    if (QZ_FAILED(res))
        return res;
    pHeader->SetPropertyULONG32("StreamCount", m_ulGroupCount);
    pHeader->SetPropertyULONG32("IsTessolanDataType", 0);
    if (!IsBroadcast()) {
        // The creation date counts 100-nanosecond units from 1601. A value of 132539328000000000
        // becomes 13253932800 seconds, and subtracting the epoch difference gives 1609459200 in
        // Unix time.
        const uint64_t ullSeconds = m_pFileProperties->m_ullCreationDate / 10000000;
        pHeader->SetPropertyULONG32("CreationTime", uint32_t(ullSeconds - kAsfEpochDifference));
    }
    pHeader->SetPropertyULONG32("Duration", GetFileDuration());
    SetTACInfo(pHeader);
    // A file with a single audio stream is made seekable whatever was decided before. The flag is
    // only ever raised here, and it must be settled before NonSeekable is written.
    if (IsSingleStreamAudioFile() && !IsBroadcast())
        m_bSeekable = true;
    pHeader->SetPropertyULONG32("NonSeekable", m_bSeekable ? 0 : 1);
    // Set before the callback, because GetStreamHeader refuses to work in any other state and the
    // response may ask for stream headers from inside FileHeaderReady.
    m_ulState = kReady;
    m_pResponse->FileHeaderReady(QZR_OK, pHeader);
    pHeader->Release();
    return QZR_OK;
}

// Copies the first descriptor whose name equals the key exactly, including case, to a header
// property of the same name. The search ends at that first match even if its type or length yields
// no property.
void CASFFileFormatFile::SetExtendedContentProperty(IQZValues* pHeader, const char* pszKey) const
{
    if (!m_pExtendedContentDescription)
        return;
    for (const CQZASFContentDescriptor& descriptor : m_pExtendedContentDescription->m_ContentDescriptors) {
        if (!descriptor.m_pszName || std::strcmp(descriptor.m_pszName.get(), pszKey) != 0)
            continue;
        const QZASFBytes& value = descriptor.m_Value;
        switch (descriptor.m_unValueDataType) {
        case QZASF_DESCRIPTOR_BOOL:
        case QZASF_DESCRIPTOR_DWORD:
        case QZASF_DESCRIPTOR_QWORD:
        case QZASF_DESCRIPTOR_WORD: {
            // The width is taken from the stored length and not from the declared type. One byte
            // is normalised to 0 or 1; two, four or eight bytes are read as little-endian, with
            // eight cut to the low 32 bits. Other lengths set nothing.
            const size_t ulLength = value.size();
            if (ulLength == 1)
                pHeader->SetPropertyULONG32(pszKey, value[0] ? 1 : 0);
            else if (ulLength == 2 || ulLength == 4 || ulLength == 8)
                pHeader->SetPropertyULONG32(pszKey, AsfLittleEndian(value, ulLength));
            break;
        }
        case QZASF_DESCRIPTOR_BYTES:
            AsfSetBytesProperty(pHeader, pszKey, value, m_pContext);
            break;
        default:
            break;
        }
        return;
    }
}

void CASFFileFormatFile::SetTACInfo(IQZValues* pHeader) const
{
    // The Content Description object, when present, is the only source for these five texts: one
    // it leaves out is not looked up in the extended descriptors.
    if (m_pContentDescription) {
        const CQZASFContentDescriptionObject& c = *m_pContentDescription;
        const std::pair<const char*, const QZASFString*> texts[] = {{"Title", &c.m_pszTitle},
                                                                     {"Author", &c.m_pszAuthor},
                                                                     {"Copyright", &c.m_pszCopyright},
                                                                     {"Description", &c.m_pszDescription},
                                                                     {"Rating", &c.m_pszRating}};
        for (size_t i = 0; i < 5; ++i) {
            if (*texts[i].second)
                SetCStringPropertyCCF(pHeader, texts[i].first, texts[i].second->get(), m_pContext, i < 3);
        }
    } else {
        for (const char* pszKey : {"Title", "Author", "Copyright", "Description", "Rating"})
            SetExtendedContentProperty(pHeader, pszKey);
    }
    for (const char* pszKey : {"WM/AlbumTitle", "WM/Year", "WM/Text", "WM/TrackNumber", "WM/Genre", "WM/Composer",
                               "WM/OriginalArtist", "WM/Picture", "WM/AudioFileURL", "WM/Provider"})
        SetExtendedContentProperty(pHeader, pszKey);
}

// Builds and delivers the header for one group. It is valid only after SendFileHeader has set
// kReady, and unGroup is a group index, not an ASF stream number. Flags, rule book and
// type-specific properties are optional, as their results are ignored. Without opaque data the
// header is released and StreamHeaderReady is not called.
QZRESULT CASFFileFormatFile::GetStreamHeader(uint16_t unGroup)
{
    if (m_ulState != kReady || unGroup >= m_ulGroupCount)
        return QZR_UNEXPECTED;
    const CQZStreamInfo& group = m_pGroups[unGroup];
    IQZValues* pHeader = nullptr;
    QZRESULT res = CreateValuesCCF(pHeader, m_pContext);
    if (QZ_FAILED(res))
        return res;
    pHeader->SetPropertyULONG32("StreamNumber", unGroup);
    pHeader->SetPropertyULONG32("IsTessolanDataType", 0);
    pHeader->SetPropertyULONG32("Delay", group.GetDelay());
    pHeader->SetPropertyULONG32("Duration", group.GetDuration());
    pHeader->SetPropertyULONG32("AvgBitRate", group.GetAvgBitrate());
    pHeader->SetPropertyULONG32("Preroll", group.GetPreroll());
    const uint8_t ucType = group.GetStreamType();
    if (ucType >= 1 && ucType <= 7) {
        const char* pszMime = kAsfStreamMimeTypes[ucType];
        if (ucType == QZ_ASF_Stream_Audio) {
            const uint8_t* pData = nullptr;
            uint32_t ulLength = 0;
            QZWMATypeSpecificData audio{};
            // The first sub-stream decides for the group. If its format data cannot be read or
            // parsed, the type from the table stays.
            if (QZ_SUCCEEDED(GetTypeSpecificData(group.m_pSubStreams[0].m_unASFStreamNumber, &pData, &ulLength)) &&
                QZ_SUCCEEDED(ParseAudioTypeSpecificData(pData, ulLength, &audio)) &&
                audio.unFormatTag == kAsfMpegLayer3Tag)
                pszMime = "audio/MPEG-ELEMENTARY";
        }
        SetCStringPropertyCCF(pHeader, "MimeType", pszMime, m_pContext);
    }
    QZASFSetASFFlags(pHeader, m_pContext, group.m_unSubStreamCount);
    SetASMRuleBook(pHeader, group);
    res = SetOpaqueData(pHeader, group);
    if (QZ_FAILED(res)) {
        pHeader->Release();
        return res;
    }
    SetTypeSpecificProperties(pHeader, group);
    m_pResponse->StreamHeaderReady(res, pHeader);
    pHeader->Release();
    return QZR_OK;
}

// Writes two rules for each sub-stream k: rule 2k carries its data, and rule 2k+1 has zero
// bandwidth and depends on 2k. GetOpaqueData and QZASFSetASFFlags use the same numbering, so the
// three must change together.
QZRESULT CASFFileFormatFile::SetASMRuleBook(IQZValues* pHeader, const CQZStreamInfo& group) const
{
    const uint32_t n = group.m_unSubStreamCount;
    if (n == 0)
        return QZR_FAIL;
    // Shorthand for the rate of sub-stream k, which must ascend with k. For rates 100000, 300000
    // and 700000, the ranges are below 300000, from 300000 up to 700000, and 700000 or more. A
    // bandwidth of 400000 therefore selects rules 2 and 3 of the middle sub-stream.
    auto B = [&](uint32_t k) { return group.m_pSubStreams[k].m_ulAvgBitrate; };
    const size_t ulCapacity = n == 1 ? 91 : 237 * size_t(n) - 141;
    std::string book;
    char rule[320];
    if (n == 1) {
        std::snprintf(rule, sizeof(rule),
                      "AverageBandwidth=%" PRIu32 ",Marker=0,Priority=5;AverageBandwidth=0,Marker=1,Priority=5;", B(0));
        book = rule;
    }
    for (uint32_t k = 0; n > 1 && k < n; ++k) {
        if (k == 0) {
            std::snprintf(rule, sizeof(rule),
                          "#($Bandwidth < %" PRIu32 "),AverageBandwidth=%" PRIu32
                          ",Priority=5;#($Bandwidth < %" PRIu32
                          "),AverageBandwidth=0,Priority=5,OnDepend=\"0\",OffDepend=\"0\";",
                          B(1), B(0), B(1));
        } else if (k + 1 < n) {
            // The longest of the three forms. Even with ten-digit rates it stays under 220
            // characters, so snprintf does not cut it short in the 320-byte buffer.
            std::snprintf(rule, sizeof(rule),
                          "#($Bandwidth >= %" PRIu32 ") && ($Bandwidth < %" PRIu32 "),AverageBandwidth=%" PRIu32
                          ",Priority=5;#($Bandwidth >= %" PRIu32 ") && ($Bandwidth < %" PRIu32
                          "),AverageBandwidth=0,Priority=5,OnDepend=\"%" PRIu32 "\",OffDepend=\"%" PRIu32 "\";",
                          B(k), B(k + 1), B(k), B(k), B(k + 1), 2 * k, 2 * k);
        } else {
            std::snprintf(rule, sizeof(rule),
                          "#($Bandwidth >= %" PRIu32 "),AverageBandwidth=%" PRIu32 ",Priority=5;#($Bandwidth >= %" PRIu32
                          "),AverageBandwidth=0,Priority=5,OnDepend=\"%" PRIu32 "\",OffDepend=\"%" PRIu32 "\";",
                          B(k), B(k), B(k), 2 * k, 2 * k);
        }
        book += rule;
    }
    // The added 1 accounts for the terminating null. A book over the limit is refused whole, since
    // a truncated one would end in a broken rule.
    if (book.size() + 1 > ulCapacity)
        return QZR_FAIL;
    return SetCStringPropertyCCF(pHeader, "ASMRuleBook", book.c_str(), m_pContext);
}

// Lays out, all big-endian: the number of sub-streams, the number of rules, the sub-stream index
// of each rule, then a 32-bit length and the format data for each sub-stream. With pOut null it
// only computes the size. A sub-stream without stream properties fails the whole call.
QZRESULT CASFFileFormatFile::GetOpaqueData(const CQZStreamInfo& group, uint8_t* pOut, size_t& ulSize) const
{
    const size_t n = group.m_unSubStreamCount;
    // Two 16-bit counts plus one 16-bit entry for each of the 2n rules. Two sub-streams take 4 + 8
    // = 12 bytes, and with 28 bytes of format data each the total is 12 + 32 + 32 = 76.
    size_t ulTotal = 4 + 2 * (2 * n);
    uint8_t* p = pOut;
    if (p) {
        AsfPutBE16(p, uint16_t(n));
        AsfPutBE16(p, uint16_t(2 * n));
        // Rules 2k and 2k+1 both belong to sub-stream k, so for two sub-streams the entries are 0,
        // 0, 1, 1.
        for (size_t r = 0; r < 2 * n; ++r)
            AsfPutBE16(p, uint16_t(r / 2));
    }
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* pData = nullptr;
        uint32_t ulLength = 0;
        if (QZ_FAILED(GetTypeSpecificData(group.m_pSubStreams[k].m_unASFStreamNumber, &pData, &ulLength)))
            return QZR_FAIL;
        // Keeps the total within 32 bits, because SetOpaqueData passes it on as a uint32_t and a
        // cut-off size would give a buffer too small for the second pass.
        if (ulTotal > std::numeric_limits<uint32_t>::max() - 4 - size_t(ulLength))
            return QZR_FAIL;
        ulTotal += 4 + ulLength;
        if (p) {
            AsfPutBE32(p, ulLength);
            // The data pointer may be null when the length is 0, and memcpy must not be given a
            // null pointer even for zero bytes.
            if (ulLength)
                std::memcpy(p, pData, ulLength);
            p += ulLength;
        }
    }
    ulSize = ulTotal;
    return QZR_OK;
}

// Calls GetOpaqueData twice, first for the size and then to fill a buffer of exactly that size.
// Both calls must see the same group and stream properties, since the writing pass does not check
// the buffer's bounds.
QZRESULT CASFFileFormatFile::SetOpaqueData(IQZValues* pHeader, const CQZStreamInfo& group) const
{
    size_t ulSize = 0;
    QZRESULT res = GetOpaqueData(group, nullptr, ulSize);
    if (QZ_FAILED(res))
        return res;
    IQZBuffer* pBuffer = nullptr;
    res = CreateBufferCCF(pBuffer, m_pContext);
    if (QZ_FAILED(res))
        return res;
    res = pBuffer->SetSize(uint32_t(ulSize));
    if (QZ_SUCCEEDED(res))
        res = GetOpaqueData(group, pBuffer->GetBuffer(), ulSize);
    if (QZ_SUCCEEDED(res))
        res = pHeader->SetPropertyBuffer("OpaqueData", pBuffer);
    // Reached on success and on failure alike, giving up the reference this method got from
    // CreateBufferCCF.
    pBuffer->Release();
    return res;
}

// Sets properties the whole group can share. Size and audio format are compared with the first
// sub-stream, which has the lowest bit rate, and are left out if one found differs, since no
// single value would then describe the group.
void CASFFileFormatFile::SetTypeSpecificProperties(IQZValues* pHeader, const CQZStreamInfo& group) const
{
    const uint8_t ucType = group.GetStreamType();
    const uint16_t unFirst = group.m_pSubStreams[0].m_unASFStreamNumber;
    if (ucType == QZ_ASF_Stream_Video) {
        uint32_t ulWidth = 0;
        uint32_t ulHeight = 0;
        if (QZ_FAILED(GetVideoInfo(unFirst, &ulWidth, &ulHeight)))
            return;
        bool bAgree = true;
        for (uint16_t k = 1; k < group.m_unSubStreamCount; ++k) {
            uint32_t ulOtherWidth = 0;
            uint32_t ulOtherHeight = 0;
            if (QZ_FAILED(GetVideoInfo(group.m_pSubStreams[k].m_unASFStreamNumber, &ulOtherWidth, &ulOtherHeight)))
                break;
            if (ulOtherWidth != ulWidth || ulOtherHeight != ulHeight) {
                bAgree = false;
                break;
            }
        }
        if (bAgree) {
            pHeader->SetPropertyULONG32("Width", ulWidth);
            pHeader->SetPropertyULONG32("Height", ulHeight);
        }
        uint32_t ulRate = 0;
        // The frame rate comes from the first sub-stream alone and is not compared with the
        // others.
        if (QZ_SUCCEEDED(GetVideoFrameRate(unFirst, &ulRate)))
            pHeader->SetPropertyULONG32("FramesPerMSecond", ulRate);
        return;
    }
    if (ucType != QZ_ASF_Stream_Audio)
        return;
    uint16_t unChannels = 0;
    uint32_t ulRate = 0;
    uint16_t unBits = 0;
    if (QZ_SUCCEEDED(GetAudioInfo(unFirst, &unChannels, &ulRate, &unBits))) {
        bool bAgree = true;
        for (uint16_t k = 1; k < group.m_unSubStreamCount; ++k) {
            uint16_t unOtherChannels = 0;
            uint32_t ulOtherRate = 0;
            uint16_t unOtherBits = 0;
            if (QZ_FAILED(GetAudioInfo(group.m_pSubStreams[k].m_unASFStreamNumber, &unOtherChannels, &ulOtherRate,
                                       &unOtherBits)))
                break;
            if (unOtherChannels != unChannels || ulOtherRate != ulRate || unOtherBits != unBits) {
                bAgree = false;
                break;
            }
        }
        if (bAgree) {
            pHeader->SetPropertyULONG32("Channels", unChannels);
            pHeader->SetPropertyULONG32("SamplesPerSecond", ulRate);
            pHeader->SetPropertyULONG32("BitsPerSample", unBits);
        }
    }
    // Reached for audio groups only, since video has returned by now, and reached even when the
    // audio format could not be parsed.
    if (!m_pMetadata)
        return;
    // The key gets the position within the sorted group appended, while the record is found by ASF
    // stream number. The second sub-stream's peak reference thus becomes DRCPeakReference1,
    // whatever its stream number.
    for (uint16_t k = 0; k < group.m_unSubStreamCount; ++k) {
        const uint16_t unNumber = group.m_pSubStreams[k].m_unASFStreamNumber;
        for (const auto& [pszRecord, pszKey] : {std::pair{"WM/WMADRCPeakReference", "DRCPeakReference"},
                                                std::pair{"WM/WMADRCPeakTarget", "DRCPeakTarget"},
                                                std::pair{"WM/WMADRCAverageReference", "DRCAverageReference"},
                                                std::pair{"WM/WMADRCAverageTarget", "DRCAverageTarget"}})
            QZASFSetMetadataObjectSubStreamProperty(pHeader, pszRecord, pszKey, unNumber, k, m_pMetadata, m_pContext);
    }
}

// Writes the rule count and then one 16-bit value per rule, big-endian: 2 for each even rule,
// which carries data, and 0 for each odd one. Two sub-streams give 4, 2, 0, 2, 0 in 10 bytes. The
// order has to match the rule pairs made by SetASMRuleBook.
QZRESULT QZASFSetASFFlags(IQZValues* pHeader, IUnknown* pContext, uint16_t unSubStreams)
{
    if (!pHeader || !pContext || unSubStreams == 0)
        return QZR_FAIL;
    std::vector<uint8_t> flags(2 + 4 * size_t(unSubStreams));
    uint8_t* p = flags.data();
    AsfPutBE16(p, uint16_t(2 * unSubStreams));
    for (uint32_t r = 0; r < 2u * unSubStreams; ++r)
        AsfPutBE16(p, r % 2 == 0 ? 2 : 0);
    return SetBufferPropertyCCF(pHeader, "ASFFlags", flags.data(), uint32_t(flags.size()), pContext);
}

QZRESULT QZASFSetMetadataObjectSubStreamProperty(IQZValues* pHeader, const char* pszRecordName, const char* pszKey,
                                                 uint16_t unStreamNumber, uint32_t ulIndex,
                                                 const CQZASFMetadataObject* pMetadata, IUnknown* pContext)
{
    if (!pszKey)
        return QZR_FAIL;
    const std::string key = std::string(pszKey) + std::to_string(ulIndex);
    return QZASFSetMetadataObjectProperty(pHeader, pszRecordName, key.c_str(), unStreamNumber, pMetadata, pContext);
}

// Uses the first record that matches both name and stream number and has data; an empty one is
// passed over, so a later duplicate can still supply the value. QZR_OK does not mean that a
// property was set: it is also returned when no record matches or the value is too short for its
// type.
QZRESULT QZASFSetMetadataObjectProperty(IQZValues* pHeader, const char* pszRecordName, const char* pszKey,
                                        uint16_t unStreamNumber, const CQZASFMetadataObject* pMetadata,
                                        IUnknown* pContext)
{
    if (!pHeader || !pszRecordName || !pszKey || !pMetadata || !pContext || pMetadata->m_DescriptionRecords.empty())
        return QZR_FAIL;
    for (const CQZASFDescriptionRecord& record : pMetadata->m_DescriptionRecords) {
        if (!record.m_pszName || std::strcmp(record.m_pszName.get(), pszRecordName) != 0 ||
            record.m_unStreamNumber != unStreamNumber || record.m_Data.empty())
            continue;
        const QZASFBytes& value = record.m_Data;
        switch (record.m_unDataType) {
        case QZASF_DESCRIPTOR_UNICODE: {
            const uint8_t* pCursor = value.data();
            uint32_t ulRemaining = uint32_t(value.size());
            QZASFString text;
            // The length is in bytes and a character takes two, hence the halved limit. An odd
            // trailing byte is not counted as a character.
            if (QZ_SUCCEEDED(UnpackCStringFromUnicodeInc(&pCursor, &ulRemaining, ulRemaining / 2, &text)) && text)
                SetCStringPropertyCCF(pHeader, pszKey, text.get(), pContext);
            break;
        }
        case QZASF_DESCRIPTOR_BYTES:
        case QZASF_DESCRIPTOR_GUID:
            AsfSetBytesProperty(pHeader, pszKey, value, pContext);
            break;
        case QZASF_DESCRIPTOR_BOOL:
        case QZASF_DESCRIPTOR_WORD:
            // Only a value as long as its type is read.
            if (value.size() >= 2)
                pHeader->SetPropertyULONG32(pszKey, AsfLittleEndian(value, 2));
            break;
        // Both types are read from their first four bytes, so a QWORD above 32 bits loses its
        // upper half.
        case QZASF_DESCRIPTOR_DWORD:
        case QZASF_DESCRIPTOR_QWORD:
            if (value.size() >= 4)
                pHeader->SetPropertyULONG32(pszKey, AsfLittleEndian(value, 4));
            break;
        default:
            break;
        }
        return QZR_OK;
    }
    return QZR_OK;
}
