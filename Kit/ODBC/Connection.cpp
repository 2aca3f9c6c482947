// Connecting (SQLConnect, SQLDriverConnect, SQLBrowseConnect), connection
// attributes, SQLGetInfo, SQLGetFunctions and SQLNativeSql.
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/IConnection.h"
#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/ConnectionString.h"
#include "Kit/ODBC/Connection.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Registry.h"
#include "Kit/ODBC/Statement.h"
#include "Kit/ODBC/Info.h"
#include "Kit/ODBC/Text.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/IniFile.h"

#include <odbcinst.h>
#include <sqlspi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace Simba {
namespace ODBC {

// A connection holds its environment through a shared pointer, so the environment outlives every
// connection made on it.
Connection::Connection(std::shared_ptr<Environment> e) : Handle(HandleType::Dbc), env(std::move(e))
{
    // The ODBC version is copied once, when the handle is made; a later change to the
    // environment's version does not reach this connection.
    odbcVersion = env->odbcVersion;
}

Connection::~Connection()
{
    // The DSI connection is destroyed first, before env->mutex is taken, so its teardown never
    // runs under the environment's lock.
    dsi.reset();
    std::lock_guard<HandleMutex> lock(env->mutex);
    auto& v = env->connections;
    // The handle is looked up rather than assumed present; a connection missing from
    // env->connections is simply not erased.
    const auto it = std::find(v.begin(), v.end(), this);
    if (it != v.end()) v.erase(it);
}

// Keys compare ignoring case and the first match wins; a missing key and an empty value both give
// the empty string, which is what the DATABASE-then-Instance and SERVER-then-Host fallbacks rely
// on.
std::string Connection::SettingValue(const char* key) const
{
    for (const auto& kv : settings)
        if (EqualsNoCase(kv.first, key)) return kv.second;
    return std::string();
}

namespace {

// Keys compare ignoring case, and an existing key keeps its first spelling. With overwrite false
// the earlier value stays, so whatever was put first wins; with overwrite true the last value
// given wins.
void Put(Settings& s, const std::string& key, const std::string& value, bool overwrite)
{
    for (auto& kv : s)
        if (EqualsNoCase(kv.first, key)) {
            if (overwrite) kv.second = value;
            return;
        }
    s.emplace_back(key, value);
}

// Reads every key of a data source from odbc.ini through the installer library,
// without a lock: read again while a file moved meanwhile, so that the keys come
// from one whole file, not from two.
void ReadDsn(const std::string& dsn, Settings& out)
{
    // No data source name means no odbc.ini lookup at all.
    if (dsn.empty()) return;
    struct Read {
        const std::string& dsn;
        Settings keys;
    } read{dsn, {}};
    // The callback gets the Read struct back through the void* context, since it is a capture-free
    // lambda passed as a plain function pointer.
    Support::ReadInstallerFilesStable(
        [](void* context) {
            Read& r = *static_cast<Read*>(context);
            // The callback may run more than once, so each run starts from an empty list rather
            // than adding to the keys of an earlier read.
            r.keys.clear();
            std::vector<std::string> names;
            // If the section's key names cannot be read, the result is an empty list, not an
            // error.
            if (!Support::ReadProfileNames(r.dsn.c_str(), "odbc.ini", names)) return;
            for (const std::string& key : names) {
                // Each value is read into a fresh 4096-byte buffer.
                std::vector<char> value(4096);
                // The default "" means a key whose value cannot be read is kept with an empty
                // value.
                SQLGetPrivateProfileString(r.dsn.c_str(), key.c_str(), "", value.data(), static_cast<int>(value.size()),
                                           "odbc.ini");
                r.keys.emplace_back(key, value.data());
            }
        },
        &read);
    // The file's keys are merged without overwrite, so keys already in out (the caller's arguments
    // or connection-string attributes) take precedence over odbc.ini.
    for (const auto& kv : read.keys) Put(out, kv.first, kv.second, false);
}

void CheckNotConnected(Connection& c)
{
    // A second connect on an open connection fails with 08002 before any setting is read.
    if (c.connected) Throw(DIAG_CONN_NAME_IN_USE);
}

// How long a connect stopped by the login timeout has to end and say why.
constexpr std::chrono::milliseconds kStoppedConnectGrace{1000};

// Runs the driver's connect, bounded by the login timeout. A connect that
// outlives the timeout keeps its own DSI connection and environment until
// it ends; the handle gets a fresh one.
void ConnectBounded(Connection& c, const std::shared_ptr<Bridge::DriverSettings>& settings)
{
    // A timeout of 0 means no bound: the connect runs on the caller's thread, and its exceptions
    // propagate directly.
    if (c.loginTimeout == 0) {
        Bridge::Connect(*c.dsi, *settings);
        return;
    }
    // Shared lives on the heap and is owned by both the caller and the worker, so whichever side
    // finishes last frees it. env keeps the environment alive while an abandoned connect is still
    // running.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
        std::shared_ptr<Environment> env;
        std::unique_ptr<DSI::IConnection> abandoned;
    };
    auto shared = std::make_shared<Shared>();
    shared->env = c.env;
    // The worker gets a raw pointer: c.dsi keeps ownership unless it is moved into
    // shared->abandoned.
    DSI::IConnection* dsi = c.dsi.get();
    std::thread worker([shared, dsi, settings]() {
        std::exception_ptr err;
        try {
            Bridge::Connect(*dsi, *settings);
        } catch (...) {
            err = std::current_exception();
        }
        // Taking the abandoned connection under the lock, and destroying it only when the lambda
        // returns, runs the DSI connection's destructor on the worker thread after the mutex is
        // released.
        std::unique_ptr<DSI::IConnection> drop;
        {
            std::lock_guard<std::mutex> lock(shared->m);
            shared->error = err;
            shared->done = true;
            drop = std::move(shared->abandoned);
            shared->cv.notify_all();
        }
    });
    std::unique_lock<std::mutex> lock(shared->m);
    // The predicate covers a worker that finished before the wait began and spurious wakeups. For
    // example, loginTimeout 5 waits at most 5 seconds.
    bool finished = shared->cv.wait_for(lock, std::chrono::seconds(c.loginTimeout), [&] { return shared->done; });
    if (!finished) {
        // The late connect is told to stop; it ends within its next wait,
        // and what it found by then (each server's reason) goes into the
        // time-out's text. One that does not end soon is left behind.
        dsi->OnCancel();
        // After the cancel, the caller waits up to kStoppedConnectGrace (1000 ms) more for the
        // worker to report.
        const bool ended = shared->cv.wait_for(lock, kStoppedConnectGrace, [&] { return shared->done; });
        std::string found;
        // Only an ErrorException contributes its text; any other exception is swallowed, and the
        // generic message is used.
        if (ended && shared->error) {
            try {
                std::rethrow_exception(shared->error);
            } catch (const Support::ErrorException& e) {
                found = Bridge::ErrorText(e);
            } catch (...) {}
        }
        // This runs while holding the lock the worker needs to set done, so the worker either has
        // not reached its block yet and will take the connection at its move, or it has already
        // finished and ended is true.
        if (!ended) shared->abandoned = std::move(c.dsi);
        lock.unlock();
        // A finished worker is joined; one still running is detached, since it keeps a pointer to
        // the DSI connection it now owns through shared.
        if (ended)
            worker.join();
        else
            worker.detach();
        // The handle gets a fresh DSI connection to replace the one it gave up or that failed.
        Bridge::NewConnection(c);
        // HYT00: the plain text when nothing was learned, otherwise the lead text followed by the
        // worker's error text.
        Throw(DIAG_TIMEOUT_EXPIRED,
              found.empty() ? std::string("Login timeout expired") : DSI::kLoginTimeoutLead + found);
    }
    // The lock is released before joining, then the worker's exception, if any, is rethrown on the
    // caller's thread.
    lock.unlock();
    worker.join();
    if (shared->error) std::rethrow_exception(shared->error);
}

void Connected(Connection& c, const Settings& settings, const std::string& dsn)
{
    // Called only after a connect succeeded: the settings and DSN are kept for SettingValue and
    // SQLGetInfo, and any browse in progress ends.
    c.settings = settings;
    c.dsn = dsn;
    c.connected = true;
    // A new connection starts with no unsent-commit changes recorded.
    c.changedData.store(false);
    c.browsing = false;
    c.browseState.clear();
}

std::string OutConnectionString(const Settings& settings, const std::string& dsn, const std::string& driver)
{
    // DSN comes first when there is one; DRIVER is written only when there is no DSN.
    std::vector<ConnAttr> attrs;
    if (!dsn.empty())
        attrs.push_back(ConnAttr{"DSN", dsn, false});
    else if (!driver.empty())
        attrs.push_back(ConnAttr{"DRIVER", driver, true});
    // DSN and DRIVER in the settings are skipped so they are not written twice. Keys merged in
    // from odbc.ini are written too. For example, settings DSN=x, uid=u, pwd=p give DSN=x, uid=u,
    // then PWD=p.
    for (const auto& kv : settings) {
        if (EqualsNoCase(kv.first, "DSN") || EqualsNoCase(kv.first, "DRIVER")) continue;
        // The password spelt "PWD", as DSN and DRIVER are spelt: the spelling
        // unixODBC's trace masks when the text is given again as input.
        attrs.push_back(ConnAttr{EqualsNoCase(kv.first, "PWD") ? std::string("PWD") : kv.first, kv.second, false});
    }
    return ConnectionString::Build(attrs);
}

// Settings from a connection string: the data source's keys under the
// string's own attributes.
void SettingsFromString(const std::string& text, bool wide, Settings& settings, std::string& dsn, std::string& driver)
{
    std::vector<ConnAttr> attrs;
    std::string error;
    // A string the parser rejects fails with HY000 and the parser's error text.
    if (!ConnectionString::Parse(text, attrs, error)) Throw(DIAG_GENERAL_ERROR, "Invalid connection string: " + error);
    // Narrow text is UTF-8, wide text UTF-16: a bad keyword or value is
    // named by its keyword alone, never by a place inside the value (a
    // password's).
    for (const auto& a : attrs) {
        RequireWellFormed(a.key, "A keyword of the connection string", wide);
        RequireWellFormed(a.value, "The value of the connection string keyword " + a.key, wide);
    }
    for (const auto& a : attrs) {
        // A repeated DSN or DRIVER keyword, like any repeated key, ends with its last value,
        // because Put overwrites here.
        if (EqualsNoCase(a.key, "DSN"))
            dsn = a.value;
        else if (EqualsNoCase(a.key, "DRIVER"))
            driver = a.value;
        Put(settings, a.key, a.value, true);
    }
    // The data source's keys are added last and never replace the string's own attributes.
    if (!dsn.empty()) ReadDsn(dsn, settings);
}

}  // namespace

