#include "framework/video/media_packet.h"

void CMediaPacket::ReleaseBuffer()
{
    if (!buffer)
        return;
    if (flags & MDPCKT_USES_IQZBUFFER_FLAG)
        static_cast<IQZBuffer*>(buffer)->Release();
    else if (freeBuffer)
        freeBuffer(buffer, userData);
    else
        delete[] static_cast<uint8_t*>(buffer);
    buffer = nullptr;
}
