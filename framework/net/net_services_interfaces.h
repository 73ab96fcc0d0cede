// The socket-style network family that framework components use: sockets, resolvers,
// listening sockets and IPv4 socket addresses, each reporting through a response interface.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZSocket = {0x777CED70, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZSocketResponse = {0x777CED71, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZMulticastSocket = {0x777CED72, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZResolve = {0x777CED73, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZResolveResponse = {0x777CED74, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZListeningSocket = {0x777CED75, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZListeningSocketResponse = {0x777CED76, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZSockAddr = {0x777CED77, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};

// Address families, socket types and protocols of this family.
inline constexpr uint32_t QZ_SOCK_FAMILY_IN4 = 2;
inline constexpr uint32_t QZ_SOCK_FAMILY_INANY = 4;
inline constexpr uint32_t QZ_SOCK_TYPE_UDP = 2;
inline constexpr uint32_t QZ_SOCK_TYPE_TCP = 3;
inline constexpr uint32_t QZ_SOCK_PROTO_ANY = 1;

// Socket events delivered to IQZSocketResponse::EventPending.
inline constexpr uint32_t QZ_SOCK_EVENT_READ = 1;
inline constexpr uint32_t QZ_SOCK_EVENT_WRITE = 2;
inline constexpr uint32_t QZ_SOCK_EVENT_CONNECT = 16;
inline constexpr uint32_t QZ_SOCK_EVENT_CLOSE = 32;

inline constexpr QZRESULT QZR_SOCK_WOULDBLOCK = static_cast<QZRESULT>(0x80040606u);
inline constexpr QZRESULT QZR_SOCK_CONNREFUSED = static_cast<QZRESULT>(0x80040620u);

// A socket address: its family, its address (as text) and port, comparisons and masks.
class IQZSockAddr : public IUnknown {
public:
    virtual uint32_t GetFamily() = 0;
    // Same address and port.
    virtual bool IsEqual(IUnknown* pOther) = 0;
    // This address and port into the target, which must be of the same family.
    virtual QZRESULT Copy(IQZSockAddr* pTarget) = 0;
    // A new address equal to this one (one reference for the caller).
    virtual QZRESULT Clone(IQZSockAddr*& pClone) = 0;
    // The address as text in the buffer (one reference for the caller).
    virtual QZRESULT GetAddr(IQZBuffer*& pAddress) = 0;
    virtual QZRESULT SetAddr(IQZBuffer* pAddress) = 0;
    virtual bool IsEqualAddr(IUnknown* pOther) = 0;
    virtual uint16_t GetPort() = 0;
    virtual QZRESULT SetPort(uint16_t unPort) = 0;
    virtual bool IsEqualPort(IQZSockAddr* pOther) = 0;
    // Keeps the first bits of the address (the prefix) and clears the others.
    virtual QZRESULT MaskAddr(uint32_t ulPrefixLength) = 0;
    // The same network: equal addresses after both are masked to the prefix.
    virtual bool IsEqualNet(IUnknown* pOther, uint32_t ulPrefixLength) = 0;

protected:
    ~IQZSockAddr() = default;
};

class IQZSocketResponse : public IUnknown {
public:
    virtual QZRESULT EventPending(uint32_t ulEvent, QZRESULT status) = 0;

protected:
    ~IQZSocketResponse() = default;
};

