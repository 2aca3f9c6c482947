// ZVSocketClient: the connect handshake with its failure reason, the query
// request sent in pieces, the ping, and the reconnect handshake.
#include "tools/ZVSocketClient.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/ReplyBudget.h"
#include "tools/SocketBuffer.h"
#include "tools/ZVException.h"
#include "tools/ZelvarLog.h"
#include "tools/ZelvarProtobufResultSet.h"

namespace ZelvarData {

namespace {

// Sets a field from the NUL-terminated form of a text.
std::string cString(const std::string& text) { return std::string(text.c_str()); }

}  // namespace

// A host given as a dotted address is resolved here, once; only sendQuery uses that address, while
// beginSession and ping connect by host name every time.
ZVSocketClient::ZVSocketClient(const std::string& host_, uint16_t port_, uint16_t connectTimeout_)
    : host(host_), port(port_), connectTimeout(connectTimeout_)
{
    numeric = numericAddress(host, port, address, addressText);
}

// Prefix of every error text the client builds, as host:port, so log lines from several servers
// can be told apart.
std::string ZVSocketClient::label() const { return host + ":" + std::to_string(port); }

namespace {
// The reason inside a frame reader's failure text.
std::string receiveReason(const std::string& text)
{
    // Strips everything up to and including the first "reason: ", then trailing newlines and
    // spaces; "recv failed, reason: timed out\n" gives "timed out", and a text without the marker
    // is only right-trimmed.
    static const std::string head = "reason: ";
    size_t at = text.find(head);
    std::string reason = at == std::string::npos ? text : text.substr(at + head.size());
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    return reason;
}
}  // namespace

// Releases this session's own connection and block before taking the other's; the self-move guard
// keeps clear from freeing what would be kept. Zeroing the other's pointer and capacity stops its
// destructor from freeing the same block twice.
PendingSession& PendingSession::operator=(PendingSession&& other) noexcept
{
    if (this != &other) {
        clear();
        socket = std::move(other.socket);
        block = other.block;
        capacity = other.capacity;
        other.block = nullptr;
        other.capacity = 0;
    }
    return *this;
}

// Can run again on an already empty session, because free of a null pointer does nothing and the
// fields are reset each time.
void PendingSession::clear()
{
    socket.reset();
    std::free(block);
    block = nullptr;
    capacity = 0;
}

// sessionId is sent in the request and then overwritten only when the server accepts. The pending
// session lives only for this call: finishSession clears it, and if beginSession fails its
// destructor releases whatever was set.
bool ZVSocketClient::openSession(std::string& sessionId, std::string& serverVersion, const std::string& instance,
                                 const std::string& user, const std::string& password, const std::string& driverVersion,
                                 std::string& error, const std::atomic<bool>* stop, ConnectOutcome* outcome,
                                 int32_t replyTimeoutMillis)
{
    ConnectOutcome local;
    // A local outcome stands in when the caller passes none, so both halves can always write a
    // reason.
    ConnectOutcome& why = outcome ? *outcome : local;
    PendingSession pending;
    return beginSession(pending, sessionId, instance, user, password, driverVersion, error, stop, why) &&
           finishSession(pending, sessionId, serverVersion, error, stop, why, replyTimeoutMillis);
}

// The outcome is reset and any earlier pending handshake released first, so a reused
// PendingSession never leaks a previous connection or block.
bool ZVSocketClient::beginSession(PendingSession& pending, const std::string& sessionId, const std::string& instance,
                                  const std::string& user, const std::string& password,
                                  const std::string& driverVersion, std::string& error, const std::atomic<bool>* stop,
                                  ConnectOutcome& why)
{
    why = ConnectOutcome();
    pending.clear();
    std::unique_ptr<TCPSocket> socket(new TCPSocket());
    try {
        socket->connect(host, port, connectTimeout, stop);
        socket->setSendTimeout(getSendTimeoutMillis());
    } catch (const std::exception& e) {
        error = label() + " connect - " + getExceptionText(e);
        static const std::string failed = "Connect failed after timeout: ";
        static const std::string unresolved = "Unable to resolve name ";
        why.reason = getExceptionText(e);
        // A time-out reason keeps only its tail, e.g. "Connect failed after timeout: 5s" becomes
        // "not reachable: 5s".
        if (why.reason.rfind(failed, 0) == 0) why.reason = "not reachable: " + why.reason.substr(failed.size());
        // The entry names the server: the reason leaves the name out, so that
        // servers whose names do not resolve share one entry.
        if (why.reason.rfind(unresolved, 0) == 0) why.reason = "not reachable: the name does not resolve";
        return false;
    }
    // sendConnectRequest sets block before sending, so a failed send still leaves memory that must
    // be freed here; an allocation failure throws with block still null.
    char* block = nullptr;
    uint64_t size = 0;
    try {
        sendConnectRequest(block, size, sessionId, instance, user, password, driverVersion, *socket);
    } catch (const std::exception& e) {
        std::free(block);
        error = label() + " sendConnectRequest - " + getExceptionText(e);
        why.reason = "sending the handshake failed: " + receiveReason(getExceptionText(e));
        return false;
    }
    // The socket and block move into pending only on success; the block is later reused as the
    // buffer the reply is read into.
    pending.socket = std::move(socket);
    pending.block = block;
    pending.capacity = size;
    return true;
}

bool ZVSocketClient::finishSession(PendingSession& pending, std::string& sessionId, std::string& serverVersion,
                                   std::string& error, const std::atomic<bool>* stop, ConnectOutcome& why,
                                   int32_t replyTimeoutMillis)
{
    // When no stop flag is given, a flag that is never raised stands in, since the reader takes a
    // reference.
    std::atomic<bool> never{false};
    const std::atomic<bool>& quit = stop ? *stop : never;
    bool accepted = false;
    try {
        // The reply's values go through temporaries, so the caller's sessionId and serverVersion
        // stay untouched on any failure.
        std::string newSession, newVersion;
        receiveConnectResponse(newSession, newVersion, pending.block, pending.capacity, *pending.socket, quit,
                               replyTimeoutMillis, &why);
        sessionId = newSession;
        serverVersion = newVersion;
        accepted = true;
    } catch (const std::exception& e) {
        error = label() + " sendConnectRequest - " + getExceptionText(e);
        // A reason already set by receiveConnectResponse, such as a refusal or an oversized reply,
        // is kept; only an unexplained failure gets this generic one.
        if (why.reason.empty()) why.reason = "no answer to the handshake: " + receiveReason(getExceptionText(e));
    }
    // Precondition for the whole call: pending came from a successful beginSession, since its
    // socket is dereferenced without a check.
    pending.clear();  // the connection is closed at once
    return accepted;
}

void ZVSocketClient::sendConnectRequest(char*& block, uint64_t& size, const std::string& sessionId,
                                        const std::string& instance, const std::string& user,
                                        const std::string& password, const std::string& driverVersion,
                                        TCPSocket& socket)
{
    ZelvarDataMessage::Request request;
    request.set_type(ZelvarDataMessage::Request::CONNECT);
    auto* query = request.mutable_query();
    query->set_format(ZelvarDataMessage::Query::SQL);
    query->set_outputformat(ZelvarDataMessage::Query::FORMATED);
    auto* connect = request.mutable_connect();
    // The instance name is copied with its full length, while the session id below is cut at its
    // first NUL by cString.
    connect->set_instancename(instance.data(), instance.size());
    connect->set_username(user);
    connect->set_password(password);
    connect->set_driverversion(driverVersion);
    request.set_sessionid(cString(sessionId));

    size_t length = request.ByteSizeLong();
    // An empty request sizes to 0 bytes; asking for at least 1 keeps a zero-byte malloc from
    // returning null and tripping the failure branch. size still records 0 in that case.
    block = static_cast<char*>(std::malloc(length > 0 ? length : 1));
    size = length;
    if (!block) {
        size = 0;
        throw ZVException(ExceptionMessage(),
                          ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "Send buffer allocation failed"),
                          "ZelvarData::ZVSocketClient::sendConnectRequest", "ZVSocketClient", 45);
    }
    request.SerializeToArray(block, static_cast<int>(length));
    SocketBuffer::send(socket, block, static_cast<int32_t>(length), true, 0);
}

