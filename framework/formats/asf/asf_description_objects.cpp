/*
 * Each Unpack method reads one kind of ASF header object from its bytes into the object's own
 * fields, using a bounds-checked cursor. Most follow the same path: read the counts or lengths,
 * size the record array, then fill the records until the data ends or a read fails. The cursor
 * carries the outcome, so many reads are chained or left unchecked and its result is returned at
 * the end. Some string lengths in these objects are in bytes and others in characters, which is
 * why some calls halve the length and others pass it as it is.
 */
#include "framework/formats/asf/asf_description_objects.h"

#include "framework/runtime/packing.h"

QZRESULT CQZASFContentDescriptionObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // The five 16-bit lengths take 10 bytes, so after this check the reads of the lengths have
    // their bytes.
    if (!pData || ulLength < 10)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    cursor.Read(m_unTitleLength);
    cursor.Read(m_unAuthorLength);
    cursor.Read(m_unCopyrightLength);
    cursor.Read(m_unDescriptionLength);
    cursor.Read(m_unRatingLength);
    // The strings follow in the same order as their lengths. Lengths are in bytes and ReadString
    // counts 16-bit characters, so a title length of 12 reads 6 characters.
    cursor.ReadString(m_unTitleLength / 2, m_pszTitle);
    cursor.ReadString(m_unAuthorLength / 2, m_pszAuthor);
    cursor.ReadString(m_unCopyrightLength / 2, m_pszCopyright);
    cursor.ReadString(m_unDescriptionLength / 2, m_pszDescription);
    cursor.ReadString(m_unRatingLength / 2, m_pszRating);
    return cursor.Result();
}

QZRESULT CQZASFExtendedContentDescriptionObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    // A count of 0 is a valid empty object, while a count that could not be read is an error; the
    // cursor's result tells the two apart.
    if (!cursor.Read(m_unContentDescriptorsCount) || m_unContentDescriptorsCount == 0)
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_ContentDescriptors, m_unContentDescriptorsCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFContentDescriptor& descriptor : m_ContentDescriptors) {
        // The && chain stops at the first failed read, so a length that was not read is not used
        // for the field after it. The value is kept as raw bytes whatever its data type says.
        cursor.Read(descriptor.m_unNameLength) && cursor.ReadString(descriptor.m_unNameLength / 2, descriptor.m_pszName) &&
            cursor.Read(descriptor.m_unValueDataType) && cursor.Read(descriptor.m_unValueLength) &&
            cursor.ReadBytes(descriptor.m_unValueLength, descriptor.m_Value);
        if (!cursor.Ok())
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFMetadataObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    if (!cursor.Read(m_unDescriptionRecordsCount) || m_unDescriptionRecordsCount == 0)
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_DescriptionRecords, m_unDescriptionRecordsCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFDescriptionRecord& record : m_DescriptionRecords) {
        // Each record keeps the object's own setting, since it is not among the fields read from
        // the data.
        record.m_ulLibrary = m_ulLibrary;
        // Both lengths come before the name and the data, unlike in the extended content
        // description, where each length stands directly before its field.
        cursor.Read(record.m_unLanguageListIndex) && cursor.Read(record.m_unStreamNumber) &&
            cursor.Read(record.m_unNameLength) && cursor.Read(record.m_unDataType) &&
            cursor.Read(record.m_ulDataLength) && cursor.ReadString(record.m_unNameLength / 2, record.m_pszName) &&
            cursor.ReadBytes(record.m_ulDataLength, record.m_Data);
        if (!cursor.Ok())
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFLanguageListObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    if (!cursor.Read(m_unLanguageIDRecordsCount) || m_unLanguageIDRecordsCount == 0)
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_LanguageIDRecords, m_unLanguageIDRecordsCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFLanguageIDRecord& record : m_LanguageIDRecords) {
        // The length is a single byte that counts bytes, so 12 stands for 6 characters. A failed
        // read leaves the loop and shows in the result below.
        if (!cursor.Read(record.m_ucLanguageIDLength) ||
            !cursor.ReadString(record.m_ucLanguageIDLength / 2, record.m_pszLanguageID))
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFCodecListObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // The reserved GUID takes 16 bytes and the entry count 4.
    if (!pData || ulLength < 20)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID reserved;
    cursor.Read(reserved);
    cursor.Read(m_ulCodecEntriesCount);
    if (m_ulCodecEntriesCount == 0)
        return QZR_OK;
    // An entry holds at least its type and three lengths.
    if (!cursor.RecordsFit(m_ulCodecEntriesCount, 8))
        return cursor.Result();
    // The count is a 32-bit number from the file, so it was first held against the bytes present.
    // With 80 bytes left, more than 10 entries of 8 bytes are refused before anything is
    // allocated.
    QZRESULT res = ResetASFArray(m_CodecEntries, m_ulCodecEntriesCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFCodecEntry& entry : m_CodecEntries) {
        // Both text lengths count characters here and are not halved: a name length of 5 takes 10
        // bytes. The information length counts bytes.
        cursor.Read(entry.m_unType) && cursor.Read(entry.m_unCodecNameLength) &&
            cursor.ReadString(entry.m_unCodecNameLength, entry.m_pszCodecName) &&
            cursor.Read(entry.m_unCodecDescriptionLength) &&
            cursor.ReadString(entry.m_unCodecDescriptionLength, entry.m_pszCodecDescription) &&
            cursor.Read(entry.m_unCodecInformationLength) &&
            cursor.ReadBytes(entry.m_unCodecInformationLength, entry.m_CodecInformation);
        if (!cursor.Ok())
            break;
    }
    return cursor.Result();
}