class IQZSocket : public IUnknown {
public:
    virtual uint32_t GetFamily() = 0;
    virtual uint32_t GetType() = 0;
    virtual uint32_t GetProtocol() = 0;
    virtual QZRESULT SetResponse(IQZSocketResponse* pResponse) = 0;
    virtual QZRESULT SetAccessControl(IUnknown* pControl) = 0;
    virtual QZRESULT Init(uint32_t ulFamily, uint32_t ulType, uint32_t ulProtocol) = 0;
    virtual QZRESULT CreateSockAddr(IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT Bind(IQZSockAddr* pAddress) = 0;
    virtual QZRESULT ConnectToOne(IQZSockAddr* pAddress) = 0;
    virtual QZRESULT ConnectToAny(uint32_t ulCount, IQZSockAddr** ppAddresses) = 0;
    virtual QZRESULT GetLocalAddr(IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT GetPeerAddr(IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT SelectEvents(uint32_t ulEventMask) = 0;
    virtual QZRESULT Peek(uint32_t ulSize, IQZBuffer*& pBuffer) = 0;
    virtual QZRESULT Read(IQZBuffer*& pBuffer) = 0;
    virtual QZRESULT Write(IQZBuffer* pBuffer) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT Listen(uint32_t ulBacklog) = 0;
    virtual QZRESULT Accept(IQZSocket*& pSocket, IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT GetOption(uint32_t ulOption, uint32_t& ulValue) = 0;
    virtual QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) = 0;
    virtual QZRESULT PeekFrom(uint32_t ulSize, IQZBuffer*& pBuffer, IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT ReadFrom(IQZBuffer*& pBuffer, IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT WriteTo(IQZBuffer* pBuffer, IQZSockAddr* pAddress) = 0;
    virtual QZRESULT ReadV(uint32_t ulCount, uint32_t* pulSizes, IQZBuffer** ppBuffers) = 0;
    virtual QZRESULT ReadFromV(uint32_t ulCount, uint32_t* pulSizes, IQZBuffer** ppBuffers, IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT WriteV(uint32_t ulCount, IQZBuffer** ppBuffers) = 0;
    virtual QZRESULT WriteToV(uint32_t ulCount, IQZBuffer** ppBuffers, IQZSockAddr* pAddress) = 0;

protected:
    ~IQZSocket() = default;
};

class IQZMulticastSocket : public IUnknown {
public:
    virtual QZRESULT JoinGroup(IQZSockAddr* pGroup, IQZSockAddr* pInterface) = 0;
    virtual QZRESULT LeaveGroup(IQZSockAddr* pGroup, IQZSockAddr* pInterface) = 0;
    virtual QZRESULT SetSourceOption(uint32_t ulFilter, IQZSockAddr* pSource, IQZSockAddr* pGroup,
                                     IQZSockAddr* pInterface) = 0;

protected:
    ~IQZMulticastSocket() = default;
};

class IQZResolveResponse : public IUnknown {
public:
    // ulCount addresses (one reference each) on success.
    virtual QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses) = 0;
    virtual QZRESULT GetNameInfoDone(QZRESULT status, const char* pszNode, const char* pszService) = 0;

protected:
    ~IQZResolveResponse() = default;
};

class IQZResolve : public IUnknown {
public:
    virtual QZRESULT Init(IQZResolveResponse* pResponse) = 0;
    virtual QZRESULT Close() = 0;
    // The hints (a family, type and flags record) are not looked at.
    virtual QZRESULT GetAddrInfo(const char* pszNode, const char* pszService, const void* pHints) = 0;
    virtual QZRESULT GetNameInfo(IQZSockAddr* pAddress, uint32_t ulFlags) = 0;

protected:
    ~IQZResolve() = default;
};

class IQZListeningSocketResponse : public IUnknown {
public:
    // The accepted socket and its peer (the response takes its own references).
    virtual QZRESULT ConnectionAccepted(IQZSocket* pSocket, IQZSockAddr* pPeer) = 0;

protected:
    ~IQZListeningSocketResponse() = default;
};

class IQZListeningSocket : public IUnknown {
public:
    virtual uint32_t GetFamily() = 0;
    virtual uint32_t GetType() = 0;
    virtual uint32_t GetProtocol() = 0;
    virtual QZRESULT Init(uint32_t ulFamily, uint32_t ulType, uint32_t ulProtocol,
                          IQZListeningSocketResponse* pResponse) = 0;
    virtual QZRESULT Listen(IQZSockAddr* pAddress) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT GetOption(uint32_t ulOption, uint32_t& ulValue) = 0;
    virtual QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) = 0;

protected:
    ~IQZListeningSocket() = default;
};

class IQZNetServices : public IUnknown {
public:
    virtual QZRESULT CreateResolver(IQZResolve*& pResolver) = 0;
    virtual QZRESULT CreateSockAddr(uint32_t ulFamily, IQZSockAddr*& pAddress) = 0;
    virtual QZRESULT CreateListeningSocket(IQZListeningSocket*& pSocket) = 0;
    virtual QZRESULT CreateSocket(IQZSocket*& pSocket) = 0;

protected:
    ~IQZNetServices() = default;
};
