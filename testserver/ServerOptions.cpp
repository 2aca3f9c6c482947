// Parses the test server's command line into its options, refusing a bad one.
#include "testserver/ServerOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace zvtest {

namespace {

// The function-local static builds the table once, on first use. Parsing looks names up in it, and
// faultName searches it in reverse.
const std::map<std::string, Fault>& faultTable()
{
    static const std::map<std::string, Fault> table = {
        {"busy", Fault::Busy},
        {"busy-always", Fault::BusyAlways},
        {"refuse-login", Fault::RefuseLogin},
        {"close-after", Fault::CloseAfter},
        {"reset", Fault::Reset},
        {"hang", Fault::Hang},
        {"garbage", Fault::Garbage},
        {"empty-frame", Fault::EmptyFrame},
        {"short-frame", Fault::ShortFrame},
        {"oversize", Fault::Oversize},
        {"dribble", Fault::Dribble},
        {"delay", Fault::Delay},
        {"stall", Fault::Stall},
        {"stall-body", Fault::StallBody},
        {"no-read", Fault::NoRead},
        {"busy-mid", Fault::BusyMid},
        {"failure-mid", Fault::FailureMid},
        {"bad-rowset", Fault::BadRowSet},
        {"huge-rows", Fault::HugeRows},
        {"huge-texts", Fault::HugeTexts},
        {"unknown-fields", Fault::UnknownFields},
        {"rows-first", Fault::RowsFirst},
        {"wide-metadata", Fault::WideMetadata},
    };
    return table;
}

// The message goes to stderr and the process exits with status 2, so parseOptions never returns
// with a bad option. [[noreturn]] lets callers skip any return after the call.
[[noreturn]] void usageError(const std::string& text)
{
    std::fprintf(stderr, "zelvar_testserver: %s (see testserver/README.md)\n", text.c_str());
    std::exit(2);
}

// The whole value must parse in base 10 and lie in [lo, hi]. errno is cleared first because strtol
// only sets it on overflow. "80x" stops at 'x', so *end is not '\0' and it is refused. An empty
// value is refused explicitly.
long toLong(const std::string& option, const std::string& value, long lo, long hi)
{
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || errno != 0 || *end != '\0' || v < lo || v > hi)
        usageError("bad value '" + value + "' for " + option);
    return v;
}

}  // namespace

// This is a linear search for the value in the table. A value with no name gives "?".
const char* faultName(Fault f)
{
    for (const auto& [name, value] : faultTable())
        if (value == f) return name.c_str();
    return "?";
}

