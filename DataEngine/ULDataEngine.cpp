#include "DataEngine/ULDataEngine.h"

#include <utility>

#include "Core/ULConnection.h"
#include "Core/ULKitError.h"
#include "Core/ULLog.h"
#include "Core/ULStatement.h"
#include "DataEngine/Metadata/ULCatalogSources.h"
#include "DataEngine/Metadata/ULTypeInfoMetadataSource.h"
#include "DataEngine/ULQueryExecutor.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/Support/SettingValue.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::DSI;

ULDataEngine::ULDataEngine(ULStatement* statement) : DSIDataEngine(statement) {}

ULDataEngine::~ULDataEngine() = default;

IQueryExecutor* ULDataEngine::Prepare(const Simba::Support::simba_wstring& sql)
try {
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "Prepare");
    Simba::Support::ILogger* log = GetParentStatement()->GetLog();
    ULConnection* connection = static_cast<ULConnection*>(GetParentStatement()->GetParentConnection());
    std::string text = Simba::Support::SettingValue::ConvertToNarrow(sql, "UTF-8");
    ZelvarData::StopSignalPtr stop = static_cast<ULStatement*>(GetParentStatement())->CurrentStopSignal();
    return new ULQueryExecutor(log, connection, std::move(text), stop);
} catch (...) {
    RethrowToKit();
}

DSIMetadataSource* ULDataEngine::MakeNewMetadataTable(DSIMetadataTableId id,
                                                      const DSIMetadataRestrictions& restrictions)
try {
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "MakeNewMetadataTable");
    Simba::Support::ILogger* log = GetParentStatement()->GetLog();
    ULConnection* connection = static_cast<ULConnection*>(GetParentStatement()->GetParentConnection());
    ZelvarData::StopSignalPtr stop = static_cast<ULStatement*>(GetParentStatement())->CurrentStopSignal();
    switch (id) {
    case DSI_TABLES_METADATA: return new ULTablesMetadataSource(log, restrictions, connection, stop);
    case DSI_CATALOGONLY_METADATA: return new ULCatalogOnlyMetadataSource(restrictions);
    case DSI_SCHEMAONLY_METADATA: return new ULSchemaOnlyMetadataSource(log, restrictions, connection, stop);
    case DSI_TABLETYPEONLY_METADATA: return new DSITableTypeOnlyMetadataSource(restrictions);
    case DSI_COLUMNS_METADATA: return new ULColumnsMetadataSource(log, restrictions, connection, stop);
    case DSI_PRIMARY_KEYS_METADATA: return new ULPrimaryKeysMetadataSource(log, restrictions, connection, stop);
    case DSI_TYPE_INFO_METADATA: return new ULTypeInfoMetadataSource(restrictions, IsODBC3Behavior());
    default: return new EmptyMetadataSource(restrictions);
    }
} catch (...) {
    RethrowToKit();
}

}  // namespace RurevEduve
}  // namespace Simba
