// Two threads making the first parses of the process at the same moment:
// the node-kind tables are filled once and both parses succeed. Its own
// program, so that no earlier parse has filled the tables.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ParserTestSupport.h"

namespace {

using namespace Simba::SQLEngine;

TEST(FirstParse, ConcurrentFirstParsesBothSucceed)
{
    ParserTest::Properties props;
    const auto reader = props.Reader();
    std::atomic<int> ready(0);
    std::atomic<int> succeeded(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < 4) { std::this_thread::yield(); }
            try {
                std::unique_ptr<PSRootParseNode> root(ParseSqlStatement(
                    reader, simba_wstring("SELECT a, COUNT(*) FROM t WHERE b = 1 GROUP BY a"), false));
                if (root && root->GetRoot() != nullptr && root->GetRoot()->GetStringValue().GetAsUTF8() == "SELECT") {
                    succeeded.fetch_add(1);
                }
            } catch (...) {}
        });
    }
    for (auto& t : threads) { t.join(); }
    EXPECT_EQ(4, succeeded.load());
}

}  // namespace