// Either returns true or throws; every failure writes outcome's reason first, so finishSession can
// report it.
bool ZVSocketClient::receiveConnectResponse(std::string& sessionId, std::string& serverVersion, char*& block,
                                            uint64_t& capacity, TCPSocket& socket, const std::atomic<bool>& stop,
                                            int32_t replyTimeoutMillis, ConnectOutcome* outcome)
{
    static const char* const fn = "ZelvarData::ZVSocketClient::receiveConnectResponse";
    bool last = false, interrupted = false;
    uint32_t aux = 0;
    const int32_t bound = replyTimeoutMillis > 0 ? replyTimeoutMillis : getHandshakeTimeoutMillis();
    // block and capacity are passed by reference, so whatever buffer the reader leaves in them is
    // the one the pending session later frees. The frame is held to HandshakeFrameBytes and the
    // wait to bound.
    const uint32_t length =
        SocketBuffer::receive(socket, block, capacity, last, aux, stop, interrupted, bound, HandshakeFrameBytes);
    // The reason is set before the throw so that finishSession keeps it instead of its generic
    // text.
    if (interrupted && outcome) outcome->reason = "no answer to the handshake before the connect was stopped";
    if (interrupted)
        throw ZVException(ExceptionMessage(),
                          ExceptionInfo(ZelvarLog::TRACE, ZelvarLog::SOCKETS, "Receive interrupted by quit signal"), fn,
                          "ZVSocketClient", 62);
    // Its parse is held to a few MiB, whatever its fields.
    const size_t estimate = estimateParsedSize(block, length);
    if (estimate > HandshakeParsedCap) {
        if (outcome) outcome->reason = "answered the handshake with a reply too large to read";
        throw ZVException(ExceptionMessage(),
                          ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER,
                                        "Handshake reply of %u bytes would take %zu bytes parsed, more than %zu",
                                        length, estimate, HandshakeParsedCap),
                          fn, "ZVSocketClient", 63);
    }
    ZelvarDataMessage::Respond reply;
    if (!parseRespond(reply, block, length)) {
        if (outcome) outcome->reason = "answered the handshake with a reply that does not parse";
        std::string text = "Error in protobuf parse. Buffer received from host " + host;
        throw ZVException(ExceptionMessage(), ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "%s", text.c_str()),
                          fn, "ZVSocketClient", 68);
    }
    // Any status other than FAILURE counts as accepted.
    if (reply.status() != ZelvarDataMessage::Respond::FAILURE) {
        sessionId = reply.sessionid();
        serverVersion = reply.serverversion();
        return true;
    }
    // answered is set only here, on a refusal; every other failure leaves it false, meaning the
    // server never gave a usable answer.
    if (outcome) {
        outcome->answered = true;
        outcome->reason = "refused the login: " + (reply.error().errormessage().empty() ? std::string("no reason given")
                                                                                        : reply.error().errormessage());
    }
    std::string text = "Error from server " + host + ", " + reply.error().errormessage();
    throw ZVException(ExceptionMessage(), ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "%s", text.c_str()), fn,
                      "ZVSocketClient", 77);
}

