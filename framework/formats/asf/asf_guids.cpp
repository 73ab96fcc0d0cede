#include "framework/formats/asf/asf_guids.h"

#include <cstdio>
#include <cstring>

#include "framework/runtime/packing.h"

bool operator==(const QZASFGUID& a, const QZASFGUID& b)
{
    return std::memcmp(&a, &b, sizeof(QZASFGUID)) == 0;
}

const QZASFGUIDEnumEntry CQZASFGUIDEnumMap::m_pObjectMap[] = {
    {&CLSID_QZASF_Header_Object, QZ_ASF_Header_Object},
    {&CLSID_QZASF_Data_Object, QZ_ASF_Data_Object},
    {&CLSID_QZASF_Simple_Index_Object, QZ_ASF_Simple_Index_Object},
    {&CLSID_QZASF_Index_Object, QZ_ASF_Index_Object},
    {&CLSID_QZASF_Media_Object_Index_Object, QZ_ASF_Media_Object_Index_Object},
    {&CLSID_QZASF_Timecode_Index_Object, QZ_ASF_Timecode_Index_Object},
    {&CLSID_QZASF_File_Properties_Object, QZ_ASF_File_Properties_Object},
    {&CLSID_QZASF_Stream_Properties_Object, QZ_ASF_Stream_Properties_Object},
    {&CLSID_QZASF_Header_Extension_Object, QZ_ASF_Header_Extension_Object},
    {&CLSID_QZASF_Codec_List_Object, QZ_ASF_Codec_List_Object},
    {&CLSID_QZASF_Script_Command_Object, QZ_ASF_Script_Command_Object},
    {&CLSID_QZASF_Marker_Object, QZ_ASF_Marker_Object},
    {&CLSID_QZASF_Bitrate_Mutual_Exclusion_Object, QZ_ASF_Bitrate_Mutual_Exclusion_Object},
    {&CLSID_QZASF_Error_Correction_Object, QZ_ASF_Error_Correction_Object},
    {&CLSID_QZASF_Content_Description_Object, QZ_ASF_Content_Description_Object},
    {&CLSID_QZASF_Extended_Content_Description_Object, QZ_ASF_Extended_Content_Description_Object},
    {&CLSID_QZASF_Content_Branding_Object, QZ_ASF_Content_Branding_Object},
    {&CLSID_QZASF_Stream_Bitrate_Properties_Object, QZ_ASF_Stream_Bitrate_Properties_Object},
    {&CLSID_QZASF_Padding_Object, QZ_ASF_Padding_Object},
    {&CLSID_QZASF_Extended_Stream_Properties_Object, QZ_ASF_Extended_Stream_Properties_Object},
    {&CLSID_QZASF_Advanced_Mutual_Exclusion_Object, QZ_ASF_Advanced_Mutual_Exclusion_Object},
    {&CLSID_QZASF_Group_Mutual_Exclusion_Object, QZ_ASF_Group_Mutual_Exclusion_Object},
    {&CLSID_QZASF_Stream_Prioritization_Object, QZ_ASF_Stream_Prioritization_Object},
    {&CLSID_QZASF_Bandwidth_Sharing_Object, QZ_ASF_Bandwidth_Sharing_Object},
    {&CLSID_QZASF_Language_List_Object, QZ_ASF_Language_List_Object},
    {&CLSID_QZASF_Metadata_Object, QZ_ASF_Metadata_Object},
    {&CLSID_QZASF_Metadata_Library_Object, QZ_ASF_Metadata_Library_Object},
    {&CLSID_QZASF_Index_Parameters_Object, QZ_ASF_Index_Parameters_Object},
    {&CLSID_QZASF_Media_Object_Index_Parameters_Object, QZ_ASF_Media_Object_Index_Parameters_Object},
    {&CLSID_QZASF_Timecode_Index_Parameters_Object, QZ_ASF_Timecode_Index_Parameters_Object},
    {&CLSID_QZASF_Compatibility_Object, QZ_ASF_Compatibility_Object},
    {&QZASFGUID_NULL, 0},
};

const QZASFGUIDEnumEntry CQZASFGUIDEnumMap::m_pStreamMap[] = {
    {&CLSID_QZASF_Audio_Media, QZ_ASF_Stream_Audio},
    {&CLSID_QZASF_Video_Media, QZ_ASF_Stream_Video},
    {&CLSID_QZASF_Command_Media, QZ_ASF_Stream_Command},
    {&CLSID_QZASF_JFIF_Media, QZ_ASF_Stream_JFIF},
    {&CLSID_QZASF_Degradable_JPEG_Media, QZ_ASF_Stream_Degradable_JPEG},
    {&CLSID_QZASF_File_Transfer_Media, QZ_ASF_Stream_File_Transfer},
    {&CLSID_QZASF_Binary_Media, QZ_ASF_Stream_Binary},
    {&QZASFGUID_NULL, 0},
};

const QZASFGUIDEnumEntry CQZASFGUIDEnumMap::m_pErrorCorrectionMap[] = {
    {&CLSID_QZASF_No_Error_Correction, QZ_ASF_No_Error_Correction},
    {&CLSID_QZASF_Audio_Spread, QZ_ASF_Audio_Spread},
    {&QZASFGUID_NULL, 0},
};