namespace Api {

SQLRETURN Connect(SQLHDBC h, StrArg dsnArg, StrArg uid, StrArg pwd)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
        CheckNotConnected(c);
        std::string dsn = dsnArg.Get("ServerName");
        // An empty server name selects the DEFAULT data source.
        if (dsn.empty()) dsn = "DEFAULT";
        Settings settings;
        settings.emplace_back("DSN", dsn);
        // A null user or password argument becomes empty, and empty ones are not put, so
        // odbc.ini's UID or PWD can still apply.
        const std::string user = uid.IsNull() ? std::string() : uid.Get("UserName", true);
        const std::string password = pwd.IsNull() ? std::string() : pwd.Get("Authentication", true);
        if (!user.empty()) Put(settings, "UID", user, true);
        if (!password.empty()) Put(settings, "PWD", password, true);
        // The arguments are put before the file is read, so they take precedence over the file's
        // keys.
        ReadDsn(dsn, settings);
        const auto driverSettings = Bridge::MakeDriverSettings(settings);
        Bridge::MissingSettings(c, *driverSettings);
        ConnectBounded(c, driverSettings);
        // Reached only if the connect did not throw; on failure connected stays false and no
        // settings are kept.
        Connected(c, settings, dsn);
        return SQL_SUCCESS;
    });
}

