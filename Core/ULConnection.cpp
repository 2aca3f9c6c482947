// ULConnection: settings and their masked log, the connect (host list, pool,
// handshake, version checks, catalog name), the connect-failure text, and SendQuery.
#include "Core/ULConnection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>

#include "Core/ULConnectionDialog.h"
#include "Core/ULDriver.h"
#include "Core/ULHostList.h"
#include "Core/ULStatement.h"
#include "DataEngine/ULStatementText.h"
#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/IEnvironment.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Parser/ParseSqlStatement.h"
#include "tools/HostPool.h"
#include "tools/VersionTools.h"
#include "tools/xThread.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;
using namespace Simba::DSI;

namespace {
// Class name given to the connection log with every line this file writes.
const char* kClass = "ULConnection";

// Process-wide numbering of connection log files; fetch_add hands each connection a distinct
// number even when connections open on several threads at once.
std::atomic<uint32_t> g_connectionLogCounter{0};

// What the Driver Manager puts before a driver's message, and the characters
// of a message in all that every client shows whole: the Driver Manager
// keeps 511, isql shows 499.
const char* const kShownPrefix = "[unixODBC][Zelvar][ZelvarODBC] ";
// Connect takes its fixed message parts from this count to get the room left for the list of
// failed servers.
const size_t kShownChars = 499;
// A server's own reason is cut beyond this many bytes.
const size_t kLongestReason = 200;

// Cuts a UTF-8 text to at most n bytes on a character boundary, "..." marking the cut.
std::string Cut(const std::string& text, size_t n)
{
    // Worked example: Cut("abcdefgh", 5) keeps 2 bytes and returns "ab...", exactly 5 bytes. A
    // text of n bytes or fewer comes back unchanged.
    if (text.size() <= n) return text;
    // Three bytes are kept back for the "..." mark. Stepping back over continuation bytes
    // (10xxxxxx) lands end on a lead byte, which substr then leaves out, so a multi-byte character
    // is dropped whole rather than split.
    size_t end = n > 3 ? n - 3 : 0;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // For n below 3 the mark itself would not fit, so the result is empty; n of exactly 3 yields
    // "...".
    return text.substr(0, end) + (n >= 3 ? "..." : "");
}

// The servers of a failed connect sweep in at most budget bytes, one entry per
// reason ("h1:p1, h2:p2: not reachable: Connection refused"): the servers that
// refused the login first, then in list order. Over the budget, an entry
// names fewer servers ("h1:p1 and 6 more: ..."), and entries that do not fit
// even so give way to their count at the end, the later ones that fit kept.
std::string DescribeConnectFailures(const std::vector<ZelvarData::ConnectFailure>& failures, size_t budget)
{
    // One part of the report: a reason after its cut, the servers that gave it, and how many of
    // them render names.
    struct Entry {
        std::string reason;
        std::vector<std::string> servers;
        size_t shown = 0;
    };
    std::vector<Entry> entries;
    // Two passes over the failures: servers that answered and refused the login come first, then
    // those that did not answer. Within a pass the failures keep their order.
    for (bool answered : {true, false}) {
        for (const ZelvarData::ConnectFailure& f : failures) {
            if (f.outcome.answered != answered) continue;
            const std::string reason = Cut(f.outcome.reason, kLongestReason);
            // Reasons are compared after the cut, so two long reasons that agree in their first
            // 200 bytes share one entry.
            auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.reason == reason; });
            if (it == entries.end()) it = entries.insert(entries.end(), Entry{reason, {}, 0});
            it->servers.push_back(f.server);
            it->shown = it->servers.size();
        }
    }
    // kept is false for entries not yet tried, so render counts them among the dropped servers.
    // Each fit test below therefore already pays for the count of the entries still to come.
    std::vector<bool> kept(entries.size(), false);
    // Builds the text from the current kept and shown values. Kept entries are joined by "; ", and
    // each lists its first shown servers, then "and N more" for the rest, then its reason. Servers
    // of dropped entries are summed into one count at the end.
    auto render = [&] {
        std::string text;
        size_t dropped = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            if (!kept[k]) {
                dropped += e.servers.size();
                continue;
            }
            if (!text.empty()) text += "; ";
            for (size_t i = 0; i < e.shown; ++i) text += (i ? ", " : "") + e.servers[i];
            if (e.shown < e.servers.size()) text += " and " + std::to_string(e.servers.size() - e.shown) + " more";
            text += ": " + e.reason;
        }
        // Example: two dropped entries of 3 and 1 servers add "; 4 more servers".
        if (dropped) text += "; " + std::to_string(dropped) + (dropped == 1 ? " more server" : " more servers");
        return text;
    };
    // In order, each entry that fits naming one server beside those kept
    // before it (the first in any case); the others give way to their count.
    for (Entry& e : entries) e.shown = 1;
    // The first entry is kept whatever its size, so the text never consists of a count alone. A
    // later entry is dropped again when adding it pushes the one-server text past the budget.
    for (size_t k = 0; k < entries.size(); ++k) {
        kept[k] = true;
        if (k > 0 && render().size() > budget) kept[k] = false;
    }
    // The entries kept start whole, so the room of those that gave way goes
    // to them; the entry naming the most servers names one fewer until the
    // text fits.
    for (Entry& e : entries) e.shown = e.servers.size();
    std::string text = render();
    while (text.size() > budget) {
        Entry* widest = nullptr;
        // Ties go to the later entry, since >= replaces the earlier one. An entry already at one
        // server is never cut further.
        for (size_t k = 0; k < entries.size(); ++k)
            if (kept[k] && entries[k].shown > 1 && (!widest || entries[k].shown >= widest->shown)) widest = &entries[k];
        // When every kept entry names one server and the text still does not fit, the byte cut is
        // the last resort. With a budget of 0 this returns an empty string.
        if (!widest) return Cut(text, budget);
        --widest->shown;
        text = render();
    }
    // Example: an entry of seven servers that is too long whole loses one name at a time, at the
    // least down to "h1:p1 and 6 more: reason".
    return text;
}

// UID and PWD, compared without case, are the keys whose values the settings trace replaces by
// asterisks.
bool IsMaskedKey(const simba_wstring& key)
{
    return key.IsEqual(simba_wstring("PWD"), false) || key.IsEqual(simba_wstring("UID"), false);
}

// Keys the driver and its setup read; a logged settings list shows any other key
// (a password's tail cut off by a ";" in a connection string, say) by length only.
bool IsKnownKey(const simba_wstring& key)
{
    for (const char* known : {"DSN", "DESCRIPTION", "Driver", "Setup", "Host", "SERVER", "Port", "Instance", "DATABASE",
                              "UID", "PWD", "Instance\\Database", "Host\\Server"})
        if (key.IsEqual(simba_wstring(known), false)) return true;
    return false;
}

// Only the key's length in UTF-16 units is logged, never its text.
std::string OtherKey(const simba_wstring& key)
{
    return "(other key of " + std::to_string(key.GetU16String().size()) + " characters)";
}

// Suffix for log lines that names the calling thread and process.
std::string Ids()
{
    std::ostringstream os;
    os << ". Thread ID: " << static_cast<int32_t>(xThread::GetThreadId()) << ", Process ID"
       << static_cast<unsigned long long>(xThread::GetProcessId());
    return os.str();
}

// Settings are traced at the trace level of the kit's trace or of the log.
bool TracesSettings(ILogger* log) { return GetTraceLevel() != 0 || (log && log->GetLogLevel() >= LOG_TRACE); }

// A settings trace's head line: process, thread, the list's name and size.
void StartSettingsTrace(std::ostringstream& os, const char* list, size_t count)
{
    os << "PID: " << static_cast<unsigned long long>(xThread::GetProcessId())
       << " TID: " << static_cast<int32_t>(xThread::GetThreadId()) << ". " << list << ": num of elements: " << count
       << "\n";
}

// Builds a driver error with the given SQLSTATE and message key, and a single UTF-8 parameter for
// the message.
ErrorException Sqlstate(const char* state, const char* key, const std::string& param)
{
    return ErrorException(simba_wstring(state), DRIVER_ERROR, simba_wstring(key),
                          std::vector<simba_wstring>{simba_wstring::FromUTF8(param)});
}
}  // namespace

// Properties are set in the constructor, so they exist before any connect. The version property
// comes only with a successful Connect.
ULConnection::ULConnection(IEnvironment* environment)
    : DSIConnection(environment, true), m_dbmsName("Zelvar"), m_specialCharacters("0123456789"),
      m_timestampLevel(ZelvarData::VersionCheckResult::Unknown),
      m_catalogPatternLevel(ZelvarData::VersionCheckResult::Unknown)
{
    if (GetTraceLevel() != 0)
        TraceWrite(1, "Simba::RurevEduve::ULConnection::ULConnection", __FILE__, __LINE__, "Entering function");
    // Asking for the log here creates the connection's log file.
    ILogger* log = GetConnectionLog();
    if (log && log->GetLogLevel() >= LOG_TRACE) log->LogFunctionEntrance("Simba::RurevEduve", kClass, "ULConnection");
    SetConnectionProperties();
}

// Resetting the pool in the body destroys it while all other members, the reply budget and the log
// among them, still exist, because members are destroyed only after the body.
ULConnection::~ULConnection() { m_hostPool.reset(); }

ILogger* ULConnection::GetConnectionLog()
{
    // Created on first use. The counter gives the first connection ZelvarODBC_connection_0.log,
    // the next one _1, and so on.
    if (!m_connectionLog) {
        const uint32_t number = g_connectionLogCounter.fetch_add(1);
        m_connectionLog.reset(new FileLogger("ZelvarODBC_connection_" + std::to_string(number) + ".log"));
    }
    return m_connectionLog.get();
}

void ULConnection::LogLine(LogLevel level, const char* fn, const std::string& text)
{
    ULLogText(GetConnectionLog(), level, kClass, fn, text);
}

simba_wstring ULConnection::DriverMessage(const char* key)
{
    // Without an environment, a driver or a message source, the text is empty rather than an
    // error.
    IDriver* driver = GetParentEnvironment() ? GetParentEnvironment()->GetParentDriver() : nullptr;
    if (!driver || !driver->GetMessageSource()) return simba_wstring("");
    return driver->GetMessageSource()->LoadMessage(simba_wstring(key), DRIVER_ERROR, {});
}

// Fixed capabilities reported to the kit. Each one goes through the SetProperty override below, so
// the cached parser limits are dropped each time. Reset calls this again.
void ULConnection::SetConnectionProperties()
{
    SetProperty(DSI_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(m_dbmsName));
    SetProperty(DSI_CONN_AGGREGATE_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(127));
    SetProperty(DSI_CONN_NUMERIC_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(8388607));
    SetProperty(DSI_CONN_ODBC_SQL_CONFORMANCE, AttributeData::MakeNewInt16AttributeData(0));
    SetProperty(DSI_CONN_STRING_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(290621));
    SetProperty(DSI_CONN_TIMEDATE_ADD_INTERVALS, AttributeData::MakeNewUInt32AttributeData(511));
    SetProperty(DSI_CONN_TIMEDATE_DIFF_INTERVALS, AttributeData::MakeNewUInt32AttributeData(511));
    SetProperty(DSI_CONN_TIMEDATE_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(32239));
    SetProperty(DSI_CONN_DATETIME_LITERALS, AttributeData::MakeNewUInt32AttributeData(5));
    SetProperty(DSI_CONN_SYSTEM_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(4));
    SetProperty(DSI_CONN_SQL92_VALUE_EXPRESSIONS, AttributeData::MakeNewUInt32AttributeData(11));
    SetProperty(DSI_CONN_SQL92_STRING_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(14));
    SetProperty(DSI_CONN_SQL92_DATETIME_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(4));
    SetProperty(DSI_CONN_OJ_CAPABILITIES, AttributeData::MakeNewUInt32AttributeData(35));
    SetProperty(DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS, AttributeData::MakeNewUInt32AttributeData(338));
    SetProperty(DSI_CONN_SQL92_PREDICATES, AttributeData::MakeNewUInt32AttributeData(7430));
    SetProperty(DSI_CONN_CONVERT_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(2));
    SetProperty(DSI_CONN_AUTO_IPD, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_CONN_MAX_TABLE_NAME_LEN, AttributeData::MakeNewUInt16AttributeData(128));
    SetProperty(DSI_CONN_MAX_COLUMN_NAME_LEN, AttributeData::MakeNewUInt16AttributeData(128));
    SetProperty(DSI_CONN_MAX_CATALOG_NAME_LEN, AttributeData::MakeNewUInt16AttributeData(128));
    SetProperty(DSI_CONN_SPECIAL_CHARACTERS, AttributeData::MakeNewWStringAttributeData(m_specialCharacters));
    SetProperty(DSI_CONN_CREATE_TABLE, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_CONN_DROP_TABLE, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_CONN_INSERT_STATEMENT, AttributeData::MakeNewUInt32AttributeData(7));
    SetProperty(DSI_CONN_QUOTED_IDENTIFIER_CASE, AttributeData::MakeNewUInt16AttributeData(2));
    SetProperty(DSI_CONN_IDENTIFIER_CASE, AttributeData::MakeNewUInt16AttributeData(2));
}

// Keeps the parser limits in step with the properties: any change clears the cache, and the next
// GetParserLimits reads them anew.
void ULConnection::SetProperty(simba_int32 key, AttributeData* value)
{
    DSIConnection::SetProperty(key, value);
    std::lock_guard<std::mutex> lock(m_parserLimitsLock);
    m_parserLimits.reset();
}

std::shared_ptr<const Simba::SQLEngine::PSParserLimits> ULConnection::GetParserLimits()
{
    std::lock_guard<std::mutex> lock(m_parserLimitsLock);
    // Read lazily under the same lock that SetProperty uses to clear them; the callback reads the
    // connection's current properties. Callers hold a shared_ptr, so limits they already took stay
    // valid after a clear.
    if (!m_parserLimits) {
        m_parserLimits = std::make_shared<const Simba::SQLEngine::PSParserLimits>(Simba::SQLEngine::ReadParserLimits(
            [this](simba_int32 id) -> const AttributeData* { return GetProperty(id); }, false));
    }
    return m_parserLimits;
}

void ULConnection::Reset()
try {
    UL_ENTRANCE(GetConnectionLog(), "ULConnection", "Reset");
    SetConnectionProperties();
    // The version is restored only once a successful connect has set it. Before that m_dbmsVersion
    // is null and the property stays unset.
    if (!m_dbmsVersion.IsNull())
        SetProperty(DSI_CONN_DBMS_VER, AttributeData::MakeNewWStringAttributeData(m_dbmsVersion));
} catch (...) {
    // All exceptions go through RethrowToKit, as in the other kit entry points of this class.
    RethrowToKit();
}

void ULConnection::LogInputSettings(const DSIConnSettingRequestMap& settings)
{
    if (!TracesSettings(GetConnectionLog())) return;
    std::ostringstream os;
    StartSettingsTrace(os, "input_connectionSettings", settings.size());
    for (const auto& entry : settings) {
        // Unknown keys show only their length and their value's byte count, so a password fragment
        // parsed as a key leaves no text in the log. UID and PWD show asterisks.
        if (!IsKnownKey(entry.first))
            os << OtherKey(entry.first) << "=(" << entry.second.GetStringValue().size() << " bytes)";
        else if (IsMaskedKey(entry.first))
            os << ToAnsiString(entry.first) << "=*************";
        else
            os << ToAnsiString(entry.first) << "=" << entry.second.GetStringValue();
        os << "\n";
    }
    LogLine(LOG_TRACE, "LogInputSettings", os.str());
}

void ULConnection::LogOutputSettings(const DSIConnSettingResponseMap& responseMap)
{
    if (!TracesSettings(GetConnectionLog())) return;
    std::ostringstream os;
    StartSettingsTrace(os, "output_connectionSettings", responseMap.size());
    for (const auto& entry : responseMap) {
        os << (IsKnownKey(entry.first) ? ToAnsiString(entry.first) : OtherKey(entry.first)) << "=";
        // Unknown keys are masked here too, their values replaced like a password's.
        if (IsMaskedKey(entry.first) || !IsKnownKey(entry.first)) {
            os << "***********";
        } else {
            for (const auto& v : entry.second.GetValues()) os << ToAnsiString(v) << ", ";
        }
        // A status is written for each entry, masked or not.
        os << "Status: " << entry.second.GetStatus() << "\n";
    }
    LogLine(LOG_TRACE, "LogOutputSettings", os.str());
}

void ULConnection::UpdateConnectionSettings(const DSIConnSettingRequestMap& settings,
                                            DSIConnSettingResponseMap& responseMap)
try {
    UL_ENTRANCE(GetConnectionLog(), "ULConnection", "UpdateConnectionSettings");
    SettingValue database, server, host, instance;
    const bool hasDatabase = GetOptionalSetting(simba_wstring("DATABASE"), settings, database);
    const bool hasServer = GetOptionalSetting(simba_wstring("SERVER"), settings, server);
    const bool hasHost = GetOptionalSetting(simba_wstring("Host"), settings, host);
    const bool hasInstance = GetOptionalSetting(simba_wstring("Instance"), settings, instance);
    // Both maps are traced before any key is added; the closing trace below shows what this call
    // added.
    LogOutputSettings(responseMap);
    LogInputSettings(settings);
    // With neither DATABASE nor Instance, a combined key is asked for, and GetBrowseKey later maps
    // its answer to DATABASE.
    if (!hasDatabase && !hasInstance) {
        LogLine(LOG_WARNING, "UpdateConnectionSettings",
                "optional settings : DATABASE and INSTANCE don't exist, added to required settings" + Ids());
        responseMap[simba_wstring("Instance\\Database")] =
            ConnectionSettingEntry(simba_wstring("Instance\\Database"), SETTING_REQUIRED);
    } else {
        LogLine(LOG_TRACE, "UpdateConnectionSettings",
                "optional settings : DATABASE Or INSTANCE exists:" +
                    (hasDatabase ? database : instance).GetStringValue() + Ids());
    }
    // The same applies to the server: with neither SERVER nor Host, "Host\Server" becomes required
    // and is answered under SERVER.
    if (!hasServer && !hasHost)
        responseMap[simba_wstring("Host\\Server")] =
            ConnectionSettingEntry(simba_wstring("Host\\Server"), SETTING_REQUIRED);
    // Password and user name are checked in every case, whatever else was given.
    VerifyRequiredSetting(simba_wstring("PWD"), settings, responseMap, true);
    VerifyRequiredSetting(simba_wstring("UID"), settings, responseMap, true);
    if (TracesSettings(GetConnectionLog())) {
        LogLine(LOG_TRACE, "UpdateConnectionSettings", "End of UpdateConnectionSettings:");
        LogOutputSettings(responseMap);
    }
} catch (...) {
    RethrowToKit();
}

simba_wstring ULConnection::GetBrowseKey(const simba_wstring& responseKey) const
{
    if (responseKey.IsEqual(simba_wstring("Host\\Server"), false)) return simba_wstring("SERVER");
    if (responseKey.IsEqual(simba_wstring("Instance\\Database"), false)) return simba_wstring("DATABASE");
    return responseKey;
}

bool ULConnection::PromptDialog(DSIConnSettingResponseMap& responseMap, DSIConnSettingRequestMap& settings,
                                simba_handle parentWindow, DSIPromptType promptType)
try {
    (void)responseMap;
    UL_ENTRANCE(GetConnectionLog(), "ULConnection", "PromptDialog");
    // The module handle locates the dialog template; without a driver the module's own handle is
    // used.
    simba_handle module = GetParentEnvironment() && GetParentEnvironment()->GetParentDriver()
                              ? GetParentEnvironment()->GetParentDriver()->GetModuleHandle()
                              : ULModuleHandle();
    const bool confirmed = ULConnectionDialog::Show(module, settings, parentWindow, promptType == PROMPT_REQUIRED);
    auto it = settings.find(simba_wstring("Host"));
    if (it == settings.end()) it = settings.find(simba_wstring("SERVER"));
    // Host is preferred over SERVER here, and only one of the two is passed through
    // SemicolonsToCommas.
    if (it != settings.end()) it->second = SettingValue(SemicolonsToCommas(it->second.GetStringValue()));
    return confirmed;
} catch (...) {
    RethrowToKit();
}

void ULConnection::Connect(const DSIConnSettingRequestMap& settings)
try {
    UL_ENTRANCE(GetConnectionLog(), "ULConnection", "Connect");
    {
        std::ostringstream os;
        os << "Process ID: " << static_cast<unsigned long long>(xThread::GetProcessId())
           << " Thread ID: " << static_cast<int32_t>(xThread::GetThreadId());
        LogLine(LOG_INFO, "Connect", os.str());
    }
    LogInputSettings(settings);
    // The settings are kept on the connection as given, before any check.
    m_connectionSettings = settings;

    SettingValue uid, pwd, port, server, database, instance;
    const bool hasUid = GetOptionalSetting(simba_wstring("UID"), settings, uid);
    const bool hasPwd = GetOptionalSetting(simba_wstring("PWD"), settings, pwd);
    const bool hasPort = GetOptionalSetting(simba_wstring("Port"), settings, port);
    const bool hasServer = GetOptionalSetting(simba_wstring("SERVER"), settings, server);
    const bool hasDatabase = GetOptionalSetting(simba_wstring("DATABASE"), settings, database);
    GetOptionalSetting(simba_wstring("Instance"), settings, instance);

    const std::string user = hasUid ? uid.GetStringValue() : std::string();
    const std::string password = hasPwd ? pwd.GetStringValue() : std::string();
    // A missing or empty user or password fails with SQLSTATE 28000 before any server is tried.
    if (!hasUid || !hasPwd || user.empty() || password.empty())
        throw Sqlstate("28000", "ConnectionFailedOnAutentication",
                       "Connection Failed On Autentication- Login ID name or Password are missing.");

    // SERVER wins over Host when both are given.
    m_hostList = hasServer ? GetRequiredSetting(simba_wstring("SERVER"), settings).GetStringValue()
                           : GetRequiredSetting(simba_wstring("Host"), settings).GetStringValue();
    std::ostringstream ids;
    ids << " exists. PID: " << static_cast<unsigned long long>(xThread::GetProcessId())
        << " TID: " << static_cast<int32_t>(xThread::GetThreadId());
    // DATABASE wins over Instance; either one becomes m_database and later the catalog name.
    if (hasDatabase) {
        m_database = database.GetStringValue();
        LogLine(LOG_TRACE, "Connect", "Database " + m_database + ids.str());
    } else {
        m_database = GetRequiredSetting(simba_wstring("Instance"), settings).GetStringValue();
        LogLine(LOG_TRACE, "Connect", "Instance " + m_database + ids.str());
    }
    // The port setting is passed on only when it is given.
    m_hostList = AppendPortIfMissing(m_hostList, hasPort, hasPort ? port.GetStringValue() : std::string());

    // Resetting first destroys a previous pool before its replacement is built. A single reset(new
    // ...) would construct the new pool while the old one still exists.
    m_hostPool.reset();
    m_hostPool.reset(new ZelvarData::LoadAwareHostPool(m_database, user, password, MakeClientVersion()));
    // Every stream of this connection is charged against this one shared budget.
    m_hostPool->setReplyBudget(m_replyBudget);

    const std::string rewritten = RewriteHostList(m_hostList);
    LogLine(LOG_INFO, "Connect", "Host list: " + rewritten);
    // A host list that does not parse reports the pool's error together with the host list format
    // advice. A list that parses but names no server gets the same message key.
    if (!m_hostPool->setHosts(rewritten, false))
        throw ErrorException(simba_wstring("28000"), DRIVER_ERROR, simba_wstring("ConnectionFailedOnWrongParam"),
                             std::vector<simba_wstring>{simba_wstring::FromUTF8(m_hostPool->getLastError()),
                                                        DriverMessage("HostListFormat")});
    if (m_hostPool->hostCount() == 0)
        throw ErrorException(
            simba_wstring("28000"), DRIVER_ERROR, simba_wstring("ConnectionFailedOnWrongParam"),
            std::vector<simba_wstring>{simba_wstring::FromUTF8("Could not connect to server - the host list "
                                                               "names no server"),
                                       DriverMessage("HostListFormat")});
    // m_connectStop lets OnCancel end the sweep from another thread.
    if (!m_hostPool->do_connect(&m_connectStop)) {
        const std::string error = m_hostPool->getLastError();
        LogLine(LOG_ERROR, "Connect", "Failed to create new session " + error);
        // The advice on servers that did not answer only when none answered.
        const std::vector<ZelvarData::ConnectFailure>& failures = m_hostPool->getConnectFailures();
        const bool anyAnswered = std::any_of(failures.begin(), failures.end(),
                                             [](const ZelvarData::ConnectFailure& f) { return f.outcome.answered; });
        // Any refused login means some server was reached, so the message speaks of refused
        // logins. Only when no server answered does it give the not-reachable advice.
        const char* key = anyAnswered ? "ConnectionRefusedOnLogin" : "ConnectionFailedOnConnect";
        // The whole message as an application reads it through the Driver
        // Manager shows whole: the list gets what the prefixes, the advice
        // (its "%1" is the list) and the list's lead and full stop leave, and
        // the login time-out's lead when that stopped the connect.
        const std::string lead = "Could not connect to server - ";
        const std::string advice = DriverMessage(key).GetAsUTF8();
        // Example: if the prefix, lead, full stop, advice and time-out lead add up to 499 bytes or
        // more, the budget is 0 and the list comes back empty.
        const size_t fixed = std::strlen(kShownPrefix) + lead.size() + 1 + advice.size() -
                             (advice.find("%1") != std::string::npos ? 2 : 0) +
                             (m_connectStop.load() ? std::strlen(Simba::DSI::kLoginTimeoutLead) : 0);
        std::string reasons = DescribeConnectFailures(failures, fixed < kShownChars ? kShownChars - fixed : 0);
        // An empty list, from no recorded failures or from a zero budget, falls back to the pool's
        // last error.
        if (reasons.empty()) reasons = error;
        throw ErrorException(DIAG_INVALID_AUTH_SPEC, DRIVER_ERROR, simba_wstring(key),
                             std::vector<simba_wstring>{simba_wstring::FromUTF8(lead + reasons + ".")});
    }

    const std::string version = m_hostPool->getServerVersion();
    // checkVersion below gets the full version text; only the DBMS version that is shown gets
    // stripped.
    const std::string shown = StripServerPrefix(version);
    simba_wstring wideVersion;
    // Each byte becomes one UTF-16 unit of the same value; the text is not decoded as UTF-8.
    for (unsigned char c : shown) wideVersion.Append(static_cast<char16_t>(c));
    // An empty version leaves wideVersion null. Setting it to "" keeps m_dbmsVersion non-null, so
    // Reset still restores the property.
    if (wideVersion.IsNull()) wideVersion = simba_wstring("");
    m_dbmsVersion = wideVersion;
    SetProperty(DSI_CONN_DBMS_VER, AttributeData::MakeNewWStringAttributeData(wideVersion));

    // Both levels are worked out from the server's full version text and stay Unknown until the
    // first successful connect.
    m_timestampLevel = ZelvarData::VersionTools::checkVersion_3_3_0(version);
    m_catalogPatternLevel = ZelvarData::VersionTools::checkVersion_3_4_0(version);
    LogLine(LOG_INFO, "Connect", "ZelvarServer version: " + version);

    const simba_wstring catalog = simba_wstring::FromUTF8(m_database);
    simba_wstring current;
    // On failure, current holds the catalog name already claimed. It is logged before the connect
    // fails with an invalid catalog name.
    if (!ClaimCurrentCatalog(catalog, current)) {
        LogLine(LOG_WARNING, "Connect",
                "new catalog name: " + m_database + " overrides current catalog name: " + ToAnsiString(current));
        throw ErrorException(DIAG_INVALID_CATALOG_NAME, DRIVER_ERROR, simba_wstring("CBEmptyCatalog"));
    }
    LogLine(LOG_TRACE, "Connect", "UL_CATALOG = " + ToAnsiString(GetCurrentCatalog()));
} catch (...) {
    RethrowToKit();
}

IStatement* ULConnection::CreateStatement()
try {
    UL_ENTRANCE(GetConnectionLog(), "ULConnection", "CreateStatement");
    // The statement is given this connection as its server link.
    return new ULStatement(this);
} catch (...) {
    RethrowToKit();
}

// Nothing is closed here; the pool goes with the connection's destruction or with the next
// Connect.
void ULConnection::Disconnect() { UL_ENTRANCE(GetConnectionLog(), "ULConnection", "Disconnect"); }

void ULConnection::OnCancel()
{
    UL_ENTRANCE(GetConnectionLog(), "ULConnection", "OnCancel");
    // Ends a connect that its caller gave up on (the login time-out).
    m_connectStop.store(true);
}

// The stop flag is left as it is here.
void ULConnection::ClearCancel() { UL_ENTRANCE(GetConnectionLog(), "ULConnection", "ClearCancel"); }

bool ULConnection::SendQuery(const std::string& text, ZelvarData::ZelvarProtobufResultSet* stream,
                             const std::atomic<bool>* stop)
{
    // Before the first Connect there is no pool, and every query fails.
    if (!m_hostPool) return false;
    // The stream is given the connection's budget before the query starts, so its frames count
    // from the first one.
    if (stream) stream->setBudget(m_replyBudget);
    // The one cut of the text at a NUL, for statements and catalog commands
    // alike (the ODBC layer refuses one inside its arguments); a text without
    // a NUL is sent as it is, not copied.
    if (text.find('\0') == std::string::npos) return m_hostPool->do_query(text, stream, true, stop);
    return m_hostPool->do_query(UpToNul(text), stream, true, stop);
}

}  // namespace RurevEduve
}  // namespace Simba
