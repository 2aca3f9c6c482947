// The connection handle: attributes kept by the layer, the settings of
// the last connect, and its statements and explicit descriptors.
#pragma once

#include "Kit/ODBC/Descriptor.h"
#include "Kit/ODBC/Environment.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Kit/DSI/IConnection.h"

namespace Simba {
namespace ODBC {

class Connection : public Handle {
public:
    explicit Connection(std::shared_ptr<Environment> env);
    ~Connection() override;

    std::shared_ptr<Environment> env;
    std::unique_ptr<DSI::IConnection> dsi;
    bool connected = false;

    // Attributes kept by the layer (autocommit read by its statements' calls too).
    std::atomic<SQLUINTEGER> autocommit{SQL_AUTOCOMMIT_ON};
    // In manual-commit mode: a statement that may change data was sent since
    // the last commit; the data source has no transactions, so a rollback
    // cannot undo it.
    std::atomic<bool> changedData{false};
    SQLUINTEGER loginTimeout = 0;
    SQLPOINTER quietMode = nullptr;
    std::atomic<SQLUINTEGER> metadataId{SQL_FALSE};
    std::string currentCatalog;
    // The Driver Manager's own attributes: kept as given, used by nothing.
    struct ManagerAttrs {
        SQLUINTEGER odbcCursors = SQL_CUR_USE_DRIVER;
        SQLUINTEGER trace = SQL_OPT_TRACE_OFF;
        std::string traceFile;
        std::string translateLib;
        SQLUINTEGER translateOption = 0;
        SQLUINTEGER ansiApp = SQL_AA_FALSE;
    } manager;

    // The settings of the last connect (keys as given).
    std::string dsn;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string browseState;  // SQLBrowseConnect: the attributes collected so far
    bool browsing = false;

    std::mutex stmtMutex;  // guards statements and descriptors
    std::vector<Statement*> statements;
    std::vector<std::shared_ptr<Descriptor>> explicitDescs;

    std::string SettingValue(const char* key) const;
};

}  // namespace ODBC
}  // namespace Simba