SQLRETURN DriverConnect(SQLHDBC h, SQLHWND wnd, StrArg in, OutStr out, SQLSMALLINT* outLen, SQLUSMALLINT completion)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) -> SQLRETURN {
        CheckNotConnected(c);
        // The completion value is checked first (HY110), before the buffer length or the string.
        if (completion != SQL_DRIVER_NOPROMPT && completion != SQL_DRIVER_COMPLETE && completion != SQL_DRIVER_PROMPT &&
            completion != SQL_DRIVER_COMPLETE_REQUIRED)
            Throw(DIAG_INVALID_DRIVER_COMPLETION);
        // A negative output buffer length fails with HY090 before anything is parsed.
        if (out.cap < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        Settings settings;
        std::string dsn, driver;
        SettingsFromString(in.Raw(), in.wide, settings, dsn, driver);
        const auto driverSettings = Bridge::MakeDriverSettings(settings);
        std::vector<MissingSetting> missing = Bridge::MissingSettings(c, *driverSettings);
        // Prompting needs a window and a completion other than NOPROMPT. SQL_DRIVER_PROMPT always
        // prompts; COMPLETE and COMPLETE_REQUIRED prompt only when settings are missing. A false
        // result from Prompt returns SQL_NO_DATA without connecting.
        bool canPrompt = wnd != nullptr && completion != SQL_DRIVER_NOPROMPT;
        if (canPrompt && (completion == SQL_DRIVER_PROMPT || !missing.empty())) {
            if (!Bridge::Prompt(c, *driverSettings, settings, wnd, completion == SQL_DRIVER_COMPLETE_REQUIRED))
                return SQL_NO_DATA;
        }
        ConnectBounded(c, driverSettings);
        Connected(c, settings, dsn);
        // The output string is built from the settings after any prompt, since Prompt was given
        // the settings by reference.
        std::string outText = OutConnectionString(settings, dsn, driver);
        AppBuffer::Length(outLen, PutString(c, outText, out));
        return SQL_SUCCESS;
    });
}

