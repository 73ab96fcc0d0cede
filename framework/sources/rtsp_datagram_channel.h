// RTP and RTCP of one stream over UDP: a pair of framework datagram sockets bound to an even
// client port and the odd one after it. What arrives goes to the sink as the interleaved
// frames of the stream's channel pair would (RTP on the even channel, RTCP on the odd one);
// receiver reports go to the server's RTCP port. A stream the server sends to a multicast
// group is read from the group's port pair instead, and its reports go to the group.
// Engine thread only, where the sockets' reports arrive.
#pragma once

#include <cstdint>
#include <string>

#include "framework/net/network_services_interfaces.h"
#include "framework/sources/rtsp_connection.h"

class QZRTSPDatagramChannel {
public:
    // The frames of channel 2 * unIndex (RTP) and 2 * unIndex + 1 (RTCP) go to the sink.
    QZRTSPDatagramChannel(IQZNetworkServices* pServices, uint8_t unIndex, IQZRTSPConnectionSink* pSink);
    ~QZRTSPDatagramChannel();
    QZRTSPDatagramChannel(const QZRTSPDatagramChannel&) = delete;
    QZRTSPDatagramChannel& operator=(const QZRTSPDatagramChannel&) = delete;

    // Binds the pair of ports and starts reading.
    QZRESULT Open();
    uint16_t ClientPort() const { return m_unClientPort; }
    // Leaves the client ports for the group's pair (RTP on the port, RTCP on the one after
    // it), shared with other receivers of the group on this host. The group in host order.
    QZRESULT JoinGroup(uint32_t ulGroup, uint16_t unPort);
    // Where the receiver reports go (the server's address in host order and its RTCP port).
    void SetServer(uint32_t ulAddress, uint16_t unRtcpPort);
    QZRESULT SendRtcp(const std::string& data);
    // Stops the reports to the sink and closes the sockets.
    void Close();

private:
    class Receiver;
    // Starts reading the bound pair.
    QZRESULT StartReading();
    void CloseSockets();

    IQZNetworkServices* m_pServices;
    uint8_t m_unIndex;
    IQZRTSPConnectionSink* m_pSink;
    Receiver* m_pReceivers[2] = {nullptr, nullptr};
    IQZUDPSocket* m_pSockets[2] = {nullptr, nullptr};
    uint16_t m_unClientPort = 0;
    uint32_t m_ulServerAddress = 0;
    uint16_t m_unServerRtcpPort = 0;
    uint32_t m_ulGroup = 0;
};

// The server's ports of a "Transport" answer ("server_port=a-b"): the RTCP one (b, else a + 1);
// 0 without them.
uint16_t ServerRtcpPort(const std::string& transport);

// The group of a multicast "Transport" answer ("multicast;destination=g;port=a-b"): the group
// in host order and its RTP port; false when the answer is not a multicast one or names no
// multicast group and port.
bool MulticastGroupOf(const std::string& transport, uint32_t& ulGroup, uint16_t& unPort);