QZRESULT CQZASFScriptCommandObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID reserved;
    // The number of commands is stored before the number of types, but the types themselves come
    // first in the data.
    cursor.Read(reserved) && cursor.Read(m_unCommandsCount) && cursor.Read(m_unCommandTypesCount);
    if (!cursor.Ok())
        return cursor.Result();
    if (m_unCommandTypesCount) {
        QZRESULT res = ResetASFArray(m_CommandTypes, m_unCommandTypesCount);
        if (res != QZR_OK)
            return res;
        for (CQZASFCommandType& type : m_CommandTypes) {
            if (cursor.Remaining() < 2)
                return QZR_FAIL;
            // This length is in characters, as is the command name length further down.
            cursor.Read(type.m_unCommandTypeNameLength) &&
                cursor.ReadString(type.m_unCommandTypeNameLength, type.m_pszCommandTypeName);
            if (!cursor.Ok())
                return cursor.Result();
        }
    }
    if (m_unCommandsCount == 0)
        return QZR_OK;
    QZRESULT res = ResetASFArray(m_Commands, m_unCommandsCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFCommand& command : m_Commands) {
        // The 4 bytes are the presentation time, the one field a command cannot do without.
        if (cursor.Remaining() < 4)
            return QZR_FAIL;
        // Past the time, a field whose bytes are missing stays 0 and the command stays nameless.
        const uint8_t** ppCursor = cursor.CursorPointer();
        // These pointers refer to the cursor's own position and remaining count, so the helpers
        // move it forward and the next command starts where this one ended.
        uint32_t* pulRemaining = cursor.RemainingPointer();
        UnpackUINT32LEInc(ppCursor, pulRemaining, &command.m_ulPresentationTime);
        UnpackUINT16LEInc(ppCursor, pulRemaining, &command.m_unTypeIndex);
        UnpackUINT16LEInc(ppCursor, pulRemaining, &command.m_unCommandNameLength);
        UnpackCStringFromUnicodeInc(ppCursor, pulRemaining, command.m_unCommandNameLength, &command.m_pszCommandName);
    }
    // The results of the helpers are not looked at, so a last command cut off after its time still
    // counts as success.
    return QZR_OK;
}

QZRESULT CQZASFMarkerObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    // The GUID takes 16 bytes, the marker count 4, and the reserved field and name length 2 each.
    if (!pData || ulLength < 24)
        return QZR_FAIL;
    CQZASFCursor cursor(pData, ulLength);
    QZASFGUID reserved;
    uint16_t unReserved = 0;
    cursor.Read(reserved);
    cursor.Read(m_ulMarkersCount);
    cursor.Read(unReserved);
    cursor.Read(m_unNameLength);
    // The name length is in bytes and is halved, while a marker's description length below is
    // already in characters.
    if (m_unNameLength && !cursor.ReadString(m_unNameLength / 2, m_pszName))
        return cursor.Result();
    if (m_ulMarkersCount == 0)
        return QZR_OK;
    // A marker's fixed fields take 30 bytes.
    if (!cursor.RecordsFit(m_ulMarkersCount, 30))
        return cursor.Result();
    QZRESULT res = ResetASFArray(m_Markers, m_ulMarkersCount);
    if (res != QZR_OK)
        return res;
    for (CQZASFMarker& marker : m_Markers) {
        // The check before the loop covered the fixed fields alone, and descriptions use up bytes
        // as well. With 65 bytes for two markers, a first description of 10 characters leaves 65 -
        // 30 - 20 = 15, too few for the second.
        if (cursor.Remaining() < 30)
            return QZR_FAIL;
        cursor.Read(marker.m_ullOffset);
        cursor.Read(marker.m_ullPresentationTime);
        cursor.Read(marker.m_unEntryLength);
        cursor.Read(marker.m_ulSendTime);
        cursor.Read(marker.m_ulFlags);
        cursor.Read(marker.m_ulMarkerDescriptionLength);
        if (!cursor.ReadString(marker.m_ulMarkerDescriptionLength, marker.m_pszMarkerDescription))
            break;
    }
    return cursor.Result();
}

namespace {

// An ASCII text copy with a 0 byte added.
bool BrandingReadTextInc(CQZASFCursor& cursor, uint32_t& ulLength, QZASFBytes& text)
{
    if (!cursor.Read(ulLength) || !cursor.ReadBytes(ulLength, text))
        return false;
    // An empty text gets no 0 byte and stays an empty array, so a reader must look at the length
    // before using it as a string.
    if (ulLength == 0)
        return true;
    try {
        // The length is left as read and does not count the added byte: a length of 3 gives 4
        // bytes. Growing the array can throw, which is turned into an error code here.
        text.push_back(0);
    } catch (...) {
        return cursor.Fail(QZR_OUTOFMEMORY);
    }
    return true;
}

}  // namespace

QZRESULT CQZASFContentBrandingObject::Unpack(const uint8_t* pData, uint32_t ulLength)
{
    CQZASFCursor cursor(pData, ulLength);
    // The parts lie one after another, each behind its own length, so a failure in one leaves no
    // known start for the next and the chain stops there.
    cursor.Read(m_ulBannerImageType) && cursor.Read(m_ulBannerImageDataSize) &&
        cursor.ReadBytes(m_ulBannerImageDataSize, m_BannerImageData) &&
        BrandingReadTextInc(cursor, m_ulBannerImageURLLength, m_BannerImageURL) &&
        BrandingReadTextInc(cursor, m_ulCopyrightURLLength, m_CopyrightURL);
    return cursor.Result();
}
