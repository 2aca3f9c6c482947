// Runs statements and catalog commands against an embedded SQLite database
// and turns the answers into serialized Respond frame bodies.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

struct sqlite3;

namespace zvtest {

enum class TimestampEncoding { Julian, Legacy };

// Takes one serialized Respond body of a reply as soon as it is complete;
// false when the client is gone and the rest of the reply is not wanted.
using FrameSink = std::function<bool(const std::string& body, bool last)>;

// A STATUS frame body, with an error message when `error` is given.
std::string statusFrame(ZelvarDataMessage::Respond::Status status, const std::string* error);

class SqlBackend {
public:
    SqlBackend(const std::string& path, int rowsPerFrame, size_t frameBytes, TimestampEncoding ts,
               const std::string& catalogName);
    ~SqlBackend();

    // Runs a script (several statements); false with `error` set on failure.
    bool runScript(const std::string& sql, std::string& error);
    // Answers a statement or catalog command: metadata, row sets, the last
    // frame flagged; or one STATUS/FAILURE frame. Each frame goes to `sink`
    // once it is full, with the database free for other connections meanwhile.
    void execute(const std::string& sql, const FrameSink& sink);
    // Statements that start with a prefix (any letter case) are answered by
    // running its SQL instead.
    void setCatalogSql(const std::vector<std::pair<std::string, std::string>>& prefixSql) { catalogSql_ = prefixSql; }

private:
    using Out = std::function<bool(std::string&&, bool)>;
    // db and direct (the lock execute holds and a sink for another thread)
    // let a long result be read and sent side by side.
    void runQuery(const std::string& sql, const Out& out, std::unique_lock<std::mutex>* db = nullptr,
                  const Out* direct = nullptr);
    void showSchemas(const Out& out);
    void showTables(const std::string& pattern, const Out& out);
    void showColumns(const std::string& pattern, const Out& out);
    void showPrimaryKeys(const std::string& pattern, const Out& out);
    std::vector<std::string> schemaNames();

    sqlite3* db_ = nullptr;
    std::mutex mutex_;  // the connection is opened without SQLite's own mutex
    int rowsPerFrame_;
    size_t frameBytes_;
    TimestampEncoding ts_;
    std::string catalog_;
    std::vector<std::pair<std::string, std::string>> catalogSql_;
};

// Encodes a wall-clock timestamp text ("YYYY-MM-DD[ HH:MM[:SS[.ffffff]]]").
bool encodeTimestampText(const std::string& text, TimestampEncoding enc, long long& out);
// ODBC search pattern match (% _ and \ escape), ASCII case-insensitive; "*" matches all.
bool patternMatch(const std::string& pattern, const std::string& value);

}  // namespace zvtest
