/*
 * Turns the bodies of ASF objects, given as a byte range without the object header, into the
 * member fields of the matching class. Apart from the two-byte compatibility body, reading goes
 * through a CQZASFCursor, which moves forward field by field and whose result tells whether the
 * reads fitted. Some methods test the fixed size first and so leave the object untouched on a
 * short body; others just read, and keep what was read before the failure. Counted lists are sized
 * with ResetASFArray or filled by UnpackASFUINT16ArrayInc, and type GUIDs are mapped to enum
 * values. The extended stream properties may end in a nested stream properties object, which is
 * unpacked by its own class.
 */
#include "framework/formats/asf/asf_header_objects.h"

#include <new>

QZRESULT CQZASFTopLevelHeaderObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // The fixed part is a 4-byte count and 2 more bytes. All 6 must be present, although only the
    // count is read and kept.
    if (!pData || ulLength < 6)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    cursor.Read(m_ulNumHeaderObjects);
    return cursor.Result();
}

QZRESULT CQZASFHeaderExtensionObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // 22 bytes are the 18 skipped below plus the 4-byte size. The size is stored as announced and
    // is not compared with the bytes that follow it.
    if (!pData || ulLength < 22)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    cursor.Skip(18);
    cursor.Read(m_ulHeaderExtensionDataSize);
    return cursor.Result();
}

// Has no size test up front, so a short body fails only at the field that does not fit. With 25 of
// the 26 bytes (16 + 8 + 2) the file ID and packet count are already stored when the reserved
// field fails the call.
QZRESULT CQZASFDataObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    uint16_t unReserved = 0;
    // A null pointer is recorded as a cursor failure, so it reaches the caller through the same
    // Result as a short body.
    if (!pData)
        cursor.Fail(QZR_FAIL);
    // The && chain stops at the first read that fails. The reserved field is read just to require
    // its presence; its value is dropped.
    cursor.Read(m_FileID) && cursor.Read(m_ullTotalDataPackets) && cursor.Read(unReserved);
    return cursor.Result();
}

QZRESULT CQZASFFilePropertiesObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // 80 bytes are the GUID (16), six 64-bit fields (48) and four 32-bit fields (16). With them
    // present the reads below fit, so they need no separate tests. Their order is the file layout
    // and must not change.
    if (!pData || ulLength < 80)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    cursor.Read(m_FileID);
    cursor.Read(m_ullFileSize);
    cursor.Read(m_ullCreationDate);
    cursor.Read(m_ullDataPacketsCount);
    cursor.Read(m_ullPlayDuration);
    cursor.Read(m_ullSendDuration);
    cursor.Read(m_ullPreroll);
    cursor.Read(m_ulFlags);
    cursor.Read(m_ulMinimumDataPacketSize);
    cursor.Read(m_ulMaximumDataPacketSize);
    cursor.Read(m_ulMaximumBitrate);
    return cursor.Result();
}

QZRESULT CQZASFCompatibilityObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    if (!pData || ulLength < 2)
        return QZR_FAIL;
    // Two single bytes need no cursor; the length test above covers both indexes.
    m_ucProfile = pData[0];
    m_ucMode = pData[1];
    return QZR_OK;
}

// Reads 54 fixed bytes, then two blocks whose lengths stand in that fixed part. The type fields
// are set last, so after a failure in a block they keep their Unknown values while the lengths,
// flags and stream number are already stored.
QZRESULT CQZASFStreamPropertiesObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // 54 is 16 + 16 for the GUIDs, 8 for the time offset, 4 + 4 for the lengths, 2 for the flags
    // and 4 reserved.
    if (!pData || ulLength < 54)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID streamType;
    QZASFGUID errorCorrectionType;
    uint32_t ulReserved = 0;
    cursor.Read(streamType);
    cursor.Read(errorCorrectionType);
    cursor.Read(m_ullTimeOffset);
    cursor.Read(m_ulTypeSpecificDataLength);
    cursor.Read(m_ulErrorCorrectionDataLength);
    cursor.Read(m_unFlags);
    // The value is not used, but the read moves the cursor to offset 54, where the type-specific
    // data begins.
    cursor.Read(ulReserved);
    // The stream number is the low 7 bits of the flags: 0x8003 & 0x7F gives 3.
    m_unStreamNumber = m_unFlags & 0x7F;
    // The lengths come from the file and can exceed the body; the Ok test after both calls catches
    // that. The type-specific block has to be read first, because the error correction data starts
    // where it ends.
    cursor.ReadBytes(m_ulTypeSpecificDataLength, m_TypeSpecificData);
    cursor.ReadBytes(m_ulErrorCorrectionDataLength, m_ErrorCorrectionData);
    if (!cursor.Ok())
        return cursor.Result();
    m_ulStreamType = CQZASFGUIDEnumMap::MapStreamGUIDToEnum(streamType);
    m_ulErrorCorrectionType = CQZASFGUIDEnumMap::MapErrorCorrectionGUIDToEnum(errorCorrectionType);
    return QZR_OK;
}