SQLRETURN BrowseConnect(SQLHDBC h, StrArg in, OutStr out, SQLSMALLINT* outLen)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) -> SQLRETURN {
        CheckNotConnected(c);
        if (out.cap < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        // Each later call's text is appended after the stored text, so with overwrite a repeated
        // keyword takes its newest value. For example, DSN=x, then UID=u, is parsed as
        // DSN=x;UID=u.
        std::string text = c.browsing ? c.browseState + ";" + in.Raw() : in.Raw();
        Settings settings;
        std::string dsn, driver;
        try {
            SettingsFromString(text, in.wide, settings, dsn, driver);
            const auto driverSettings = Bridge::MakeDriverSettings(settings);
            std::vector<MissingSetting> missing = Bridge::MissingSettings(c, *driverSettings);
            // While settings are missing, the collected text is stored and the caller gets
            // SQL_NEED_DATA with the list of what is still wanted.
            if (!missing.empty()) {
                c.browsing = true;
                c.browseState = text;
                std::string ask;
                for (const auto& m : missing) {
                    if (!ask.empty()) ask += ";";
                    const std::string key =
                        Support::ToAnsiString(c.dsi->GetBrowseKey(Support::simba_wstring::FromUTF8(m.key)));
                    // Each entry is [*]key:label=value, where * marks an optional one. For
                    // example, a required UID labelled User with no values gives UID:User=?, and
                    // an optional Mode with values a and b gives *Mode:Mode={a,b}.
                    ask += (m.required ? "" : "*") + key + ":" + m.label + "=";
                    // A value list holding only ? is treated like no list.
                    if (m.values.empty() || (m.values.size() == 1 && m.values[0] == "?")) {
                        ask += "?";
                    } else {
                        ask += "{";
                        for (size_t i = 0; i < m.values.size(); ++i) ask += (i ? "," : "") + m.values[i];
                        ask += "}";
                    }
                }
                AppBuffer::Length(outLen, PutString(c, ask, out));
                return SQL_NEED_DATA;
            }
            ConnectBounded(c, driverSettings);
        } catch (...) {
            c.browsing = false;
            c.browseState.clear();
            throw;
        }
        Connected(c, settings, dsn);
        AppBuffer::Length(outLen, PutString(c, OutConnectionString(settings, dsn, driver), out));
        return SQL_SUCCESS;
    });
}

SQLRETURN Disconnect(SQLHDBC h)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
        // Disconnect is accepted while connected or while a browse is in progress; otherwise it
        // fails with 08003.
        if (!c.connected && !c.browsing) Throw(DIAG_CONN_NOT_OPEN);
        // Statements are freed before the browse state and the connection are cleared.
        FreeStatements(c);
        c.browsing = false;
        c.browseState.clear();
        // Only a completed connect reaches Bridge::Disconnect; ending a browse only clears the
        // collected text.
        if (c.connected) {
            c.connected = false;
            Bridge::Disconnect(c);
        }
        return SQL_SUCCESS;
    });
}

