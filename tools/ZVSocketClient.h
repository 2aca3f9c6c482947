// The client's handle on one server: the connect handshake, a query and a
// ping, each on a TCP connection of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/Socket.h"

namespace ZelvarData {

// Why a connect handshake failed, short, and whether the server answered it
// (a refusal: wrong credentials, unknown instance) or never did.
struct ConnectOutcome {
    bool answered = false;
    std::string reason;
};

// A connect handshake whose request went out: its connection, and the block
// the request was built in, which the reply is read into.
struct PendingSession {
    std::unique_ptr<TCPSocket> socket;
    char* block = nullptr;
    uint64_t capacity = 0;

    PendingSession() = default;
    PendingSession(PendingSession&& other) noexcept { *this = std::move(other); }
    PendingSession& operator=(PendingSession&& other) noexcept;
    PendingSession(const PendingSession&) = delete;
    PendingSession& operator=(const PendingSession&) = delete;
    ~PendingSession() { clear(); }
    // Closes the connection and frees the block.
    void clear();
    bool asked() const { return socket != nullptr; }
};

class ZVSocketClient {
public:
    // Bound on the wait for the handshake's reply.
    static constexpr int32_t DefaultHandshakeTimeoutMillis = 30000;
    // Bound on a send that makes no progress (a server that does not read).
    static constexpr int32_t DefaultSendTimeoutMillis = 30000;
    // A handshake answer holds a session id, a version or an error text: its
    // frame and its parse are held to these.
    static constexpr uint32_t HandshakeFrameBytes = 1024u * 1024u;
    static constexpr size_t HandshakeParsedCap = 4u * 1024u * 1024u;

    ZVSocketClient(const std::string& host, uint16_t port, uint16_t connectTimeout);

    // The connect handshake. True: sessionId and serverVersion hold the reply's
    // values. False: error holds the failure text. A raised stop flag ends the
    // wait for the reply (a failed handshake).
    bool openSession(std::string& sessionId, std::string& serverVersion, const std::string& instance,
                     const std::string& user, const std::string& password, const std::string& driverVersion,
                     std::string& error, const std::atomic<bool>* stop = nullptr, ConnectOutcome* outcome = nullptr,
                     int32_t replyTimeoutMillis = 0);
    // The handshake's first half: connected and the request sent (with
    // sessionId), held in pending. False: error and outcome hold the failure.
    bool beginSession(PendingSession& pending, const std::string& sessionId, const std::string& instance,
                      const std::string& user, const std::string& password, const std::string& driverVersion,
                      std::string& error, const std::atomic<bool>* stop, ConnectOutcome& outcome);
    // Its second half: the reply read within replyTimeoutMillis (0: the
    // handshake time-out); the connection is closed after it. True:
    // sessionId and serverVersion hold the reply's values.
    bool finishSession(PendingSession& pending, std::string& sessionId, std::string& serverVersion, std::string& error,
                       const std::atomic<bool>* stop, ConnectOutcome& outcome, int32_t replyTimeoutMillis = 0);
    // Builds, serializes and sends the connect request; block (C allocator)
    // and size hold the serialized request afterwards.
    void sendConnectRequest(char*& block, uint64_t& size, const std::string& sessionId, const std::string& instance,
                            const std::string& user, const std::string& password, const std::string& driverVersion,
                            TCPSocket& socket);
    // replyTimeoutMillis > 0 bounds the wait instead of the handshake time-out.
    bool receiveConnectResponse(std::string& sessionId, std::string& serverVersion, char*& block, uint64_t& capacity,
                                TCPSocket& socket, const std::atomic<bool>& stop, int32_t replyTimeoutMillis = 0,
                                ConnectOutcome* outcome = nullptr);
    // Sends a query: 0 with the connected socket in holder, or 1 (logged) with
    // holder empty. force != 0 sends Force priority, else NonForce. A raised
    // stop flag ends the connect or the send (1).
    int32_t sendQuery(const std::string& sessionId, const std::string& sql, const std::string& hosts,
                      std::unique_ptr<TCPSocket>& holder, int32_t force, const std::atomic<bool>* stop = nullptr);
    // Sends a ping: 0 with the socket in holder, or 1 with holder empty.
    int32_t ping(const std::string& hosts, std::unique_ptr<TCPSocket>& holder);
    // A handshake on a copy of sessionId: the caller's id stays as it is.
    bool reconnect(const std::string& sessionId, std::string& serverVersion, const std::string& instance,
                   const std::string& user, const std::string& password, const std::string& driverVersion,
                   std::string& error, const std::atomic<bool>* stop = nullptr);

    const std::string& getHost() const { return host; }
    uint16_t getPort() const { return port; }
    uint16_t getConnectTimeout() const { return connectTimeout; }
    void setHandshakeTimeoutMillis(int32_t millis) { handshakeTimeoutMillis.store(millis); }
    int32_t getHandshakeTimeoutMillis() const { return handshakeTimeoutMillis.load(); }
    void setSendTimeoutMillis(int32_t millis) { sendTimeoutMillis.store(millis); }
    int32_t getSendTimeoutMillis() const { return sendTimeoutMillis.load(); }

private:
    std::string label() const;

    std::string host;
    uint16_t port;
    uint16_t connectTimeout;
    // A dotted host's address, filled once; a host name is looked up at each connect.
    bool numeric = false;
    sockaddr_in address{};
    std::string addressText;
    std::atomic<int32_t> handshakeTimeoutMillis{DefaultHandshakeTimeoutMillis};
    std::atomic<int32_t> sendTimeoutMillis{DefaultSendTimeoutMillis};
};

}  // namespace ZelvarData
