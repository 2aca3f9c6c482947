// A result over a reply read from a socket: every row of every frame comes
// once and in order, whether the executing thread read the whole reply or a
// reader thread took the rest of it through the queue, and a cursor closed
// part-way ends the reader.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/RawPeer.h"
#include "tools/Socket.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "Zelvar/ReaderPool.h"
#include "Zelvar/ZVResult.h"

using Simba::RurevEduve::ZVResult;
using ZelvarDataMessage::Respond;

namespace {

std::string MetadataBytes()
{
    Respond r;
    r.set_type(Respond::RESULT_METADATA);
    r.set_status(Respond::SUCCESS);
    r.set_serialno(1);
    ZelvarDataMessage::ColumnMetaData* c = r.mutable_metadata()->add_columnmetadata();
    c->set_name("n");
    c->set_label("n");
    c->set_type(ZelvarDataMessage::INTEGER);
    return r.SerializeAsString();
}

// A row set of rows values counting on from first.
std::string RowsBytes(int serial, int first, int rows)
{
    Respond r;
    r.set_type(Respond::RESULT);
    r.set_status(Respond::SUCCESS);
    r.set_serialno(serial);
    r.mutable_rows()->set_size(rows);
    ZelvarDataMessage::Column* c = r.mutable_rows()->add_column();
    c->set_number(0);
    for (int i = 0; i < rows; ++i) {
        c->add_isnull(false);
        c->add_value32(first + i);
    }
    return r.SerializeAsString();
}

struct ReplyCase {
    const char* name;
    std::vector<int> frames;  // rows of each frame after the metadata (an empty one ends the rows)
    int closeAfter;           // rows fetched before the cursor is closed; -1: all
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> ManyFrames()
{
    // More frames than the queue holds.
    std::vector<int> f;
    for (int i = 0; i < 3 * ZVResult::QueueCapacity; ++i) f.push_back(i % 4 + 1);
    return f;
}

class ResultRows : public ::testing::TestWithParam<ReplyCase> {
protected:
    Simba::RurevEduve::ReaderPool::Use keepReaders;
};

TEST_P(ResultRows, EveryRowOnceInOrder)
{
    const ReplyCase& c = GetParam();
    std::string bytes = rawpeer::frame(MetadataBytes(), c.frames.empty());
    int total = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        bytes += rawpeer::frame(RowsBytes(static_cast<int>(i) + 2, total + 1, c.frames[i]), i + 1 == c.frames.size());
        total += c.frames[i];
    }
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int sndbuf = static_cast<int>(bytes.size()) + (1 << 16);
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    // Written from a thread of its own: the reply may be larger than the socket holds.
    std::thread server([&] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fds[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    auto stream = std::make_unique<ZelvarData::ZelvarProtobufResultSet>();
    stream->addStream(std::make_unique<ZelvarData::TCPSocket>(fds[0]), ZelvarData::RespondHandle(), false);
    {
        ZVResult result(nullptr, stream.release(), nullptr);
        ASSERT_EQ(result.GetSelectColumns()->GetColumnCount(), 1);
        result.ReadFirstResult();
        EXPECT_TRUE(result.FirstResultSignalled());
        const int want = c.closeAfter < 0 ? total : c.closeAfter;
        int got = 0;
        while (got < want && result.Move(Simba::DSI::DSI_DIR_NEXT, 0)) {
            ++got;
            EXPECT_EQ(result.RetrieveDataAsInteger(0), got);
        }
        EXPECT_EQ(got, want);
        if (c.closeAfter >= 0) result.RequestClose();
        EXPECT_FALSE(result.Move(Simba::DSI::DSI_DIR_NEXT, 0));
    }  // the reader, if any, has ended here
    server.join();
}

INSTANTIATE_TEST_SUITE_P(Replies, ResultRows,
                         ::testing::Values(ReplyCase{"metadata_only", {}, -1}, ReplyCase{"one_empty_frame", {0}, -1},
                                           ReplyCase{"one_frame", {3}, -1}, ReplyCase{"two_frames", {2, 1}, -1},
                                           ReplyCase{"rows_then_empty", {4, 0}, -1},
                                           ReplyCase{"many_frames", ManyFrames(), -1},
                                           ReplyCase{"one_frame_closed", {3}, 1},
                                           ReplyCase{"many_frames_closed", ManyFrames(), 5}),
                         [](const ::testing::TestParamInfo<ReplyCase>& i) { return std::string(i.param.name); });

}  // namespace