// Reads a 64-byte fixed part, then the stream names, the payload extension systems and at most one
// nested stream properties object. Each part starts where the one before it ended, so the first
// failure returns at once; parts already read stay in the object.
QZRESULT CQZASFExtendedStreamPropertiesObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    if (!pData)
        cursor.Fail(QZR_FAIL);
    cursor.Read(m_ullStartTime);
    cursor.Read(m_ullEndTime);
    cursor.Read(m_ulDataBitrate);
    cursor.Read(m_ulBufferSize);
    cursor.Read(m_ulInitialBufferFullness);
    cursor.Read(m_ulAlternateDataBitrate);
    cursor.Read(m_ulAlternateBufferSize);
    cursor.Read(m_ulAlternateInitialBufferFullness);
    cursor.Read(m_ulMaximumObjectSize);
    cursor.Read(m_ulFlags);
    cursor.Read(m_unStreamNumber);
    cursor.Read(m_unStreamLanguageIDIndex);
    cursor.Read(m_ullAverageTimePerFrame);
    cursor.Read(m_unStreamNameCount);
    cursor.Read(m_unPayloadExtensionSystemCount);
    // One test covers the whole fixed part. The two counts must not be used for sizing the arrays
    // unless they were really read.
    if (!cursor.Ok())
        return cursor.Result();

    if (m_unStreamNameCount) {
        QZRESULT res = ResetASFArray(m_StreamNames, m_unStreamNameCount);
        if (res != QZR_OK)
            return res;
        for (CQZASFStreamName& name : m_StreamNames) {
            // The name length is in bytes and the string is read in 2-byte characters, hence the
            // division: a length of 10 reads 5 characters.
            cursor.Read(name.m_unLanguageIDIndex) && cursor.Read(name.m_unStreamNameLength) &&
                cursor.ReadString(name.m_unStreamNameLength / 2, name.m_pszStreamName);
            if (!cursor.Ok())
                return cursor.Result();
        }
    }
    if (m_unPayloadExtensionSystemCount) {
        QZRESULT res = ResetASFArray(m_PayloadExtensionSystems, m_unPayloadExtensionSystemCount);
        if (res != QZR_OK)
            return res;
        for (CQZASFPayloadExtensionSystem& system : m_PayloadExtensionSystems) {
            QZASFGUID id;
            // The mapping runs only for a GUID that was read, so otherwise the ID keeps its
            // Unknown default.
            if (cursor.Read(id))
                system.m_ulExtensionSystemID = CQZASFGUIDEnumMap::MapPayloadExtensionSystemGUIDToEnum(id);
            cursor.Read(system.m_unExtensionDataSize) && cursor.Read(system.m_ulExtensionSystemInfoLength) &&
                cursor.ReadBytes(system.m_ulExtensionSystemInfoLength, system.m_ExtensionSystemInfo);
            if (!cursor.Ok())
                return cursor.Result();
        }
    }

    // The stream properties object may follow, as a whole object with its header.
    if (cursor.Remaining() == 0)
        return QZR_OK;
    // Bytes that remain must start with the header of a stream properties object. Too few bytes
    // for a header, or an object of another type, fail the whole call.
    uint32_t ulType = 0;
    uint64_t ullSize = 0;
    if (UnpackASFObjectHeader(cursor.Position(), cursor.Remaining(), &ulType, &ullSize) != QZR_OK ||
        ulType != QZ_ASF_Stream_Properties_Object)
        return QZR_FAIL;
    // The nested Unpack expects a body, as the others do, so the header is stepped over first.
    cursor.Skip(QZ_ASF_OBJECT_HEADER_SIZE);
    // The nothrow form returns null when memory runs out, which is reported as a result code
    // instead of an exception.
    m_pStreamPropertiesObject.reset(new (std::nothrow) CQZASFStreamPropertiesObject);
    if (!m_pStreamPropertiesObject)
        return QZR_OUTOFMEMORY;
    // The nested result becomes the result of the whole call. The nested object stays owned here
    // even if its body fails to unpack.
    return m_pStreamPropertiesObject->Unpack(cursor.Position(), cursor.Remaining());
}

