/*
 * Passes a file-format driver's calls on to the converter for as long as the manager holds one.
 * All forwarding goes through the atomic m_pConverter, which Close swaps for null. CNonThreadCBMgr
 * adds no queue or thread: each call runs the converter's CB_ method on the calling thread and
 * returns its result.
 */
#include "framework/pipeline/callback_managers.h"

#include "framework/pipeline/data_type_converter.h"

CallbackManagerBase::CallbackManagerBase(CDataTypeConverter* pConverter) : m_pConverter(QZHeld(pConverter)) {}

CallbackManagerBase::~CallbackManagerBase()
{
    // Inside a destructor this reaches the base version of Close, not an override.
    Close();
}

QZRESULT CallbackManagerBase::Close()
{
    // The exchange gives the pointer to one caller only, so a second Close, such as the
    // destructor's, finds null and the reference is released once.
    if (CDataTypeConverter* converter = m_pConverter.exchange(nullptr))
        converter->Release();
    return QZR_OK;
}

QZRESULT CallbackManagerBase::ShutDown()
{
    return QZR_OK;
}

IQZMutex* CallbackManagerBase::GetThrottleMutex()
{
    // Loaded once into a local, so the pointer tested is the one used even if Close clears the
    // member in between.
    CDataTypeConverter* converter = m_pConverter.load();
    return converter ? converter->GetThrottleMutex() : nullptr;
}

bool CallbackManagerBase::IsTerminationSent()
{
    CDataTypeConverter* converter = m_pConverter.load();
    // A closed manager reports termination as already sent, so callers have no reason to send
    // another.
    return converter ? converter->IsTerminated() : true;
}

QZRESULT CallbackManagerBase::Cvtr_OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    CDataTypeConverter* converter = m_pConverter.load();
    // After Close, late calls from the driver are dropped and answered with QZR_OK, not an error;
    // the other four forwarders do the same.
    return converter ? converter->CB_OnFileHeader(status, pHeader) : QZR_OK;
}

QZRESULT CallbackManagerBase::Cvtr_OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    CDataTypeConverter* converter = m_pConverter.load();
    return converter ? converter->CB_OnStreamHeader(status, pHeader) : QZR_OK;
}

QZRESULT CallbackManagerBase::Cvtr_OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    CDataTypeConverter* converter = m_pConverter.load();
    return converter ? converter->CB_OnStreamDone(status, unStreamNumber) : QZR_OK;
}

QZRESULT CallbackManagerBase::Cvtr_OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    CDataTypeConverter* converter = m_pConverter.load();
    return converter ? converter->CB_OnPacket(status, pPacket) : QZR_OK;
}

QZRESULT CallbackManagerBase::Cvtr_OnTermination(QZRESULT status)
{
    CDataTypeConverter* converter = m_pConverter.load();
    return converter ? converter->CB_OnTermination(status) : QZR_OK;
}

QZRESULT CNonThreadCBMgr::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZSourceInput)};
    return QIFind(entries, iid, out);
}

QZRESULT CNonThreadCBMgr::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    return Cvtr_OnFileHeader(status, pHeader);
}

QZRESULT CNonThreadCBMgr::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    return Cvtr_OnStreamHeader(status, pHeader);
}

QZRESULT CNonThreadCBMgr::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    return Cvtr_OnStreamDone(status, unStreamNumber);
}

QZRESULT CNonThreadCBMgr::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    return Cvtr_OnPacket(status, pPacket);
}

QZRESULT CNonThreadCBMgr::OnTermination(QZRESULT status)
{
    return Cvtr_OnTermination(status);
}