namespace {

// The value SQLSetConnectAttr was given: as a number, and as the pointer
// with its length in bytes for the character attributes.
struct ConnAttrArg {
    SQLPOINTER v;
    SQLINTEGER len;
    bool wide;
    // n is the pointer argument's value cut to 32 bits, the form in which ODBC passes integer
    // attributes.
    SQLUINTEGER n;
};

// What SQLGetConnectAttr answers: a number (SQLUINTEGER), a pointer or a text.
struct ConnAttrValue {
    // For pointer attributes the pointer travels in n.
    SQLULEN n = 0;
    std::string s;
};

// One connection attribute SQLSetConnectAttr takes and SQLGetConnectAttr
// reads. A row with set runs it; one without takes only its fixed value:
// another value gets `otherwise` with `message` (a warning keeps the value,
// an error refuses the call). A row without get reads its fixed value.
struct ConnAttrEntry {
    SQLINTEGER attr;
    AttrForm form;
    // A row whose set is NotSettable refuses every value with HY092, instead of comparing it with
    // fixed.
    SQLRETURN (*set)(Connection& c, const ConnAttrArg& a) = nullptr;
    ConnAttrValue (*get)(const Connection& c) = nullptr;
    SQLUINTEGER fixed = 0;
    SqlStateId otherwise = DIAG_GENERAL_ERROR;
    const char* message = nullptr;
};

// Rows built here have neither set nor get, so reads return value and writes are compared with it.
constexpr ConnAttrEntry Fixed(SQLINTEGER attr, SQLUINTEGER value, SqlStateId otherwise, const char* message,
                              AttrForm form = AttrForm::Number)
{
    return {attr, form, nullptr, nullptr, value, otherwise, message};
}

ConnAttrValue Number(SQLULEN n) { return ConnAttrValue{n, std::string()}; }
ConnAttrValue Text(std::string s) { return ConnAttrValue{0, std::move(s)}; }

// A character attribute's text; its length is in bytes, also for the wide form.
std::string TextOf(const ConnAttrArg& a, const char* name)
{
    // The length is in bytes, so wide text converts it to characters: 10 bytes of SQLWCHAR with
    // 2-byte units gives 5. Zero and negative lengths (such as SQL_NTS) pass through unchanged.
    SQLINTEGER units = (a.wide && a.len > 0) ? a.len / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)) : a.len;
    return StrArg{a.v, units, a.wide}.Get(name);
}

// Read-only attributes.
SQLRETURN NotSettable(Connection&, const ConnAttrArg&) { Throw(DIAG_INVALID_ATTR_OPT); }

SQLRETURN SetAccessMode(Connection& c, const ConnAttrArg& a)
{
    // Only the two access modes are accepted (HY024).
    if (a.n != SQL_MODE_READ_ONLY && a.n != SQL_MODE_READ_WRITE) Throw(DIAG_INVALID_ATTR_VALUE);
    InfoValue mode;
    // Asking for read-write on a source whose property reports read-only gives 01S02, and the
    // property is not written, so the mode stays read-only.
    if (a.n == SQL_MODE_READ_WRITE && Bridge::ConnProperty(c, DSI::DSI_CONN_ACCESS_MODE, mode) &&
        mode.n == SQL_MODE_READ_ONLY)
        return c.Warn(DIAG_OPT_VAL_CHANGED, "The data source is read-only; the access mode stays read-only");
    Bridge::SetConnPropertyU32(c, DSI::DSI_CONN_ACCESS_MODE, a.n);
    return SQL_SUCCESS;
}

// A property of the data store's connection, or `otherwise` when it has none.
ConnAttrValue Property(const Connection& c, Support::simba_int32 id, SQLULEN otherwise)
{
    InfoValue iv;
    // ConnProperty takes a non-const connection, hence the const_cast; the value is narrowed to 32
    // bits before it is widened to SQLULEN.
    return Number(Bridge::ConnProperty(const_cast<Connection&>(c), id, iv) ? static_cast<SQLUINTEGER>(iv.n)
                                                                           : otherwise);
}

SQLRETURN SetCurrentCatalog(Connection& c, const ConnAttrArg& a)
{
    std::string name = TextOf(a, "SQL_ATTR_CURRENT_CATALOG");
    // Before connecting, the name is only stored and read back.
    if (!c.connected) {
        c.currentCatalog = name;
        return SQL_SUCCESS;
    }
    // Once connected, the catalog is DATABASE, or Instance when DATABASE is empty. A name that
    // differs, ignoring case, gets 01S02, and nothing changes.
    std::string current = c.SettingValue("DATABASE");
    if (current.empty()) current = c.SettingValue("Instance");
    if (!EqualsNoCase(name, current))
        return c.Warn(DIAG_OPT_VAL_CHANGED, "The catalog of a connection cannot change; it stays " + current);
    return SQL_SUCCESS;
}

ConnAttrValue CurrentCatalog(const Connection& c)
{
    if (!c.connected) return Text(c.currentCatalog);
    std::string name = c.SettingValue("DATABASE");
    return Text(name.empty() ? c.SettingValue("Instance") : name);
}

SQLRETURN ResetConnection(Connection& c, const ConnAttrArg& a)
{
    // Only SQL_RESET_CONNECTION_YES is accepted.
    if (a.n != SQL_RESET_CONNECTION_YES) Throw(DIAG_INVALID_ATTR_VALUE);
    // Statements are freed, then autocommit, the change flag, metadataId and the Driver Manager
    // attributes return to their defaults before the bridge resets the DSI side. The login
    // timeout, quiet mode and current catalog are not touched.
    FreeStatements(c);
    c.autocommit = SQL_AUTOCOMMIT_ON;
    c.changedData.store(false);
    c.metadataId = SQL_FALSE;
    c.manager = Connection::ManagerAttrs();
    Bridge::ResetConnection(c);
    return SQL_SUCCESS;
}

