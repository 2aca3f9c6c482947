// Runs statements and catalog commands against an embedded SQLite database
// and turns the answers into serialized Respond frame bodies.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace zvtest {

enum class TimestampEncoding { Julian, Legacy };

struct Reply {
    bool ok = false;
    std::string error;                // the server's message when !ok
    std::vector<std::string> frames;  // serialized Respond bodies, metadata first
};

class SqlBackend {
public:
    SqlBackend(const std::string& path, int rowsPerFrame, TimestampEncoding ts,
               const std::string& catalogName);
    ~SqlBackend();

    // Runs a script (several statements); false with `error` set on failure.
    bool runScript(const std::string& sql, std::string& error);
    Reply execute(const std::string& sql);

private:
    Reply runQuery(const std::string& sql);
    Reply showSchemas();
    Reply showTables(const std::string& pattern);
    Reply showColumns(const std::string& pattern);
    Reply showPrimaryKeys(const std::string& pattern);
    std::vector<std::string> schemaNames();

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    int rowsPerFrame_;
    TimestampEncoding ts_;
    std::string catalog_;
};

// Encodes a wall-clock timestamp text ("YYYY-MM-DD[ HH:MM[:SS[.ffffff]]]").
bool encodeTimestampText(const std::string& text, TimestampEncoding enc, long long& out);
// ODBC search pattern match (% _ and \ escape), ASCII case-insensitive; "*" matches all.
bool patternMatch(const std::string& pattern, const std::string& value);

}  // namespace zvtest
