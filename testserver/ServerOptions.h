// Command line of the Zelvar test server.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

enum class Fault {
    Busy,           // SERVER_BUSY to NonForce queries
    BusyAlways,     // SERVER_BUSY to every query, Force included
    RefuseLogin,    // CONNECT answered with FAILURE
    CloseAfter,     // close the connection after --fault-frames frames
    Reset,          // reset (RST) the connection after --fault-frames frames
    Hang,           // read the request, never answer
    Garbage,        // a frame whose body does not parse, after --fault-frames frames
    EmptyFrame,     // a last frame of no body bytes, after --fault-frames frames
    ShortFrame,     // a header promising more bytes than follow, then close
    Oversize,       // a header announcing a body larger than any client accepts
    Dribble,        // every frame one byte at a time
    Delay,          // wait --delay-ms before every frame
    Stall,          // after --fault-frames frames, silence until the client closes
    StallBody,      // after --fault-frames frames, a header and half a body, then silence
    NoRead,         // accept the connection and never read from it
    BusyMid,        // a last SERVER_BUSY status frame after --fault-frames frames
    FailureMid,     // a last FAILURE status frame after --fault-frames frames
    BadRowSet,      // a last row set without columns after --fault-frames frames
    HugeRows,       // QUERY answered by --fault-row-sets row sets of --fault-size rows of empty texts
    HugeTexts,      // QUERY answered by --fault-row-sets row sets of one row, its last cell a --fault-size-byte text
    WideMetadata,   // QUERY answered by metadata of --fault-size columns
    UnknownFields,  // QUERY answered as HugeRows, each row set one row, each column with --fault-size unknown fields
    RowsFirst       // with HugeRows, HugeTexts or UnknownFields: no metadata before the row sets
};

enum class Target { Connect, Query, Ping, Any };

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string portFile;
    std::string db = ":memory:";
    std::vector<std::string> initScripts;
    std::vector<std::string> execSql;

    bool checkUser = false;
    std::string user;
    bool checkPassword = false;
    std::string password;
    bool checkInstance = false;
    std::string instance;

    std::string version = "ZelvarServer 3.4.2 - rev 1";
    std::string sessionId;                   // empty: "session-<host>:<port>"
    std::string timestampEncoding = "auto";  // auto | julian | legacy
    int rowsPerFrame = 1000;
    size_t frameBytes = 1 << 20;  // a row-set frame ends at the row that reaches it
    std::string requestLog;
    std::vector<std::pair<std::string, std::string>> catalogSql;  // command prefix -> SQL that answers it

    std::set<Fault> faults;
    Target faultOn = Target::Query;
    long faultSkip = 0;
    long faultCount = -1;  // -1: every matching request
    int faultFrames = 0;
    long faultSize = 5500000;
    int faultColumns = 1;   // VARCHAR columns of huge-rows/huge-texts
    long faultRowSets = 3;  // row sets of huge-rows/huge-texts
    int delayMs = 100;
    int dribbleMicros = 200;
    std::string refuseMessage = "Login refused by server";

    int idleTimeout = 300;   // seconds without a connection; 0 = none
    int maxLifetime = 3600;  // seconds; 0 = none
    bool parentWatch = true;
    bool stdinWatch = false;
    bool quiet = false;
};

// Parses argv; on a bad command line prints the reason and exits with status 2.
ServerOptions parseOptions(int argc, char** argv);

const char* faultName(Fault f);

}  // namespace zvtest
