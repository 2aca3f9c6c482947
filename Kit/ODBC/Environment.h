// The environment handle.
#pragma once

#include "Kit/ODBC/Handle.h"

#include <memory>
#include <vector>

#include "Kit/DSI/IEnvironment.h"

namespace Simba {
namespace ODBC {

class Connection;

class Environment : public Handle {
public:
    Environment();
    ~Environment() override;

    bool versionSet = false;
    SQLUINTEGER pooling = SQL_CP_OFF;
    SQLUINTEGER cpMatch = SQL_CP_STRICT_MATCH;
    std::unique_ptr<DSI::IEnvironment> dsi;
    std::vector<Connection*> connections;  // guarded by mutex
};

}  // namespace ODBC
}  // namespace Simba
