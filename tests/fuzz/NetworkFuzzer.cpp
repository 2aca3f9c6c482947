// libFuzzer target for the network side: the bytes a server sends, read by
// the frame reader from a socket, parsed as replies, checked against the
// metadata and decoded cell by cell through the result set, as a fetch
// does. The first byte picks the timestamp encoding; the rest is the
// stream of frames. Every outcome must be rows or a driver error, and the
// reply budget, small here, must be whole again once the result is gone.
#include <sqlext.h>
#include <sqlucode.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "Kit/DSI/IColumns.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/SqlTypeMetadata.h"
#include "tools/ReplyBudget.h"
#include "tools/Socket.h"
#include "tools/StaticObjectsPool.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "Zelvar/ReaderPool.h"
#include "Zelvar/ZVResult.h"

using Simba::RurevEduve::ZVResult;
using Simba::Support::SqlData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 60000) return 0;
    // As an open connection does, keep the reader threads between results:
    // an input costs a socket pair and a result, not a thread.
    static Simba::RurevEduve::ReaderPool::Use keepReaders;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    int sndbuf = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    size_t sent = 0;
    while (sent + 1 < size) {
        ssize_t n = ::write(fds[1], data + 1 + sent, size - 1 - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(fds[1]);  // the server is gone after its last byte
    auto stream = std::make_unique<ZelvarData::ZelvarProtobufResultSet>();
    // Smaller than what many inputs take parsed; its frame cap above it.
    auto budget = std::make_shared<ZelvarData::ReplyBudget>(64u << 10, 512u << 10);
    stream->setBudget(budget);
    stream->addStream(std::make_unique<ZelvarData::TCPSocket>(fds[0]), ZelvarData::RespondHandle(), false);
    try {
        ZVResult result(nullptr, stream.release(), nullptr);
        result.SetTimestampLevel(static_cast<ZelvarData::VersionCheckResult>(data[0] % 3));
        Simba::DSI::IColumns* cols = result.GetSelectColumns();
        const uint16_t n = cols->GetColumnCount();
        for (int row = 0; row < 100000; ++row) {
            try {
                if (!result.Move(Simba::DSI::DSI_DIR_NEXT, 0)) break;
            } catch (const std::exception&) {
                break;
            }
            for (uint16_t c = 0; c < n; ++c) {
                try {
                    SqlData d(cols->GetColumn(c)->GetMetadata()->GetSqlType());
                    result.RetrieveData(c, &d, 0, Simba::Support::RETRIEVE_ALL_DATA);
                    SqlData w(SQL_WVARCHAR);
                    result.RetrieveDataWCHAR(c, &w, 0, Simba::Support::RETRIEVE_ALL_DATA);
                    (void)result.RetrieveDataAsInteger(c);
                } catch (const std::exception&) {
                    // a cell's decoding error belongs to that cell
                }
            }
        }
    } catch (const std::exception&) {
        // refused at the metadata
    }
    if (budget->used() != 0) {
        std::fprintf(stderr, "reply budget: %zu bytes still charged after the result was destroyed\n", budget->used());
        std::abort();
    }
    return 0;
}