int32_t ZVSocketClient::sendQuery(const std::string& sessionId, const std::string& sql, const std::string& hosts,
                                  std::unique_ptr<TCPSocket>& holder, int32_t force, const std::atomic<bool>* stop)
{
    using google::protobuf::internal::WireFormatLite;
    using google::protobuf::io::CodedOutputStream;
    // holder is emptied first, so on every failure path the caller sees an empty holder and a 1.
    holder.reset();
    try {
        std::unique_ptr<TCPSocket> socket(new TCPSocket());
        // A numeric host connects with the address resolved in the constructor, skipping a name
        // lookup for each query.
        if (numeric)
            socket->connect(address, addressText, connectTimeout, stop);
        else
            socket->connect(host, port, connectTimeout, stop);
        socket->setSendTimeout(getSendTimeoutMillis());
        // The request goes out as the bytes before the statement, the
        // statement from the caller's text and the bytes after it: fields are
        // encoded in number order, so the pieces are the whole request's
        // encoding without a copy of the statement. Each thread fills its
        // pieces' messages again, their memory reused: the same fields each
        // time, so nothing is left over from the last request. The two head
        // messages never change and are filled and sized once.
        struct Pieces {
            ZelvarDataMessage::Request head, tail;
            ZelvarDataMessage::Query queryHead, queryTail;
            std::string bytes;
            size_t headSize = 0, queryHeadSize = 0;
        };
        thread_local Pieces pieces;
        // The thread's copy is looked up once: the compiler would look it up
        // again after every call unless the address comes from where it
        // cannot see.
        Pieces* pp = &pieces;
        asm("" : "+r"(pp));
        Pieces& p = *pp;
        // A zero head size marks this thread's first query; the head messages never change, so
        // their sizes stay cached for every later serialize.
        if (p.headSize == 0) {
            p.head.set_type(ZelvarDataMessage::Request::QUERY);
            p.queryHead.set_format(ZelvarDataMessage::Query::SQL);
            p.queryTail.set_outputformat(ZelvarDataMessage::Query::CSV);
            p.headSize = p.head.ByteSizeLong();
            p.queryHeadSize = p.queryHead.ByteSizeLong();
        }
        p.queryTail.mutable_priority()->set_requestmode(force != 0 ? ZelvarDataMessage::Query_QueryPriority::Force
                                                                   : ZelvarDataMessage::Query_QueryPriority::NonForce);
        // The session id is cut at its first NUL here too, matching the connect request.
        p.tail.mutable_sessionid()->assign(sessionId.c_str());
        p.tail.mutable_hosts()->assign(hosts);

        const uint32_t textTag = WireFormatLite::MakeTag(ZelvarDataMessage::Query::kSqlQueryFieldNumber,
                                                         WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
        const uint32_t queryTag = WireFormatLite::MakeTag(ZelvarDataMessage::Request::kQueryFieldNumber,
                                                          WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
        // Each piece's size is counted once; the pieces are then written with
        // the sizes counted.
        const size_t headSize = p.headSize, queryHeadSize = p.queryHeadSize;
        // ByteSizeLong also caches each tail message's size, and SerializeWithCachedSizesToArray
        // uses those cached sizes, so a tail field changed after this line would be written with a
        // stale length. Example: a 200-byte statement with a 2-byte query head, 1-byte tag, 2-byte
        // length varint and 6-byte query tail gives queryLength 211.
        const size_t queryTailSize = p.queryTail.ByteSizeLong(), tailSize = p.tail.ByteSizeLong();
        const size_t queryLength = queryHeadSize + CodedOutputStream::VarintSize32(textTag) +
                                   CodedOutputStream::VarintSize64(sql.size()) + sql.size() + queryTailSize;
        const size_t length = headSize + CodedOutputStream::VarintSize32(queryTag) +
                              CodedOutputStream::VarintSize64(queryLength) + queryLength + tailSize;
        // Thrown inside the try, so an oversized request is logged and returns 1 before anything
        // is written or sent.
        if (length > static_cast<size_t>(INT_MAX))
            throw ZVException(
                ExceptionMessage(),
                ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "Request too large: %zu bytes", length),
                "ZelvarData::ZVSocketClient::sendQuery", "ZVSocketClient", 110);
        // Both pieces in one buffer: the head first, with room for the four
        // varints, then the tail.
        const size_t headRoom = headSize + queryHeadSize + 4 * 10;
        // The buffer only grows and, being thread-local, is reused by the thread's later queries.
        if (p.bytes.size() < headRoom + queryTailSize + tailSize) p.bytes.resize(headRoom + queryTailSize + tailSize);
        uint8_t* const start = reinterpret_cast<uint8_t*>(&p.bytes[0]);
        uint8_t* end = p.head.SerializeWithCachedSizesToArray(start);
        end = CodedOutputStream::WriteVarint32ToArray(queryTag, end);
        end = CodedOutputStream::WriteVarint64ToArray(queryLength, end);
        end = p.queryHead.SerializeWithCachedSizesToArray(end);
        end = CodedOutputStream::WriteVarint32ToArray(textTag, end);
        end = CodedOutputStream::WriteVarint64ToArray(sql.size(), end);
        uint8_t* const tailStart = start + headRoom;
        uint8_t* tailEnd = p.queryTail.SerializeWithCachedSizesToArray(tailStart);
        tailEnd = p.tail.SerializeWithCachedSizesToArray(tailEnd);
        // The statement is sent straight from the caller's string, which therefore must stay alive
        // until sendGathered returns.
        const TCPSocket::Piece body[3] = {
            {reinterpret_cast<const char*>(start), static_cast<size_t>(end - start)},
            {sql.data(), sql.size()},
            {reinterpret_cast<const char*>(tailStart), static_cast<size_t>(tailEnd - tailStart)}};
        SocketBuffer::sendGathered(*socket, body, 3, true, 0, stop);
        // The socket is handed over only after the whole request has been sent.
        holder = std::move(socket);
        return 0;
    } catch (const std::exception& e) {
        // Only the first statementLogLength bytes of the statement are logged, with its full size
        // alongside.
        ZelvarLog::LogMessage(ZelvarLog::ERROR, ZelvarLog::QUERY_EXECUTION_RESOURCE_QUERIES,
                              "Exception caught while sending query:%.*s (%zu bytes), exception message is:%s",
                              ZelvarLog::statementLogLength(sql), sql.data(), sql.size(), getExceptionText(e).c_str());
        return 1;
    } catch (...) {
        ZelvarLog::LogMessage(ZelvarLog::ERROR, ZelvarLog::QUERY_EXECUTION_RESOURCE_QUERIES,
                              "Exception caught while sending query:%.*s (%zu bytes)",
                              ZelvarLog::statementLogLength(sql), sql.data(), sql.size());
        return 1;
    }
}

// The connect takes no stop flag and always uses the host name. The request carries a fixed
// one-character query, an empty session id and the caller's hosts, and any failure returns 1
// without a log entry.
int32_t ZVSocketClient::ping(const std::string& hosts, std::unique_ptr<TCPSocket>& holder)
{
    holder.reset();
    try {
        std::unique_ptr<TCPSocket> socket(new TCPSocket());
        socket->connect(host, port, connectTimeout);
        socket->setSendTimeout(getSendTimeoutMillis());
        ZelvarDataMessage::Request request;
        request.set_type(ZelvarDataMessage::Request::PING);
        auto* query = request.mutable_query();
        query->set_format(ZelvarDataMessage::Query::SQL);
        query->set_sqlquery("d");
        query->set_outputformat(ZelvarDataMessage::Query::CSV);
        request.set_sessionid("");
        request.set_hosts(hosts);
        std::string bytes = request.SerializeAsString();
        SocketBuffer::send(*socket, bytes.data(), static_cast<int32_t>(bytes.size()), true, 0);
        holder = std::move(socket);
        return 0;
    } catch (...) {
        return 1;
    }
}

// No outcome or reply bound is passed, so the wait uses the handshake time-out. The new session id
// lands in the local copy and is dropped, while serverVersion is still filled.
bool ZVSocketClient::reconnect(const std::string& sessionId, std::string& serverVersion, const std::string& instance,
                               const std::string& user, const std::string& password, const std::string& driverVersion,
                               std::string& error, const std::atomic<bool>* stop)
{
    try {
        std::string session = sessionId;
        return openSession(session, serverVersion, instance, user, password, driverVersion, error, stop);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ZelvarData
