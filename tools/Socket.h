// IPv4 TCP sockets of the client library: a client connection and a listener.
// Every failure raises a ZVException with a fixed text prefix.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZelvarData {

// Fills an IPv4 address for host (a name or dotted address) and port.
void fillAddr(const std::string& host, uint16_t port, sockaddr_in& address);
// Fills the address of a dotted host and its text as connectedAddress() gives
// it; false (nothing filled) for a host name, which is looked up at each connect.
bool numericAddress(const std::string& host, uint16_t port, sockaddr_in& address, std::string& text);

// The text of a system error code (strerror_r).
std::string socketErrorText(int error);

class TCPSocket {
public:
    // Creates an IPv4 stream socket; a failed creation makes the first use fail.
    TCPSocket();
    // Takes over an accepted handle.
    explicit TCPSocket(int handle);
    ~TCPSocket();
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Connects within timeout whole seconds (a blocking connect of at most
    // 100 ms, then polls); a raised stop flag ends the wait at the next
    // 100 ms look.
    void connect(const std::string& host, uint16_t port, uint16_t timeout, const std::atomic<bool>* stop = nullptr);
    // The same to an address filled by numericAddress (text: its text there).
    void connect(const sockaddr_in& address, const std::string& text, uint16_t timeout,
                 const std::atomic<bool>* stop = nullptr);
    // Connects in blocking mode, without a time-out.
    void connect(const std::string& host, uint16_t port);
    // Sends every byte of the buffer. Fails when the send time-out passes
    // without progress or when the stop flag is raised.
    void send(const void* data, int32_t length, const std::atomic<bool>* stop = nullptr);
    // Sends head and then data, gathered into as few writes as the system takes.
    void send(const void* head, size_t headLength, const void* data, size_t length,
              const std::atomic<bool>* stop = nullptr);
    // One piece of a gathered send.
    struct Piece {
        const void* data;
        size_t length;
    };
    // Sends the pieces one after another (at most MaxPieces), gathered.
    static constexpr size_t MaxPieces = 4;
    void sendGathered(const Piece* pieces, size_t count, const std::atomic<bool>* stop = nullptr);
    // At most one wait of timeout milliseconds (0: none) and one receive; 0
    // and timedOut after a time-out. Raises when the peer has closed the
    // connection. Short reads are served from a small read-ahead block, so
    // a frame's header and a short body come in one system call.
    uint32_t recvWithTimeOut(void* buffer, int32_t size, int32_t timeout, bool& timedOut);
    // One blocking receive; 0 when the peer has closed the connection.
    int32_t recv(void* buffer, int32_t size);

    std::string getLocalAddress() const;
    uint16_t getLocalPort() const;
    std::string getForeignAddress() const;
    // The server's dotted address as recorded when connect succeeded (still
    // known after a reset); empty for a socket that never connected.
    const std::string& connectedAddress() const { return m_connectedAddress; }
    uint16_t getForeignPort() const;

    // Sets the send time-out in milliseconds (0: none): how long send may
    // go without progress. Always true.
    bool setSendTimeout(int32_t milliseconds);
    int32_t getSendTimeout() const { return m_sendTimeoutMillis; }
    void close();
    int getHandle() const { return m_handle; }

    // Kept for the interface: POSIX sockets need no start-up.
    static void loadWinSock();

private:
    // Reads shorter than this go through the read-ahead block.
    static constexpr size_t ReadAheadSize = 4096;

    // One receive into p; 0 and timedOut when the wait passed without data.
    size_t receiveOnce(char* p, size_t size, int32_t timeout, bool& timedOut);
    size_t takeReadAhead(void* buffer, size_t size);

    int m_handle;
    int32_t m_sendTimeoutMillis = 0;
    int32_t m_recvTimeoutMillis = -1;  // the receive time-out set on the handle; -1: unknown
    std::string m_connectedAddress;
    size_t m_aheadBegin = 0;
    size_t m_aheadEnd = 0;
    char m_ahead[ReadAheadSize];
};

// The server's address for texts: the one recorded at connect, else the
// peer address the system reports, else "unknown".
std::string serverAddress(const TCPSocket& socket);

class TCPServerSocket {
public:
    // Listens on the port of every local address.
    TCPServerSocket(uint16_t localPort, int32_t queueLength);
    // Listens on the port of one local address (port 0 picks a free one).
    TCPServerSocket(const std::string& localAddress, uint16_t localPort, int32_t queueLength);
    ~TCPServerSocket();
    TCPServerSocket(const TCPServerSocket&) = delete;
    TCPServerSocket& operator=(const TCPServerSocket&) = delete;

    void setLocalPort(uint16_t port);
    void setListen(int32_t queueLength);
    // Waits for a connection; the result owns the accepted handle.
    std::unique_ptr<TCPSocket> accept();
    uint16_t getLocalPort() const;

private:
    void bindTo(const sockaddr_in& address);
    int m_handle;
};

}  // namespace ZelvarData