QZRESULT CQZASFStreamBitratePropertiesObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    // A failed read and a count of 0 leave by the same return; Result tells them apart, and an
    // empty list is no error.
    if (!cursor.Read(m_unBitrateRecordsCount) || m_unBitrateRecordsCount == 0)
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_BitrateRecords, m_unBitrateRecordsCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFBitrateRecord& record : m_BitrateRecords) {
        uint16_t unFlags = 0;
        // Only the low 7 bits are kept: 0x0085 gives stream 5. The remaining bits of the field are
        // dropped.
        if (cursor.Read(unFlags))
            record.m_unStreamNumber = unFlags & 0x7F;
        if (!cursor.Read(record.m_ulAverageBitrate))
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFErrorCorrectionObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // 20 bytes are the type GUID and the data length. The type is stored before the data is read,
    // so it survives data that does not fit.
    if (!pData || ulLength < 20)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID type;
    cursor.Read(type);
    m_ulErrorCorrectionType = CQZASFGUIDEnumMap::MapErrorCorrectionGUIDToEnum(type);
    cursor.Read(m_ulErrorCorrectionDataLength);
    cursor.ReadBytes(m_ulErrorCorrectionDataLength, m_ErrorCorrectionData);
    return cursor.Result();
}

QZRESULT CQZASFMutualExclusionObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // 18 bytes are the GUID and the count; the stream numbers themselves are checked while they
    // are unpacked.
    if (!pData || ulLength < 18)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID type;
    cursor.Read(type);
    m_ulExclusionType = CQZASFGUIDEnumMap::MapMutualExclusionGUIDToEnum(type);
    cursor.Read(m_unStreamNumbersCount);
    // Works directly on the cursor's own pointer and remaining count. Its result is returned as it
    // is, since the cursor's Result is not consulted after this call.
    return UnpackASFUINT16ArrayInc(cursor.CursorPointer(), cursor.RemainingPointer(), m_unStreamNumbersCount,
                                   m_StreamNumbers);
}

QZRESULT CQZASFGroupMutualExclusionObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID type;
    if (cursor.Read(type))
        m_ulExclusionType = CQZASFGUIDEnumMap::MapMutualExclusionGUIDToEnum(type);
    if (!cursor.Read(m_unRecordsCount) || m_unRecordsCount == 0)
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_Records, m_unRecordsCount);
    // Records vary in length, so each starts where the previous one's numbers ended; the array
    // call advances the cursor for that. A failed ResetASFArray skips the loop, and a failed
    // number list ends it, both through res.
    for (size_t i = 0; res == QZR_OK && i < m_Records.size(); ++i) {
        CQZASFGroupMutualExclusionRecord& record = m_Records[i];
        if (!cursor.Read(record.m_unStreamCount))
            return cursor.Result();
        res = UnpackASFUINT16ArrayInc(cursor.CursorPointer(), cursor.RemainingPointer(), record.m_unStreamCount,
                                      record.m_StreamNumbers);
    }
    return res;
}

QZRESULT CQZASFStreamPriorizationObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    if (!cursor.Read(m_unPriorityRecordsCount) || m_unPriorityRecordsCount == 0)
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_PriorityRecords, m_unPriorityRecordsCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFPriorityRecord& record : m_PriorityRecords) {
        // A record is two 16-bit fields, both stored as read; the stream number is not masked
        // here. The break leaves later records at 0 and Result reports the failure.
        if (!cursor.Read(record.m_unStreamNumber) || !cursor.Read(record.m_unPriorityFlags))
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFBandwidthSharingObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID type;
    if (cursor.Read(type))
        m_ulSharingType = CQZASFGUIDEnumMap::MapBandwidthSharingGUIDToEnum(type);
    cursor.Read(m_ulDataBitrate) && cursor.Read(m_ulBufferSize) && cursor.Read(m_unStreamNumbersCount);
    // The count must have been read before it is used to unpack the stream numbers.
    if (!cursor.Ok())
        return cursor.Result();
    return UnpackASFUINT16ArrayInc(cursor.CursorPointer(), cursor.RemainingPointer(), m_unStreamNumbersCount,
                                   m_StreamNumbers);
}
