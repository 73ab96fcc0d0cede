// The fixed objects of an ASF file (header, header extension, data, file properties,
// compatibility, padding) and the objects that describe streams and their relations. Each keeps
// the fields its Unpack reads, in file order; arrays, strings and byte copies are owned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/formats/asf/asf_object.h"
#include "framework/formats/asf/asf_unpack.h"

class CQZASFTopLevelHeaderObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // The number announced in the file; Unpack does not compare it with the objects that really
    // follow.
    uint32_t m_ulNumHeaderObjects = 0;
};

class CQZASFHeaderExtensionObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Byte size announced for the nested objects. Unpack stores the number only and does not parse
    // those objects.
    uint32_t m_ulHeaderExtensionDataSize = 0;
};

// Covers just the 26 bytes at the start of the data object; the packets after them are not read
// here.
class CQZASFDataObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    QZASFGUID m_FileID = QZASFGUID_NULL;
    uint64_t m_ullTotalDataPackets = 0;
};

class CQZASFFilePropertiesObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    QZASFGUID m_FileID = QZASFGUID_NULL;
    uint64_t m_ullFileSize = 0;
    uint64_t m_ullCreationDate = 0;
    uint64_t m_ullDataPacketsCount = 0;
    // 100-nanosecond units.
    uint64_t m_ullPlayDuration = 0;
    uint64_t m_ullSendDuration = 0;
    // Milliseconds.
    uint64_t m_ullPreroll = 0;
    uint32_t m_ulFlags = 0;
    // Minimum and maximum are stored separately as read; Unpack does not require them to be equal
    // or nonzero.
    uint32_t m_ulMinimumDataPacketSize = 0;
    uint32_t m_ulMaximumDataPacketSize = 0;
    uint32_t m_ulMaximumBitrate = 0;
};

class CQZASFCompatibilityObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint8_t m_ucProfile = 0;
    uint8_t m_ucMode = 0;
};

// Padding carries no information, so a body of whatever length, even none, is accepted without
// being looked at.
class CQZASFPaddingObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t*, uint32_t) override { return QZR_OK; }
};

class CQZASFStreamPropertiesObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Both type fields hold enum values mapped from GUIDs, and stay Unknown unless the whole body
    // was unpacked.
    uint32_t m_ulStreamType = QZ_ASF_Stream_Unknown;
    uint32_t m_ulErrorCorrectionType = QZ_ASF_Error_Correction_Unknown;
    uint64_t m_ullTimeOffset = 0;
    // The two lengths are the announced ones. After a failed Unpack they can differ from the sizes
    // of the byte arrays below.
    uint32_t m_ulTypeSpecificDataLength = 0;
    uint32_t m_ulErrorCorrectionDataLength = 0;
    // The complete flags field; m_unStreamNumber repeats its low 7 bits.
    uint16_t m_unFlags = 0;
    uint16_t m_unStreamNumber = 0;
    QZASFBytes m_TypeSpecificData;
    QZASFBytes m_ErrorCorrectionData;
};

struct CQZASFStreamName {
    uint16_t m_unLanguageIDIndex = 0;
    // Length in bytes as stored in the file, not in characters: "video" without a terminator gives
    // 10.
    uint16_t m_unStreamNameLength = 0;
    QZASFString m_pszStreamName;
};

struct CQZASFPayloadExtensionSystem {
    // Mapped from the system's GUID; the GUID itself is not kept.
    uint32_t m_ulExtensionSystemID = QZ_ASF_Payload_Extension_System_Unknown;
    // 0xFFFF: a variable size.
    uint16_t m_unExtensionDataSize = 0;
    // Number of bytes in the system's own info block, which is copied into the array below without
    // being interpreted.
    uint32_t m_ulExtensionSystemInfoLength = 0;
    QZASFBytes m_ExtensionSystemInfo;
};

