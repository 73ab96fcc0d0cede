#include "framework/engine/error_sink_translator.h"

#include "framework/runtime/qz_log.h"

const uint32_t CQZErrorSinkTranslator::m_ulCoreDebugTo4cc[kDebugCodes] = {
    QZLogFuncArea("GENE"), QZLogFuncArea("TRAN"), QZLogFuncArea("ASMX"), QZLogFuncArea("BAND"),
    QZLogFuncArea("TRAN"), QZLogFuncArea("AUDI"), QZLogFuncArea("AUDI"), QZLogFuncArea("VIDE"),
    QZLogFuncArea("PIXX"), QZLogFuncArea("PIXX"), QZLogFuncArea("JPEG"), QZLogFuncArea("JPEG"),
    QZLogFuncArea("GIFX"), QZLogFuncArea("GIFX"), QZLogFuncArea("SWFX"), QZLogFuncArea("SWFX"),
    QZLogFuncArea("SMIL"), QZLogFuncArea("SMIL"), QZLogFuncArea("ZINT"), QZLogFuncArea("ZINT"),
    QZLogFuncArea("SITE"), QZLogFuncArea("AUTO"), QZLogFuncArea("RECO"), QZLogFuncArea("AUTH"),
    QZLogFuncArea("CORE"), QZLogFuncArea("RTSP"), QZLogFuncArea("STRE"), QZLogFuncArea("EVEN"),
    QZLogFuncArea("EVEN"), QZLogFuncArea("BUFF"),
};

const uint32_t CQZErrorSinkTranslator::m_ulCoreDebugToLevel[kDebugCodes] = {
    4, 4, 4, 4, 8, 4, 8, 4, 4, 8, 4, 8, 4, 8, 4, 8, 4, 8, 4, 8, 4, 4, 4, 4, 4, 4, 4, 4, 8, 4,
};

QZRESULT CQZErrorSinkTranslator::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZErrorSink),
        QZ_QI_ENTRY(IQZErrorSink),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZErrorSinkTranslator::ErrorOccurred(uint8_t unSeverity, uint32_t, uint32_t ulUserCode,
                                               const char* pszUserString, const char*)
{
    if (unSeverity != QZ_SEVERITY_CORE_DEBUG || !pszUserString || ulUserCode >= kDebugCodes)
        return QZR_FAIL;
    const uint32_t category = m_ulCoreDebugTo4cc[ulUserCode];
    switch (m_ulCoreDebugToLevel[ulUserCode]) {
    case 1:
        QZLog1(category, "%s", pszUserString);
        break;
    case 2:
        QZLog2(category, "%s", pszUserString);
        break;
    case 4:
        QZLog3(category, "%s", pszUserString);
        break;
    case 8:
        QZLog4(category, "%s", pszUserString);
        break;
    default:
        break;
    }
    return QZR_OK;
}
