// IDataEngine: turns statement text into executors and catalog requests into
// metadata sources. Both results are owned by the caller (the ODBC layer).
#pragma once

#include <functional>
#include <string>

#include "Kit/DSI/DSIMetadataTypes.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace DSI {

class DSIMetadataSource;
class IQueryExecutor;
class IStatement;

// Told as a statement goes to the data store whether running it may change
// data: false only for a plain query. A rollback cannot undo such a statement.
// Not told for a statement refused before it is sent.
using SendNotice = std::function<void(bool in_mayChangeData)>;

class IDataEngine {
public:
    virtual ~IDataEngine() {}

    virtual IQueryExecutor* Prepare(const Simba::Support::simba_wstring& in_sqlQuery) = 0;
    // The same for a UTF-8 text: an engine that works on UTF-8 takes it as it
    // is. in_onSend is told before each send of the statement (also by the
    // executor's later sends); an engine that cannot tell what a statement
    // does tells true before it prepares it, as it does by default.
    virtual IQueryExecutor* PrepareUtf8(const std::string& in_sqlQuery, const SendNotice& in_onSend)
    {
        if (in_onSend) in_onSend(true);
        return Prepare(Simba::Support::simba_wstring::FromUTF8(in_sqlQuery));
    }
    // SQLNativeSql: the text a UTF-8 statement goes to the data store as,
    // without running it; by default the text as given.
    virtual std::string NativeSqlUtf8(const std::string& in_sqlQuery) { return in_sqlQuery; }
    virtual DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableId in_metadataTableId,
                                                    const DSIMetadataRestrictions& in_restrictions) = 0;
    virtual IStatement* GetParentStatement() const = 0;
    // True unless the application declared ODBC 2 behaviour.
    virtual bool IsODBC3Behavior() const = 0;
};

}  // namespace DSI
}  // namespace Simba