// The two counts are the announced ones. They are stored before the vectors are sized, so after a
// failure a count can be larger than the number of entries that hold data.
class CQZASFExtendedStreamPropertiesObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint64_t m_ullStartTime = 0;
    uint64_t m_ullEndTime = 0;
    uint32_t m_ulDataBitrate = 0;
    uint32_t m_ulBufferSize = 0;
    uint32_t m_ulInitialBufferFullness = 0;
    uint32_t m_ulAlternateDataBitrate = 0;
    uint32_t m_ulAlternateBufferSize = 0;
    uint32_t m_ulAlternateInitialBufferFullness = 0;
    uint32_t m_ulMaximumObjectSize = 0;
    uint32_t m_ulFlags = 0;
    // Read as a plain 16-bit field, unlike the stream number of the stream properties object,
    // which is cut out of its flags.
    uint16_t m_unStreamNumber = 0;
    uint16_t m_unStreamLanguageIDIndex = 0;
    uint64_t m_ullAverageTimePerFrame = 0;
    uint16_t m_unStreamNameCount = 0;
    uint16_t m_unPayloadExtensionSystemCount = 0;
    std::vector<CQZASFStreamName> m_StreamNames;
    std::vector<CQZASFPayloadExtensionSystem> m_PayloadExtensionSystems;
    // The stream properties object that may follow; made directly (type, size and offset 0) and
    // owned by this object.
    std::unique_ptr<CQZASFStreamPropertiesObject> m_pStreamPropertiesObject;
};

// One entry takes 6 bytes in the file: a 16-bit field, of which only the low 7 bits are kept as
// the stream number, and the 32-bit bitrate.
struct CQZASFBitrateRecord {
    uint16_t m_unStreamNumber = 0;
    uint32_t m_ulAverageBitrate = 0;
};

class CQZASFStreamBitratePropertiesObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint16_t m_unBitrateRecordsCount = 0;
    std::vector<CQZASFBitrateRecord> m_BitrateRecords;
};

class CQZASFErrorCorrectionObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Set before the data bytes are read, so it can be valid even if Unpack fails on them.
    uint32_t m_ulErrorCorrectionType = QZ_ASF_Error_Correction_Unknown;
    uint32_t m_ulErrorCorrectionDataLength = 0;
    QZASFBytes m_ErrorCorrectionData;
};

// The Bitrate Mutual Exclusion Object (advanced flag 0) and the Advanced Mutual Exclusion
// Object (1).
class CQZASFMutualExclusionObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Not written by Unpack, because the body is the same for both kinds; it must be set from the
    // object's GUID when the object is made.
    uint32_t m_ulAdvanced = 0;
    uint32_t m_ulExclusionType = QZ_ASF_Mutex_Unknown;
    uint16_t m_unStreamNumbersCount = 0;
    // Sized from the announced count before it is filled, so after a cut body it can end in zeros:
    // two announced numbers with one present give {1, 0}.
    std::vector<uint16_t> m_StreamNumbers;
};

// One group of streams. Groups may differ in length, so the position of a record is known only
// after the records before it have been read.
struct CQZASFGroupMutualExclusionRecord {
    uint16_t m_unStreamCount = 0;
    std::vector<uint16_t> m_StreamNumbers;
};

class CQZASFGroupMutualExclusionObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint32_t m_ulExclusionType = QZ_ASF_Mutex_Unknown;
    uint16_t m_unRecordsCount = 0;
    std::vector<CQZASFGroupMutualExclusionRecord> m_Records;
};

// Stored in file order as two 16-bit fields. Unpack does not sort the records or reject repeated
// stream numbers.
struct CQZASFPriorityRecord {
    uint16_t m_unStreamNumber = 0;
    uint16_t m_unPriorityFlags = 0;
};

class CQZASFStreamPriorizationObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint16_t m_unPriorityRecordsCount = 0;
    std::vector<CQZASFPriorityRecord> m_PriorityRecords;
};

class CQZASFBandwidthSharingObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Mapped from the leading GUID; stays Unknown if that GUID could not be read.
    uint32_t m_ulSharingType = QZ_ASF_Bandwidth_Sharing_Unknown;
    // Bitrate and buffer size belong to the listed streams together, not to each one.
    uint32_t m_ulDataBitrate = 0;
    uint32_t m_ulBufferSize = 0;
    uint16_t m_unStreamNumbersCount = 0;
    std::vector<uint16_t> m_StreamNumbers;
};