ServerOptions parseOptions(int argc, char** argv)
{
    ServerOptions o;
    // Options are read from argv[1] on. A value comes either inline after '=' or from the next
    // argument.
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        std::string value;
        auto eq = opt.find('=');
        // Only options starting with "--" split at the first '=', so "--port=8080" gives opt
        // "--port" and value "8080". "-h=1" stays whole and ends up as an unknown option.
        bool hasInline = opt.rfind("--", 0) == 0 && eq != std::string::npos;
        if (hasInline) {
            value = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        }
        // Without an inline value, arg advances i, so the loop skips the consumed value. A value
        // missing at the end of argv exits.
        auto arg = [&]() -> std::string {
            if (hasInline) return value;
            if (i + 1 >= argc) usageError("missing value for " + opt);
            return argv[++i];
        };
        // Flags refuse an inline value. A separate argument after a flag is parsed as the next
        // option.
        auto flag = [&]() {
            if (hasInline) usageError(opt + " takes no value");
        };
        if (opt == "--host")
            o.host = arg();
        else if (opt == "--port")
            o.port = static_cast<int>(toLong(opt, arg(), 0, 65535));
        else if (opt == "--port-file")
            o.portFile = arg();
        else if (opt == "--db")
            o.db = arg();
        else if (opt == "--init-sql")
            o.initScripts.push_back(arg());
        else if (opt == "--exec")
            o.execSql.push_back(arg());
        else if (opt == "--user") {
            // Passing --user also turns on the user check. --password, --password-file and
            // --instance do the same for their own checks.
            o.checkUser = true;
            o.user = arg();
        } else if (opt == "--password") {
            o.checkPassword = true;
            o.password = arg();
        } else if (opt == "--password-file") {
            // At most 4096 bytes are read, and trailing CR and LF are stripped, so a file ending
            // in a newline gives the password without it. An empty file still turns the check on,
            // with an empty password.
            std::string path = arg();
            FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) usageError("cannot read " + path);
            char buf[4096];
            size_t n = std::fread(buf, 1, sizeof buf, f);
            std::fclose(f);
            std::string pw(buf, n);
            while (!pw.empty() && (pw.back() == '\n' || pw.back() == '\r')) pw.pop_back();
            o.checkPassword = true;
            o.password = pw;
        } else if (opt == "--instance") {
            o.checkInstance = true;
            o.instance = arg();
        } else if (opt == "--version")
            o.version = arg();
        else if (opt == "--session-id")
            o.sessionId = arg();
        else if (opt == "--timestamps") {
            // The value is stored before it is checked, but anything other than the three names
            // exits.
            o.timestampEncoding = arg();
            if (o.timestampEncoding != "auto" && o.timestampEncoding != "julian" && o.timestampEncoding != "legacy")
                usageError("--timestamps takes auto, julian or legacy");
        } else if (opt == "--rows-per-frame")
            o.rowsPerFrame = static_cast<int>(toLong(opt, arg(), 1, 10000000));
        else if (opt == "--frame-bytes")
            o.frameBytes = static_cast<size_t>(toLong(opt, arg(), 1, 1LL << 30));
        else if (opt == "--request-log")
            o.requestLog = arg();
        else if (opt == "--catalog-sql") {
            std::string v = arg();
            auto sep = v.find('=');
            // The split is at the first '=', so the SQL part may itself contain '='. An empty
            // prefix is refused. "--catalog-sql=P=SQL" works too, since the inline split has
            // already removed the option name.
            if (sep == std::string::npos || sep == 0) usageError("--catalog-sql takes PREFIX=SQL");
            o.catalogSql.emplace_back(v.substr(0, sep), v.substr(sep + 1));
        } else if (opt == "--fault") {
            std::string name = arg();
            auto it = faultTable().find(name);
            if (it == faultTable().end()) usageError("unknown fault mode '" + name + "'");
            // Each --fault adds to o.faults, so several modes can be combined. Most other options
            // simply overwrite on repeat, while --init-sql, --exec and --catalog-sql append.
            o.faults.insert(it->second);
        } else if (opt == "--fault-on") {
            std::string t = arg();
            // Only the last --fault-on given takes effect.
            if (t == "connect")
                o.faultOn = Target::Connect;
            else if (t == "query")
                o.faultOn = Target::Query;
            else if (t == "ping")
                o.faultOn = Target::Ping;
            else if (t == "any")
                o.faultOn = Target::Any;
            else
                usageError("--fault-on takes connect, query, ping or any");
        } else if (opt == "--fault-skip")
            o.faultSkip = toLong(opt, arg(), 0, 1000000000);
        else if (opt == "--fault-count")
            o.faultCount = toLong(opt, arg(), 0, 1000000000);
        else if (opt == "--fault-frames")
            o.faultFrames = static_cast<int>(toLong(opt, arg(), 0, 1000000000));
        else if (opt == "--fault-size")
            o.faultSize = toLong(opt, arg(), 0, 100000000);
        else if (opt == "--fault-columns")
            o.faultColumns = static_cast<int>(toLong(opt, arg(), 1, 1000));
        else if (opt == "--fault-row-sets")
            o.faultRowSets = toLong(opt, arg(), 0, 1000000);
        else if (opt == "--delay-ms")
            o.delayMs = static_cast<int>(toLong(opt, arg(), 0, 600000));
        else if (opt == "--dribble-us")
            o.dribbleMicros = static_cast<int>(toLong(opt, arg(), 0, 1000000));
        else if (opt == "--refuse-message")
            o.refuseMessage = arg();
        else if (opt == "--idle-timeout")
            o.idleTimeout = static_cast<int>(toLong(opt, arg(), 0, 86400));
        else if (opt == "--max-lifetime")
            o.maxLifetime = static_cast<int>(toLong(opt, arg(), 0, 86400));
        else if (opt == "--no-parent-watch") {
            flag();
            o.parentWatch = false;
        } else if (opt == "--exit-on-stdin-eof") {
            flag();
            o.stdinWatch = true;
        } else if (opt == "--quiet") {
            flag();
            o.quiet = true;
        } else if (opt == "--help" || opt == "-h") {
            // --help exits at once with status 0, so any options after it are never parsed.
            std::printf("usage: zelvar_testserver [options]; see testserver/README.md\n");
            std::exit(0);
        } else
            usageError("unknown option " + opt);
    }
    // Options that were never given keep the defaults of a default-constructed ServerOptions.
    return o;
}

}  // namespace zvtest