// Statement attributes set on the connection (ODBC 2 style) are not here:
// they are the Driver Manager's to keep.
// clang-format off
const ConnAttrEntry kConnAttrs[] = {
    {SQL_ATTR_AUTOCOMMIT, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN {
         // Only the two auto-commit values are accepted (HY024).
         if (a.n != SQL_AUTOCOMMIT_ON && a.n != SQL_AUTOCOMMIT_OFF) Throw(DIAG_INVALID_ATTR_VALUE);
         // Turning auto-commit on commits.
         if (a.n == SQL_AUTOCOMMIT_ON) c.changedData.store(false);
         c.autocommit = a.n;
         return SQL_SUCCESS;
     },
     [](const Connection& c) { return Number(c.autocommit); }},
    {SQL_ATTR_ACCESS_MODE, AttrForm::Number, SetAccessMode,
     [](const Connection& c) { return Property(c, DSI::DSI_CONN_ACCESS_MODE, SQL_MODE_READ_WRITE); }},
    {SQL_ATTR_LOGIN_TIMEOUT, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN {
         // The login timeout can only change before connecting (HY011), since ConnectBounded reads
         // it at connect time.
         if (c.connected) Throw(DIAG_ATTR_CANT_BE_SET_NOW);
         c.loginTimeout = a.n;
         return SQL_SUCCESS;
     },
     [](const Connection& c) { return Number(c.loginTimeout); }},
    Fixed(SQL_ATTR_CONNECTION_TIMEOUT, 0, DIAG_OPT_VAL_CHANGED,
          "Connection timeouts are not supported; the value stays 0"),
    {SQL_ATTR_CURRENT_CATALOG, AttrForm::Text, SetCurrentCatalog, CurrentCatalog},
    {SQL_ATTR_METADATA_ID, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN {
         // Any nonzero value counts as SQL_TRUE.
         c.metadataId = a.n ? SQL_TRUE : SQL_FALSE;
         return SQL_SUCCESS;
     },
     [](const Connection& c) { return Number(c.metadataId); }},
    // The data source has no transactions.
    Fixed(SQL_ATTR_TXN_ISOLATION, 0, DIAG_OPT_VAL_CHANGED,
          "Transactions are not supported; the isolation level stays 0"),
    Fixed(SQL_ATTR_PACKET_SIZE, 0, DIAG_OPT_VAL_CHANGED, "The packet size is the server's; the value stays 0"),
    {SQL_ATTR_QUIET_MODE, AttrForm::Pointer,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN {
         // The pointer is stored as given and read back unchanged; nothing here dereferences it.
         c.quietMode = a.v;
         return SQL_SUCCESS;
     },
     [](const Connection& c) { return Number(reinterpret_cast<SQLULEN>(c.quietMode)); }},
    {SQL_ATTR_ODBC_CURSORS, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN { c.manager.odbcCursors = a.n; return SQL_SUCCESS; },
     [](const Connection& c) { return Number(c.manager.odbcCursors); }},
    {SQL_ATTR_TRACE, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN { c.manager.trace = a.n; return SQL_SUCCESS; },
     [](const Connection& c) { return Number(c.manager.trace); }},
    {SQL_ATTR_TRACEFILE, AttrForm::Text,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN { c.manager.traceFile = TextOf(a, "SQL_ATTR_TRACEFILE"); return SQL_SUCCESS; },
     [](const Connection& c) { return Text(c.manager.traceFile); }},
    {SQL_ATTR_TRANSLATE_LIB, AttrForm::Text,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN { c.manager.translateLib = TextOf(a, "SQL_ATTR_TRANSLATE_LIB"); return SQL_SUCCESS; },
     [](const Connection& c) { return Text(c.manager.translateLib); }},
    {SQL_ATTR_TRANSLATE_OPTION, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN { c.manager.translateOption = a.n; return SQL_SUCCESS; },
     [](const Connection& c) { return Number(c.manager.translateOption); }},
    {SQL_ATTR_ANSI_APP, AttrForm::Number,
     [](Connection& c, const ConnAttrArg& a) -> SQLRETURN { c.manager.ansiApp = a.n; return SQL_SUCCESS; },
     [](const Connection& c) { return Number(c.manager.ansiApp); }},
    {SQL_ATTR_AUTO_IPD, AttrForm::Number, NotSettable,
     [](const Connection& c) { return Property(c, DSI::DSI_CONN_AUTO_IPD, SQL_FALSE); }},
    {SQL_ATTR_CONNECTION_DEAD, AttrForm::Number, NotSettable,
     [](const Connection& c) { return Number(c.connected ? SQL_CD_FALSE : SQL_CD_TRUE); }},
    Fixed(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, DIAG_OPTL_FEAT_NOT_IMPLD,
          "Asynchronous execution is not supported"),
    // Valid attributes the connection does not support: each takes only its default.
    Fixed(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, SQL_ASYNC_DBC_ENABLE_OFF, DIAG_OPTL_FEAT_NOT_IMPLD,
          "Asynchronous connection functions are not supported"),
    Fixed(SQL_ATTR_DISCONNECT_BEHAVIOR, SQL_DB_RETURN_TO_POOL, DIAG_OPTL_FEAT_NOT_IMPLD,
          "Disconnect behaviour is not supported"),
    Fixed(SQL_ATTR_DBC_INFO_TOKEN, 0, DIAG_OPTL_FEAT_NOT_IMPLD, "Driver-aware connection pooling is not supported",
          AttrForm::Pointer),
    Fixed(SQL_ATTR_ENLIST_IN_DTC, SQL_DTC_DONE, DIAG_OPTL_FEAT_NOT_IMPLD, "Distributed transactions are not supported",
          AttrForm::Pointer),
    Fixed(SQL_ATTR_ENLIST_IN_XA, 0, DIAG_OPTL_FEAT_NOT_IMPLD, "XA transactions are not supported", AttrForm::Pointer),
    // Reads back the one value it takes.
    {SQL_ATTR_RESET_CONNECTION, AttrForm::Number, ResetConnection,
     [](const Connection&) { return Number(SQL_RESET_CONNECTION_YES); }},
};
// clang-format on

