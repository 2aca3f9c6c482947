// Runs statements and catalog commands against an embedded SQLite database
// and turns the answers into serialized Respond frame bodies.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zvtest {

enum class TimestampEncoding { Julian, Legacy };

// Takes one serialized Respond body of a reply as soon as it is complete;
// false when the client is gone and the rest of the reply is not wanted.
using FrameSink = std::function<bool(const std::string& body, bool last)>;

// A STATUS frame body, with an error message when `error` is given.
std::string statusFrame(ZelvarDataMessage::Respond::Status status, const std::string* error);

// One connection writes (and reads while readers would not see what it
// sees); every other query reads on a connection of its own from a pool.
// A file database is put in WAL mode for that, and ":memory:" is a file of
// the process's own, removed at exit; a database that cannot be shared
// (an in-memory URI) has the one connection only.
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
    // Removes the file of the in-memory database; the process is ending.
    void removeOwnFiles();
    // Whether queries may read on connections of their own.
    bool readersShared() const { return readersShared_.load(std::memory_order_acquire); }

private:
    using Out = std::function<bool(std::string&&, bool)>;
    void runQuery(const std::string& sql, const Out& out);
    // Steps st to its end and streams its reply (held when not last); false
    // once the reply is answered (the last statement, a failure, a client gone).
    bool streamStatement(sqlite3* db, sqlite3_stmt* st, bool last, const Out& out, std::vector<std::string>& held);
    // Answers one reading statement on a reader; false (nothing sent) when it
    // is not one.
    bool runOnReader(const std::string& sql, const FrameSink& sink);
    // After a statement of the writer (null: a script): whether readers still
    // see what it sees. Holds mutex_.
    void noteWriterState(sqlite3_stmt* st);
    sqlite3* takeReader();
    void giveBack(sqlite3* reader);
    void showSchemas(const Out& out);
    void showTables(const std::string& pattern, const Out& out);
    void showColumns(const std::string& pattern, const Out& out);
    void showPrimaryKeys(const std::string& pattern, const Out& out);
    std::vector<std::string> schemaNames();

    static constexpr size_t kIdleReaders = 16;

    sqlite3* db_ = nullptr;  // the writer
    std::mutex mutex_;       // the writer is opened without SQLite's own mutex
    std::string readPath_;   // the database file readers open; empty: no readers
    std::string ownDir_;     // the folder of the in-memory database's file
    sqlite3_stmt* stateQuery_ = nullptr;
    bool pragmaRun_ = false;
    std::atomic<bool> readersShared_{false};
    std::mutex readersMutex_;
    std::vector<sqlite3*> idleReaders_;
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
