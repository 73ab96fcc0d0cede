// The network services' own family: TCP, UDP and listen sockets and a host-name resolver,
// each reporting through a response interface. Addresses are host-order 32-bit numbers or
// dotted texts; ports are host-order.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZTCPSocket = {0xFEAE65BE, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZTCPResponse = {0xFEAE65BF, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZUDPSocket = {0xFEAE65C0, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZUDPResponse = {0xFEAE65C1, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZListenSocket = {0xFEAE65C2, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZListenResponse = {0xFEAE65C3, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZResolver = {0xFEAE65C4, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZResolverResponse = {0xFEAE65C5, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZSetSocketOption = {0xFEAE65C6, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZUDPMulticastInit = {0xFEAE65C8, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZSetPrivateSocketOption = {0xFEAE65C9, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};
inline constexpr GUID IID_IQZTCPSecureSocket = {0xFEAE65CA, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};

// Options of IQZSetSocketOption.
enum QZ_SOCKET_OPTION : uint32_t {
    QZ_SOCKOPT_REUSE_ADDR = 0,
    QZ_SOCKOPT_REUSE_PORT = 1,
    QZ_SOCKOPT_BROADCAST = 2,
    QZ_SOCKOPT_SET_RECVBUF_SIZE = 3,
    QZ_SOCKOPT_SET_SENDBUF_SIZE = 4,
    QZ_SOCKOPT_MULTICAST_IF = 5,
    QZ_SOCKOPT_IP_TOS = 6,
};

class IQZSetSocketOption : public IUnknown {
public:
    virtual QZRESULT SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue) = 0;

protected:
    ~IQZSetSocketOption() = default;
};

// Options of IQZSetPrivateSocketOption.
enum QZ_PRIVATE_SOCKET_OPTION : uint32_t {
    // Whether a datagram socket ignores the reset that an unreachable peer's answer causes.
    QZ_PRIVATE_SOCKOPT_IGNORE_CONNRESET = 0,
};

class IQZSetPrivateSocketOption : public IUnknown {
public:
    virtual QZRESULT SetOption(QZ_PRIVATE_SOCKET_OPTION option, uint32_t ulValue) = 0;

protected:
    ~IQZSetPrivateSocketOption() = default;
};

class IQZUDPMulticastInit : public IUnknown {
public:
    // Turns multicast sending on with the time to live.
    virtual QZRESULT InitMulticast(uint8_t ucTimeToLive) = 0;

protected:
    ~IQZUDPMulticastInit() = default;
};

class IQZTCPResponse : public IUnknown {
public:
    virtual QZRESULT ConnectDone(QZRESULT status) = 0;
    virtual QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) = 0;
    virtual QZRESULT WriteReady(QZRESULT status) = 0;
    virtual QZRESULT Closed(QZRESULT status) = 0;

protected:
    ~IQZTCPResponse() = default;
};

class IQZTCPSocket : public IUnknown {
public:
    virtual QZRESULT Init(IQZTCPResponse* pResponse) = 0;
    virtual QZRESULT Bind(uint32_t ulLocalAddress, uint16_t unPort) = 0;
    virtual QZRESULT Connect(const char* pszAddress, uint16_t unPort) = 0;
    // Up to ulSize bytes; they arrive through ReadDone.
    virtual QZRESULT Read(uint16_t ulSize) = 0;
    virtual QZRESULT Write(IQZBuffer* pBuffer) = 0;
    virtual QZRESULT GetForeignAddress(uint32_t& ulAddress) = 0;
    virtual QZRESULT GetLocalAddress(uint32_t& ulAddress) = 0;
    virtual QZRESULT GetForeignPort(uint16_t& unPort) = 0;
    virtual QZRESULT GetLocalPort(uint16_t& unPort) = 0;

protected:
    ~IQZTCPSocket() = default;
};

// TLS on a TCP socket: set before the socket binds or connects. The connect is reported only
// once the peer proved the name (the connected address when none is set).
class IQZTCPSecureSocket : public IUnknown {
public:
    virtual QZRESULT SetSecure(bool bSecure) = 0;
    virtual QZRESULT SetSecureHost(const char* pszHost) = 0;

protected:
    ~IQZTCPSecureSocket() = default;
};

class IQZUDPResponse : public IUnknown {
public:
    virtual QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer, uint32_t ulAddress, uint16_t unPort) = 0;

protected:
    ~IQZUDPResponse() = default;
};

class IQZUDPSocket : public IUnknown {
public:
    virtual QZRESULT Init(uint32_t ulAddress, uint16_t unPort, IQZUDPResponse* pResponse) = 0;
    virtual QZRESULT Bind(uint32_t ulLocalAddress, uint16_t unPort) = 0;
    virtual QZRESULT Read(uint16_t ulSize) = 0;
    virtual QZRESULT WriteTo(uint32_t ulAddress, uint16_t unPort, IQZBuffer* pBuffer) = 0;
    virtual QZRESULT GetLocalPort(uint16_t& unPort) = 0;
    virtual QZRESULT JoinMulticastGroup(uint32_t ulGroupAddress, uint32_t ulInterfaceAddress) = 0;
    virtual QZRESULT LeaveMulticastGroup(uint32_t ulGroupAddress, uint32_t ulInterfaceAddress) = 0;

protected:
    ~IQZUDPSocket() = default;
};

class IQZListenResponse : public IUnknown {
public:
    virtual QZRESULT NewConnection(QZRESULT status, IQZTCPSocket* pSocket) = 0;

protected:
    ~IQZListenResponse() = default;
};

class IQZListenSocket : public IUnknown {
public:
    // The address in network byte order, the port in host order.
    virtual QZRESULT Init(uint32_t ulLocalAddress, uint16_t unPort, IQZListenResponse* pResponse) = 0;

protected:
    ~IQZListenSocket() = default;
};

class IQZResolverResponse : public IUnknown {
public:
    // The address in host byte order.
    virtual QZRESULT GetHostByNameDone(QZRESULT status, uint32_t ulAddress) = 0;

protected:
    ~IQZResolverResponse() = default;
};

class IQZResolver : public IUnknown {
public:
    virtual QZRESULT Init(IQZResolverResponse* pResponse) = 0;
    virtual QZRESULT GetHostByName(const char* pszHost) = 0;

protected:
    ~IQZResolver() = default;
};

class IQZNetworkServices : public IUnknown {
public:
    virtual QZRESULT CreateTCPSocket(IQZTCPSocket*& pSocket) = 0;
    virtual QZRESULT CreateUDPSocket(IQZUDPSocket*& pSocket) = 0;
    virtual QZRESULT CreateListenSocket(IQZListenSocket*& pSocket) = 0;
    virtual QZRESULT CreateResolver(IQZResolver*& pResolver) = 0;

protected:
    ~IQZNetworkServices() = default;
};
