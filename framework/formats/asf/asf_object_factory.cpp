#include <new>

#include "framework/formats/asf/asf_description_objects.h"
#include "framework/formats/asf/asf_header_objects.h"
#include "framework/formats/asf/asf_index_objects.h"
#include "framework/formats/asf/asf_object.h"

namespace {

CQZASFObject* FactoryNewASFObject(uint32_t ulType)
{
    switch (ulType) {
    case QZ_ASF_Header_Object: return new (std::nothrow) CQZASFTopLevelHeaderObject;
    case QZ_ASF_Data_Object: return new (std::nothrow) CQZASFDataObject;
    case QZ_ASF_Simple_Index_Object: return new (std::nothrow) CQZASFTopLevelSimpleIndexObject;
    case QZ_ASF_Index_Object:
    case QZ_ASF_Media_Object_Index_Object:
    case QZ_ASF_Timecode_Index_Object: return new (std::nothrow) CQZASFTopLevelIndexObject;
    case QZ_ASF_File_Properties_Object: return new (std::nothrow) CQZASFFilePropertiesObject;
    case QZ_ASF_Stream_Properties_Object: return new (std::nothrow) CQZASFStreamPropertiesObject;
    case QZ_ASF_Header_Extension_Object: return new (std::nothrow) CQZASFHeaderExtensionObject;
    case QZ_ASF_Codec_List_Object: return new (std::nothrow) CQZASFCodecListObject;
    case QZ_ASF_Script_Command_Object: return new (std::nothrow) CQZASFScriptCommandObject;
    case QZ_ASF_Marker_Object: return new (std::nothrow) CQZASFMarkerObject;
    case QZ_ASF_Bitrate_Mutual_Exclusion_Object:
    case QZ_ASF_Advanced_Mutual_Exclusion_Object: {
        auto* pObject = new (std::nothrow) CQZASFMutualExclusionObject;
        if (pObject)
            pObject->m_ulAdvanced = ulType == QZ_ASF_Advanced_Mutual_Exclusion_Object;
        return pObject;
    }
    case QZ_ASF_Error_Correction_Object: return new (std::nothrow) CQZASFErrorCorrectionObject;
    case QZ_ASF_Content_Description_Object: return new (std::nothrow) CQZASFContentDescriptionObject;
    case QZ_ASF_Extended_Content_Description_Object: return new (std::nothrow) CQZASFExtendedContentDescriptionObject;
    case QZ_ASF_Content_Branding_Object: return new (std::nothrow) CQZASFContentBrandingObject;
    case QZ_ASF_Stream_Bitrate_Properties_Object: return new (std::nothrow) CQZASFStreamBitratePropertiesObject;
    case QZ_ASF_Padding_Object: return new (std::nothrow) CQZASFPaddingObject;
    case QZ_ASF_Extended_Stream_Properties_Object: return new (std::nothrow) CQZASFExtendedStreamPropertiesObject;
    case QZ_ASF_Group_Mutual_Exclusion_Object: return new (std::nothrow) CQZASFGroupMutualExclusionObject;
    case QZ_ASF_Stream_Prioritization_Object: return new (std::nothrow) CQZASFStreamPriorizationObject;
    case QZ_ASF_Bandwidth_Sharing_Object: return new (std::nothrow) CQZASFBandwidthSharingObject;
    case QZ_ASF_Language_List_Object: return new (std::nothrow) CQZASFLanguageListObject;
    case QZ_ASF_Metadata_Object:
    case QZ_ASF_Metadata_Library_Object: {
        auto* pObject = new (std::nothrow) CQZASFMetadataObject;
        if (pObject)
            pObject->m_ulLibrary = ulType == QZ_ASF_Metadata_Library_Object;
        return pObject;
    }
    case QZ_ASF_Index_Parameters_Object:
    case QZ_ASF_Media_Object_Index_Parameters_Object:
    case QZ_ASF_Timecode_Index_Parameters_Object: return new (std::nothrow) CQZASFIndexParametersObject;
    case QZ_ASF_Compatibility_Object: return new (std::nothrow) CQZASFCompatibilityObject;
    default: return nullptr;
    }
}

bool FactoryHasClass(uint32_t ulType)
{
    return ulType >= 1 && ulType <= 34 && (ulType < 19 || ulType > 21);
}

}  // namespace

QZRESULT CQZASFObject::CreateASFObject(uint32_t ulType, uint64_t ullSize, uint64_t ullOffset, CQZASFObject** ppObject)
{
    if (ullSize == 0 || !ppObject)
        return QZR_FAIL;
    if (!FactoryHasClass(ulType))
        return QZR_IGNORE;
    CQZASFObject* pObject = FactoryNewASFObject(ulType);
    if (!pObject)
        return QZR_OUTOFMEMORY;
    pObject->m_ulObjectType = QZ_ASF_Object_Type(ulType);
    pObject->m_ullObjectSize = ullSize;
    pObject->m_ullObjectOffset = ullOffset;
    pObject->AddRef();
    *ppObject = pObject;
    return QZR_OK;
}