// The attribute's row; HY092 for one the connection does not know.
const ConnAttrEntry& FindConnAttr(SQLINTEGER attr)
{
    // A linear search over the table; an unknown attribute fails with HY092.
    for (const ConnAttrEntry& e : kConnAttrs)
        if (e.attr == attr) return e;
    Throw(DIAG_INVALID_ATTR_OPT);
}

}  // namespace

std::vector<AttrRow> ConnectAttrRows()
{
    std::vector<AttrRow> rows;
    // Rows with a null set (the Fixed ones) count as settable, since only NotSettable is excluded;
    // !e.set marks those fixed-value rows, whose value is passed along.
    for (const ConnAttrEntry& e : kConnAttrs) rows.push_back({e.attr, e.form, e.set != NotSettable, !e.set, e.fixed});
    return rows;
}

SQLRETURN SetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER len, bool wide)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) -> SQLRETURN {
        const ConnAttrArg a{v, len, wide, static_cast<SQLUINTEGER>(reinterpret_cast<SQLULEN>(v))};
        const ConnAttrEntry& e = FindConnAttr(attr);
        if (e.set) return e.set(c, a);
        // Pointer attributes compare the full pointer value, and number attributes only its low 32
        // bits. For example, SQL_ATTR_ENLIST_IN_DTC succeeds only with SQL_DTC_DONE.
        const SQLULEN given = e.form == AttrForm::Pointer ? reinterpret_cast<SQLULEN>(v) : a.n;
        // Any other value goes to OtherValue with the row's state and message.
        return given == e.fixed ? SQL_SUCCESS : c.OtherValue(e.otherwise, e.message);
    });
}

