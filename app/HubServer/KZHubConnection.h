#pragma once

// One accepted socket of the hub server: the media API's methods, request authentication (cloud
// tokens in headers, URL tokens for casting receivers, the active-host window for files and
// artwork), the Host check, the refusal while the server is about to stop, the response choice and the reverse
// connection to a phone that names its own hub.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/HubServer/KZHubServerUploadItem.h"
#include "platform/foundation/value.h"
#include "platform/network/http_connection.h"

class KZHubServer;

// Turns authentication off for every peer when the setting "disableIOSHubServerAuth" is on; only
// honoured once a test allowed it.
inline const char* const KZHubServerDisableAuthSetting = "disableIOSHubServerAuth";

class KZHubConnection : public HTTPConnection {
public:
    KZHubConnection(HTTPConnectionContext context, std::shared_ptr<KZHubServer> server);
    ~KZHubConnection() override;

    // The reverse connection hook (peer address "ip:port" or none, device id); the device manager's by default.
    using ReverseConnector = std::function<void(const std::optional<std::string>& address, const std::string& deviceID)>;
    static void setReverseConnector(ReverseConnector connector);
    static void allowAuthenticationBypassForTests(bool allow);

    bool acceptsMethod(const std::string& method, const std::string& path) override;
    bool acceptsHost(const std::optional<std::string>& host) override;
    void willReceiveBodyOfSize(std::uint64_t size) override;
    void receiveBodyPiece(const NSData& piece) override;
    void bodyDidEnd() override;
    bool requiresAuthenticationForPath(const std::string& path) override;
    bool isAuthenticatedWithCause(std::optional<std::string>& cause) override;
    bool refusesRequest() override;
    HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path) override;
    void responseDidEnd() override;

private:
    bool isAuthenticatedByURLToken(const ValueDictionary& parameters, bool& decided);
    void markAuthenticated();
    bool mayFetchFiles() const;
    void releaseRequestBodyResources();
    void closeRequestBodyFile();
    void reverseConnect();

    std::shared_ptr<KZHubServer> server_;
    std::uint64_t responseLength_ = 0;
    std::optional<NSData> requestBodyData_;
    std::string requestBodyFilePath_;
    int requestBodyFile_ = -1;
    KZHubServerUploadItemPtr chunkUpload_;
    std::uint64_t chunk_ = 0;
    bool authenticated_ = false;
    // A request of this connection authenticated: its later requests (kept alive) may fetch files and artwork.
    bool connectionAuthenticated_ = false;
};
