// ULDataEngine: a query executor for each prepared text, and the metadata
// source for each catalog table id (an empty one for the others).
#include "DataEngine/ULDataEngine.h"

#include <utility>

#include "DataEngine/Metadata/ULCatalogSources.h"
#include "DataEngine/Metadata/ULTypeInfoMetadataSource.h"
#include "DataEngine/ULQueryExecutor.h"
#include "DataEngine/ULStatementRewrite.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/DSI/IStatement.h"
#include "Kit/Support/SettingValue.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"
#include "Zelvar/ZVServerLink.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::DSI;

// The connection pointer is kept as given and never deleted here. currentStop is called anew for
// each executor and each metadata source.
ULDataEngine::ULDataEngine(IStatement* statement, ZVServerLink* server, StopSignalSource currentStop)
    : DSIDataEngine(statement), m_server(server), m_currentStop(std::move(currentStop))
{}

ULDataEngine::~ULDataEngine() = default;

// Converts the wide text to UTF-8 and handles it as PrepareUtf8 does, but without a send notice.
// Any exception leaves as a kit error through RethrowToKit.
IQueryExecutor* ULDataEngine::Prepare(const Simba::Support::simba_wstring& sql)
try {
    return NewExecutor(Simba::Support::SettingValue::ConvertToNarrow(sql, "UTF-8"));
} catch (...) {
    RethrowToKit();
}

IQueryExecutor* ULDataEngine::PrepareUtf8(const std::string& sql, const SendNotice& onSend)
try {
    // The ODBC layer refused text that is not UTF-8: the text goes as it is.
    return NewExecutor(sql, onSend);
} catch (...) {
    RethrowToKit();
}

// The executor's constructor rewrites and sends the statement, so preparing already sends it. The
// caller takes the new executor, which is built with the stop signal current at this call.
IQueryExecutor* ULDataEngine::NewExecutor(std::string text, SendNotice onSend)
{
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "Prepare");
    return new ULQueryExecutor(GetParentStatement()->GetLog(), m_server, std::move(text), m_currentStop(),
                               std::move(onSend));
}

// Uses the same rewrite as an executor, with the connection's parser limits: parameter markers are
// refused and DROP VIEW is kept as written.
std::string ULDataEngine::NativeSqlUtf8(const std::string& sql)
try {
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "NativeSqlUtf8");
    return RewriteStatement(GetParentStatement()->GetLog(), *m_server->GetParserLimits(), sql);
} catch (...) {
    RethrowToKit();
}

DSIMetadataSource* ULDataEngine::MakeNewMetadataTable(DSIMetadataTableId id,
                                                      const DSIMetadataRestrictions& restrictions)
try {
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "MakeNewMetadataTable");
    Simba::Support::ILogger* log = GetParentStatement()->GetLog();
    ZVServerLink* connection = m_server;
    // Taken once, before the id is known, even for sources that never use it.
    ZelvarData::StopSignalPtr stop = m_currentStop();
    // Catalog-only, table-type, type-info and empty sources answer without the connection. The
    // others get the log, the connection and the stop signal.
    switch (id) {
    case DSI_TABLES_METADATA: return new ULTablesMetadataSource(log, restrictions, connection, stop);
    case DSI_CATALOGONLY_METADATA: return new ULCatalogOnlyMetadataSource(restrictions);
    case DSI_SCHEMAONLY_METADATA: return new ULSchemaOnlyMetadataSource(log, restrictions, connection, stop);
    case DSI_TABLETYPEONLY_METADATA: return new DSITableTypeOnlyMetadataSource(restrictions);
    case DSI_COLUMNS_METADATA: return new ULColumnsMetadataSource(log, restrictions, connection, stop);
    case DSI_PRIMARY_KEYS_METADATA: return new ULPrimaryKeysMetadataSource(log, restrictions, connection, stop);
    case DSI_TYPE_INFO_METADATA: return new ULTypeInfoMetadataSource(restrictions, IsODBC3Behavior());
    // Any other table id gets an empty result rather than an error.
    default: return new EmptyMetadataSource(restrictions);
    }
} catch (...) {
    RethrowToKit();
}

}  // namespace RurevEduve
}  // namespace Simba