SQLRETURN GetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER bufLen, SQLINTEGER* strLen, bool wide)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) -> SQLRETURN {
        const ConnAttrEntry& e = FindConnAttr(attr);
        // Rows without get read back their fixed value.
        const ConnAttrValue value = e.get ? e.get(c) : Number(e.fixed);
        switch (e.form) {
        case AttrForm::Number:
            // Number attributes are always written as a 32-bit SQLUINTEGER, even where SQLULEN is
            // wider.
            AppBuffer::Value<SQLUINTEGER>(v, static_cast<SQLUINTEGER>(value.n));
            AppBuffer::Length(strLen, sizeof(SQLUINTEGER));
            break;
        case AttrForm::Pointer:
            AppBuffer::Value<SQLPOINTER>(v, reinterpret_cast<SQLPOINTER>(value.n));
            AppBuffer::Length(strLen, sizeof(SQLPOINTER));
            break;
        case AttrForm::Text:
            // Text attributes need a non-negative buffer length (HY090) before anything is
            // written.
            if (bufLen < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
            AppBuffer::Length(strLen, PutString(c, value.s, OutStr{v, bufLen, wide, false}));
            break;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN GetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER v, SQLSMALLINT bufLen, SQLSMALLINT* strLen, bool wide)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) -> SQLRETURN {
        const InfoEntry* e = FindInfo(type);
        // An info type not in the table fails with HY096.
        if (!e) Throw(DIAG_INVALID_INFO_TYPE);
        InfoValue value;
        value.kind = e->kind;
        value.s = e->text ? e->text : "";
        value.n = e->number;
        // A non-negative propertyId lets a driver-wide or per-connection property replace the
        // table's value when the bridge has it. A numeric property for string info becomes decimal
        // text, for example 3 becomes "3".
        if (e->propertyId >= 0) {
            InfoValue p;
            bool have = e->driverProperty ? Bridge::DriverProperty(e->propertyId, p)
                                          : Bridge::ConnProperty(c, e->propertyId, p);
            if (have) {
                if (value.kind == InfoValue::Str)
                    value.s = p.kind == InfoValue::Str ? p.s : std::to_string(p.n);
                else
                    value.n = p.n;
            }
        }
        // These types are answered from the connection itself, after the table and any property,
        // so their values always come from the last connect's settings.
        switch (type) {
        case SQL_DATA_SOURCE_NAME: value.s = c.dsn; break;
        case SQL_DATABASE_NAME:
            value.s = c.SettingValue("DATABASE");
            if (value.s.empty()) value.s = c.SettingValue("Instance");
            break;
        case SQL_SERVER_NAME:
            value.s = c.SettingValue("SERVER");
            if (value.s.empty()) value.s = c.SettingValue("Host");
            break;
        case SQL_USER_NAME: value.s = c.SettingValue("UID"); break;
        // The handle and environment addresses are returned as numbers.
        case SQL_DRIVER_HDBC: value.n = reinterpret_cast<uint64_t>(&c); break;
        case SQL_DRIVER_HENV: value.n = reinterpret_cast<uint64_t>(c.env.get()); break;
        default: break;
        }
        // The table's kind decides the width written: 16-bit, 32-bit or SQLULEN, or text through
        // PutString.
        switch (value.kind) {
        case InfoValue::Str:
            if (bufLen < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
            AppBuffer::Length(strLen, PutString(c, value.s, OutStr{v, bufLen, wide, false}));
            break;
        case InfoValue::U16:
            AppBuffer::Value<SQLUSMALLINT>(v, static_cast<SQLUSMALLINT>(value.n));
            AppBuffer::Length(strLen, sizeof(SQLUSMALLINT));
            break;
        case InfoValue::U32:
            AppBuffer::Value<SQLUINTEGER>(v, static_cast<SQLUINTEGER>(value.n));
            AppBuffer::Length(strLen, sizeof(SQLUINTEGER));
            break;
        case InfoValue::Len:
            AppBuffer::Value<SQLULEN>(v, static_cast<SQLULEN>(value.n));
            AppBuffer::Length(strLen, sizeof(SQLULEN));
            break;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN GetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* supported)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection&) {
        // A null output pointer fails with HY009.
        if (!supported) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
        // SQL_API_ODBC3_ALL_FUNCTIONS fills the ODBC 3 bitmap and SQL_API_ALL_FUNCTIONS the ODBC 2
        // array of 100 flags; any other id gets one flag.
        if (id == SQL_API_ODBC3_ALL_FUNCTIONS)
            FunctionBitmap(supported);
        else if (id == SQL_API_ALL_FUNCTIONS)
            FunctionList(supported);
        else
            *supported = IsFunctionImplemented(id) ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    });
}

SQLRETURN NativeSql(SQLHDBC h, StrArg in, OutStr out, SQLINTEGER* outLen)
{
    return Dispatch<Connection>(h, HandleType::Dbc, [&](Connection& c) {
        // The checks run in order: an open connection (08003), non-null input (HY009), a
        // non-negative buffer length, then no embedded NUL.
        if (!c.connected) Throw(DIAG_CONN_NOT_OPEN);
        if (in.IsNull()) Throw(DIAG_INVALID_USE_OF_NULL_PTR);
        if (out.cap < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        if (in.HasNul())
            Throw(DIAG_INVALID_STR_OR_BUF_LEN, "The statement text holds a NUL character inside the length given");
        // The translated text comes from the bridge, and its full length goes to outLen through
        // PutString.
        AppBuffer::Length(outLen, PutString(c, Bridge::NativeSql(c, in.Get("InStatementText")), out));
        return SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba
