// The ODBC layer's door to the kit's DSI: the process-wide driver, the
// wording of diagnostics, the handles' DSI objects, connecting, properties,
// executing and the adapters from DSI results to RowSource.
#pragma once

#include "Kit/ODBC/Diagnostics.h"
#include "Kit/ODBC/Info.h"

#include <sql.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Simba {
namespace DSI {
class IConnection;
class IDriver;
class IQueryExecutor;
class IStatement;
}  // namespace DSI
namespace Support {
class ErrorException;
}  // namespace Support

namespace ODBC {

class Handle;
class Environment;
class Connection;
class Statement;

struct CatalogRequest;
using Settings = std::vector<std::pair<std::string, std::string>>;

struct MissingSetting {
    std::string key;
    std::string label;
    std::vector<std::string> values;
    bool required = true;
};

namespace Bridge {

// The driver, created through CreateDriver on first use; throws when the
// driver cannot be created.
DSI::IDriver& Driver();

// "[vendor][driver] " put in front of every message.
std::string MessagePrefix();

// Records the exception in flight on h (kit ErrorException, client library
// exceptions, std::exception, anything else).
void RecordException(Handle& h);
// The message of a driver's error, without the prefix.
std::string ErrorText(const Support::ErrorException& e);

// Writes an error record into the driver log (at the error level).
void LogDiag(const DiagRecord& r) noexcept;

void NewEnvironment(Environment& e);
void NewConnection(Connection& c);
void SetOdbcVersion(Environment& e, int version);
void NewStatement(Statement& s);

// The settings of one connect as the driver takes them, built once for
// every call of the connect below.
struct DriverSettings;
std::shared_ptr<DriverSettings> MakeDriverSettings(const Settings& in);
// The settings the connection still lacks (UpdateConnectionSettings).
std::vector<MissingSetting> MissingSettings(Connection& c, const DriverSettings& in);
// Shows the driver's prompt, which changes both forms of the settings; false
// when the user cancelled.
bool Prompt(Connection& c, DriverSettings& io, Settings& inout, SQLHWND wnd, bool requiredOnly);
void Connect(DSI::IConnection& c, const DriverSettings& in);
void Disconnect(Connection& c);
// Restores the kit's default connection properties, then calls the driver's
// reset hook.
void ResetConnection(Connection& c);

bool ConnProperty(Connection& c, int id, InfoValue& out);
bool DriverProperty(int id, InfoValue& out);
void SetConnPropertyU32(Connection& c, int id, uint32_t v);

// Opens a catalog result: the kit's metadata source for table id with the
// given restrictions, filtered as the application asked.
void OpenCatalog(Statement& s, const CatalogRequest& req);

// Creates the statement's executor for text (the statement is sent here).
void Prepare(Statement& s, const std::string& text);
// The text the data store sends for text (SQLNativeSql); nothing is sent.
std::string NativeSql(Connection& c, const std::string& text);
// Creates a new executor for the statement's text when the previous one
// has been run already.
void Reprepare(Statement& s);
// Waits for the first rows (or a cancel); opens s.rows.
void Execute(Statement& s);
void CancelExecutor(DSI::IStatement* stmt, DSI::IQueryExecutor* e);

}  // namespace Bridge
}  // namespace ODBC
}  // namespace Simba
