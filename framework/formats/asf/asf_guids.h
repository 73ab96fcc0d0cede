// The GUIDs of ASF files: the GUID type as the object model keeps it, the named constants of every
// object and enumeration it recognises, the six GUID-to-value tables and the GUID readers.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

struct QZASFGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// All sixteen bytes of the in-memory form.
bool operator==(const QZASFGUID& a, const QZASFGUID& b);

inline constexpr QZASFGUID QZASFGUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Top-level objects.
inline constexpr QZASFGUID CLSID_QZASF_Header_Object = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
inline constexpr QZASFGUID CLSID_QZASF_Data_Object = {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
inline constexpr QZASFGUID CLSID_QZASF_Simple_Index_Object = {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
inline constexpr QZASFGUID CLSID_QZASF_Index_Object = {0xD6E229D3, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr QZASFGUID CLSID_QZASF_Media_Object_Index_Object = {0xFEB103F8, 0x12AD, 0x4C64, {0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4, 0x8C}};
inline constexpr QZASFGUID CLSID_QZASF_Timecode_Index_Object = {0x3CB73FD0, 0x0C4A, 0x4803, {0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F, 0x0C}};

// Objects of the header.
inline constexpr QZASFGUID CLSID_QZASF_File_Properties_Object = {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
inline constexpr QZASFGUID CLSID_QZASF_Stream_Properties_Object = {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
inline constexpr QZASFGUID CLSID_QZASF_Header_Extension_Object = {0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
inline constexpr QZASFGUID CLSID_QZASF_Codec_List_Object = {0x86D15240, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
inline constexpr QZASFGUID CLSID_QZASF_Script_Command_Object = {0x1EFB1A30, 0x0B62, 0x11D0, {0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
inline constexpr QZASFGUID CLSID_QZASF_Marker_Object = {0xF487CD01, 0xA951, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
inline constexpr QZASFGUID CLSID_QZASF_Bitrate_Mutual_Exclusion_Object = {0xD6E229DC, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr QZASFGUID CLSID_QZASF_Error_Correction_Object = {0x75B22635, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
inline constexpr QZASFGUID CLSID_QZASF_Content_Description_Object = {0x75B22633, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
inline constexpr QZASFGUID CLSID_QZASF_Extended_Content_Description_Object = {0xD2D0A440, 0xE307, 0x11D2, {0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}};
inline constexpr QZASFGUID CLSID_QZASF_Content_Branding_Object = {0x2211B3FA, 0xBD23, 0x11D2, {0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E}};
inline constexpr QZASFGUID CLSID_QZASF_Stream_Bitrate_Properties_Object = {0x7BF875CE, 0x468D, 0x11D1, {0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2}};
inline constexpr QZASFGUID CLSID_QZASF_Padding_Object = {0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}};

// Objects of the header extension.
inline constexpr QZASFGUID CLSID_QZASF_Extended_Stream_Properties_Object = {0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}};
inline constexpr QZASFGUID CLSID_QZASF_Advanced_Mutual_Exclusion_Object = {0xA08649CF, 0x4775, 0x4670, {0x8A, 0x16, 0x6E, 0x35, 0x35, 0x75, 0x66, 0xCD}};
inline constexpr QZASFGUID CLSID_QZASF_Group_Mutual_Exclusion_Object = {0xD1465A40, 0x5A79, 0x4338, {0xB7, 0x1B, 0xE3, 0x6B, 0x8F, 0xD6, 0xC2, 0x49}};
inline constexpr QZASFGUID CLSID_QZASF_Stream_Prioritization_Object = {0xD4FED15B, 0x88D3, 0x454F, {0x81, 0xF0, 0xED, 0x5C, 0x45, 0x99, 0x9E, 0x24}};
inline constexpr QZASFGUID CLSID_QZASF_Bandwidth_Sharing_Object = {0xA69609E6, 0x517B, 0x11D2, {0xB6, 0xAF, 0x00, 0xC0, 0x4F, 0xD9, 0x08, 0xE9}};
inline constexpr QZASFGUID CLSID_QZASF_Language_List_Object = {0x7C4346A9, 0xEFE0, 0x4BFC, {0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85}};
inline constexpr QZASFGUID CLSID_QZASF_Metadata_Object = {0xC5F8CBEA, 0x5BAF, 0x4877, {0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA}};
inline constexpr QZASFGUID CLSID_QZASF_Metadata_Library_Object = {0x44231C94, 0x9498, 0x49D1, {0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54}};
inline constexpr QZASFGUID CLSID_QZASF_Index_Parameters_Object = {0xD6E229DF, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr QZASFGUID CLSID_QZASF_Media_Object_Index_Parameters_Object = {0x6B203BAD, 0x3F11, 0x48E4, {0xAC, 0xA8, 0xD7, 0x61, 0x3D, 0xE2, 0xCF, 0xA7}};
inline constexpr QZASFGUID CLSID_QZASF_Timecode_Index_Parameters_Object = {0xF55E496D, 0x9797, 0x4B5D, {0x8C, 0x8B, 0x60, 0x4D, 0xFE, 0x9B, 0xFB, 0x24}};
inline constexpr QZASFGUID CLSID_QZASF_Compatibility_Object = {0x26F18B5D, 0x4584, 0x47EC, {0x9F, 0x5F, 0x0E, 0x65, 0x1F, 0x04, 0x52, 0xC9}};

// Reserved fields of some objects.
inline constexpr QZASFGUID CLSID_QZASF_Reserved_1 = {0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
inline constexpr QZASFGUID CLSID_QZASF_Reserved_2 = {0x86D15241, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
inline constexpr QZASFGUID CLSID_QZASF_Reserved_3 = {0x4B1ACBE3, 0x100B, 0x11D0, {0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
inline constexpr QZASFGUID CLSID_QZASF_Reserved_4 = {0x4CFEDB20, 0x75F6, 0x11CF, {0x9C, 0x0F, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};

// Stream types.
inline constexpr QZASFGUID CLSID_QZASF_Audio_Media = {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
inline constexpr QZASFGUID CLSID_QZASF_Video_Media = {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
inline constexpr QZASFGUID CLSID_QZASF_Command_Media = {0x59DACFC0, 0x59E6, 0x11D0, {0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
inline constexpr QZASFGUID CLSID_QZASF_JFIF_Media = {0xB61BE100, 0x5B4E, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
inline constexpr QZASFGUID CLSID_QZASF_Degradable_JPEG_Media = {0x35907DE0, 0xE415, 0x11CF, {0xA9, 0x17, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
inline constexpr QZASFGUID CLSID_QZASF_File_Transfer_Media = {0x91BD222C, 0xF21C, 0x497A, {0x8B, 0x6D, 0x5A, 0xA8, 0x6B, 0xFC, 0x01, 0x85}};
inline constexpr QZASFGUID CLSID_QZASF_Binary_Media = {0x3AFB65E2, 0x47EF, 0x40F2, {0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43}};

// Error correction types.
inline constexpr QZASFGUID CLSID_QZASF_No_Error_Correction = {0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
inline constexpr QZASFGUID CLSID_QZASF_Audio_Spread = {0xBFC3CD50, 0x618F, 0x11CF, {0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20}};

// Mutual exclusion types.
inline constexpr QZASFGUID CLSID_QZASF_Mutex_Language = {0xD6E22A00, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr QZASFGUID CLSID_QZASF_Mutex_Bitrate = {0xD6E22A01, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};
inline constexpr QZASFGUID CLSID_QZASF_Mutex_Unknown = {0xD6E22A02, 0x35DA, 0x11D1, {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};

// Bandwidth sharing types.
inline constexpr QZASFGUID CLSID_QZASF_Bandwidth_Sharing_Exclusive = {0xAF6060AA, 0x5197, 0x11D2, {0xB6, 0xAF, 0x00, 0xC0, 0x4F, 0xD9, 0x08, 0xE9}};
inline constexpr QZASFGUID CLSID_QZASF_Bandwidth_Sharing_Partial = {0xAF6060AB, 0x5197, 0x11D2, {0xB6, 0xAF, 0x00, 0xC0, 0x4F, 0xD9, 0x08, 0xE9}};

// Payload extension systems.
inline constexpr QZASFGUID CLSID_QZASF_Payload_Extension_System_Timecode = {0x399595EC, 0x8667, 0x4E2D, {0x8F, 0xDB, 0x98, 0x81, 0x4C, 0xE7, 0x6C, 0x1E}};
inline constexpr QZASFGUID CLSID_QZASF_Payload_Extension_System_File_Name = {0xE165EC0E, 0x19ED, 0x45D7, {0xB4, 0xA7, 0x25, 0xCB, 0xD1, 0xE2, 0x8E, 0x9B}};
inline constexpr QZASFGUID CLSID_QZASF_Payload_Extension_System_Content_Type = {0xD590DC20, 0x07BC, 0x436C, {0x9C, 0xF7, 0xF3, 0xBB, 0xFB, 0xF1, 0xA4, 0xDC}};
inline constexpr QZASFGUID CLSID_QZASF_Payload_Extension_System_Pixel_Aspect_Ratio = {0x1B1EE554, 0xF9EA, 0x4BC8, {0x82, 0x1A, 0x37, 0x6B, 0x74, 0xE4, 0xC4, 0xB8}};
inline constexpr QZASFGUID CLSID_QZASF_Payload_Extension_System_Sample_Duration = {0xC6BD9450, 0x867F, 0x4907, {0x83, 0xA3, 0xC7, 0x79, 0x21, 0xB7, 0x33, 0xAD}};

// Object kinds; 19, 20, 21 and 35 have no class.
enum QZ_ASF_Object_Type : uint32_t {
    QZ_ASF_Object_Unknown = 0,
    QZ_ASF_Header_Object = 1,
    QZ_ASF_Data_Object = 2,
    QZ_ASF_Simple_Index_Object = 3,
    QZ_ASF_Index_Object = 4,
    QZ_ASF_Media_Object_Index_Object = 5,
    QZ_ASF_Timecode_Index_Object = 6,
    QZ_ASF_File_Properties_Object = 7,
    QZ_ASF_Stream_Properties_Object = 8,
    QZ_ASF_Header_Extension_Object = 9,
    QZ_ASF_Codec_List_Object = 10,
    QZ_ASF_Script_Command_Object = 11,
    QZ_ASF_Marker_Object = 12,
    QZ_ASF_Bitrate_Mutual_Exclusion_Object = 13,
    QZ_ASF_Error_Correction_Object = 14,
    QZ_ASF_Content_Description_Object = 15,
    QZ_ASF_Extended_Content_Description_Object = 16,
    QZ_ASF_Content_Branding_Object = 17,
    QZ_ASF_Stream_Bitrate_Properties_Object = 18,
    QZ_ASF_Padding_Object = 22,
    QZ_ASF_Extended_Stream_Properties_Object = 23,
    QZ_ASF_Advanced_Mutual_Exclusion_Object = 24,
    QZ_ASF_Group_Mutual_Exclusion_Object = 25,
    QZ_ASF_Stream_Prioritization_Object = 26,
    QZ_ASF_Bandwidth_Sharing_Object = 27,
    QZ_ASF_Language_List_Object = 28,
    QZ_ASF_Metadata_Object = 29,
    QZ_ASF_Metadata_Library_Object = 30,
    QZ_ASF_Index_Parameters_Object = 31,
    QZ_ASF_Media_Object_Index_Parameters_Object = 32,
    QZ_ASF_Timecode_Index_Parameters_Object = 33,
    QZ_ASF_Compatibility_Object = 34,
    QZ_ASF_Object_Type_Last = 35,
};

enum QZ_ASF_Stream_Type : uint32_t {
    QZ_ASF_Stream_Unknown = 0,
    QZ_ASF_Stream_Audio = 1,
    QZ_ASF_Stream_Video = 2,
    QZ_ASF_Stream_Command = 3,
    QZ_ASF_Stream_JFIF = 4,
    QZ_ASF_Stream_Degradable_JPEG = 5,
    QZ_ASF_Stream_File_Transfer = 6,
    QZ_ASF_Stream_Binary = 7,
};

enum QZ_ASF_Error_Correction_Type : uint32_t {
    QZ_ASF_Error_Correction_Unknown = 0,
    QZ_ASF_No_Error_Correction = 1,
    QZ_ASF_Audio_Spread = 2,
};

enum QZ_ASF_Mutual_Exclusion_Type : uint32_t {
    QZ_ASF_Mutex_Unknown = 0,
    QZ_ASF_Mutex_Language = 1,
    QZ_ASF_Mutex_Bitrate = 2,
};

enum QZ_ASF_Bandwidth_Sharing_Type : uint32_t {
    QZ_ASF_Bandwidth_Sharing_Unknown = 0,
    QZ_ASF_Bandwidth_Sharing_Exclusive = 1,
    QZ_ASF_Bandwidth_Sharing_Partial = 2,
};

enum QZ_ASF_Payload_Extension_System_Type : uint32_t {
    QZ_ASF_Payload_Extension_System_Unknown = 0,
    QZ_ASF_Payload_Extension_System_Timecode = 1,
    QZ_ASF_Payload_Extension_System_File_Name = 2,
    QZ_ASF_Payload_Extension_System_Content_Type = 3,
    QZ_ASF_Payload_Extension_System_Pixel_Aspect_Ratio = 4,
    QZ_ASF_Payload_Extension_System_Sample_Duration = 5,
};

// One table entry; a table ends with the entry that points to QZASFGUID_NULL.
struct QZASFGUIDEnumEntry {
    const QZASFGUID* pGUID;
    uint16_t unValue;
};

// The constant GUID-to-value tables, shared by all threads. A GUID that a table does not hold
// maps to 0; the first equal entry wins.
class CQZASFGUIDEnumMap {
public:
    static const QZASFGUIDEnumEntry m_pObjectMap[];
    static const QZASFGUIDEnumEntry m_pStreamMap[];
    static const QZASFGUIDEnumEntry m_pErrorCorrectionMap[];
    static const QZASFGUIDEnumEntry m_pMutualExclusionMap[];
    static const QZASFGUIDEnumEntry m_pBandwidthSharingMap[];
    static const QZASFGUIDEnumEntry m_pPayloadExtensionSystemMap[];

    static uint32_t MapObjectGUIDToEnum(const QZASFGUID& guid);
    static uint32_t MapStreamGUIDToEnum(const QZASFGUID& guid);
    static uint32_t MapErrorCorrectionGUIDToEnum(const QZASFGUID& guid);
    static uint32_t MapMutualExclusionGUIDToEnum(const QZASFGUID& guid);
    static uint32_t MapBandwidthSharingGUIDToEnum(const QZASFGUID& guid);
    static uint32_t MapPayloadExtensionSystemGUIDToEnum(const QZASFGUID& guid);
};

// The text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; QZR_FAIL for a null buffer or fewer than
// 37 bytes.
QZRESULT GUIDToString(char* pszBuffer, uint32_t ulBufferSize, const QZASFGUID& guid);

// Data1, Data2 and Data3 little-endian, then the 8 bytes of Data4 in order. QZR_FAIL for a null
// pointer or fewer than 16 bytes; the Inc form moves the cursor past the 16 bytes.
QZRESULT UnpackGUIDLE(const uint8_t* pData, uint32_t ulLength, QZASFGUID* pGUID);
QZRESULT UnpackGUIDLEInc(const uint8_t** ppCursor, uint32_t* pulRemaining, QZASFGUID* pGUID);