const QZASFGUIDEnumEntry CQZASFGUIDEnumMap::m_pMutualExclusionMap[] = {
    {&CLSID_QZASF_Mutex_Language, QZ_ASF_Mutex_Language},
    {&CLSID_QZASF_Mutex_Bitrate, QZ_ASF_Mutex_Bitrate},
    {&CLSID_QZASF_Mutex_Unknown, QZ_ASF_Mutex_Unknown},
    {&QZASFGUID_NULL, 0},
};

const QZASFGUIDEnumEntry CQZASFGUIDEnumMap::m_pBandwidthSharingMap[] = {
    {&CLSID_QZASF_Bandwidth_Sharing_Exclusive, QZ_ASF_Bandwidth_Sharing_Exclusive},
    {&CLSID_QZASF_Bandwidth_Sharing_Partial, QZ_ASF_Bandwidth_Sharing_Partial},
    {&QZASFGUID_NULL, 0},
};

const QZASFGUIDEnumEntry CQZASFGUIDEnumMap::m_pPayloadExtensionSystemMap[] = {
    {&CLSID_QZASF_Payload_Extension_System_Timecode, QZ_ASF_Payload_Extension_System_Timecode},
    {&CLSID_QZASF_Payload_Extension_System_File_Name, QZ_ASF_Payload_Extension_System_File_Name},
    {&CLSID_QZASF_Payload_Extension_System_Content_Type, QZ_ASF_Payload_Extension_System_Content_Type},
    {&CLSID_QZASF_Payload_Extension_System_Pixel_Aspect_Ratio, QZ_ASF_Payload_Extension_System_Pixel_Aspect_Ratio},
    {&CLSID_QZASF_Payload_Extension_System_Sample_Duration, QZ_ASF_Payload_Extension_System_Sample_Duration},
    {&QZASFGUID_NULL, 0},
};

namespace {

uint32_t ASFGUIDTableLookup(const QZASFGUIDEnumEntry* pTable, const QZASFGUID& guid)
{
    for (const QZASFGUIDEnumEntry* pEntry = pTable; !(*pEntry->pGUID == QZASFGUID_NULL); ++pEntry) {
        if (*pEntry->pGUID == guid)
            return pEntry->unValue;
    }
    return 0;
}

}  // namespace

uint32_t CQZASFGUIDEnumMap::MapObjectGUIDToEnum(const QZASFGUID& guid)
{
    return ASFGUIDTableLookup(m_pObjectMap, guid);
}

uint32_t CQZASFGUIDEnumMap::MapStreamGUIDToEnum(const QZASFGUID& guid)
{
    return ASFGUIDTableLookup(m_pStreamMap, guid);
}

uint32_t CQZASFGUIDEnumMap::MapErrorCorrectionGUIDToEnum(const QZASFGUID& guid)
{
    return ASFGUIDTableLookup(m_pErrorCorrectionMap, guid);
}

uint32_t CQZASFGUIDEnumMap::MapMutualExclusionGUIDToEnum(const QZASFGUID& guid)
{
    return ASFGUIDTableLookup(m_pMutualExclusionMap, guid);
}

uint32_t CQZASFGUIDEnumMap::MapBandwidthSharingGUIDToEnum(const QZASFGUID& guid)
{
    return ASFGUIDTableLookup(m_pBandwidthSharingMap, guid);
}

uint32_t CQZASFGUIDEnumMap::MapPayloadExtensionSystemGUIDToEnum(const QZASFGUID& guid)
{
    return ASFGUIDTableLookup(m_pPayloadExtensionSystemMap, guid);
}

QZRESULT GUIDToString(char* pszBuffer, uint32_t ulBufferSize, const QZASFGUID& guid)
{
    if (!pszBuffer || ulBufferSize < 37)
        return QZR_FAIL;
    std::snprintf(pszBuffer, ulBufferSize, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(guid.Data1),
                  unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return QZR_OK;
}

QZRESULT UnpackGUIDLE(const uint8_t* pData, uint32_t ulLength, QZASFGUID* pGUID)
{
    if (!pData || !pGUID || ulLength < 16)
        return QZR_FAIL;
    UnpackUINT32LE(pData, 4, &pGUID->Data1);
    UnpackUINT16LE(pData + 4, 2, &pGUID->Data2);
    UnpackUINT16LE(pData + 6, 2, &pGUID->Data3);
    std::memcpy(pGUID->Data4, pData + 8, 8);
    return QZR_OK;
}

QZRESULT UnpackGUIDLEInc(const uint8_t** ppCursor, uint32_t* pulRemaining, QZASFGUID* pGUID)
{
    if (!ppCursor || !pulRemaining)
        return QZR_FAIL;
    QZRESULT res = UnpackGUIDLE(*ppCursor, *pulRemaining, pGUID);
    if (res == QZR_OK) {
        *ppCursor += 16;
        *pulRemaining -= 16;
    }
    return res;
}
