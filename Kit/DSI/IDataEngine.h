// IDataEngine: turns statement text into executors and catalog requests into
// metadata sources. Both results are owned by the caller (the ODBC layer).
#pragma once

#include <string>

#include "Kit/DSI/DSIMetadataTypes.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace DSI {

class DSIMetadataSource;
class IQueryExecutor;
class IStatement;

class IDataEngine {
public:
    virtual ~IDataEngine() {}

    virtual IQueryExecutor* Prepare(const Simba::Support::simba_wstring& in_sqlQuery) = 0;
    // The same for a UTF-8 text: an engine that works on UTF-8 takes it as it is.
    virtual IQueryExecutor* PrepareUtf8(const std::string& in_sqlQuery)
    {
        return Prepare(Simba::Support::simba_wstring::FromUTF8(in_sqlQuery));
    }
    virtual DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableId in_metadataTableId,
                                                    const DSIMetadataRestrictions& in_restrictions) = 0;
    virtual IStatement* GetParentStatement() const = 0;
    // True unless the application declared ODBC 2 behaviour.
    virtual bool IsODBC3Behavior() const = 0;
};

}  // namespace DSI
}  // namespace Simba
