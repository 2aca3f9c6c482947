#include "DataEngine/ULDataEngine.h"

#include "Core/ULConnection.h"
#include "Core/ULLog.h"
#include "Core/ULStatement.h"
#include "DataEngine/Metadata/ULCatalogSources.h"
#include "DataEngine/Metadata/ULTypeInfoMetadataSource.h"
#include "DataEngine/ULQueryExecutor.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/Support/SettingValue.h"

namespace Simba { namespace RurevEduve {

using namespace Simba::DSI;

ULDataEngine::ULDataEngine(ULStatement* statement) : DSIDataEngine(statement) {}

ULDataEngine::~ULDataEngine() = default;

IQueryExecutor* ULDataEngine::Prepare(const Simba::Support::simba_wstring& sql)
{
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "Prepare");
    Simba::Support::ILogger* log = GetParentStatement()->GetLog();
    ULConnection* connection = static_cast<ULConnection*>(GetParentStatement()->GetParentConnection());
    const std::string text = Simba::Support::SettingValue::ConvertToNarrow(sql, "UTF-8");
    ZelvarData::StopSignalPtr stop = static_cast<ULStatement*>(GetParentStatement())->CurrentStopSignal();
    return new ULQueryExecutor(log, connection, text, stop);
}

DSIMetadataSource* ULDataEngine::MakeNewMetadataTable(DSIMetadataTableId id,
                                                      const DSIMetadataRestrictions& restrictions)
{
    UL_ENTRANCE(GetParentStatement()->GetLog(), "ULDataEngine", "MakeNewMetadataTable");
    Simba::Support::ILogger* log = GetParentStatement()->GetLog();
    ULConnection* connection = static_cast<ULConnection*>(GetParentStatement()->GetParentConnection());
    ZelvarData::StopSignalPtr stop = static_cast<ULStatement*>(GetParentStatement())->CurrentStopSignal();
    switch (static_cast<int>(id)) {
    case 0: return new ULTablesMetadataSource(log, restrictions, connection, stop);
    case 1: return new ULCatalogOnlyMetadataSource(restrictions);
    case 2: return new ULSchemaOnlyMetadataSource(log, restrictions, connection, stop);
    case 3: return new DSITableTypeOnlyMetadataSource(restrictions);
    case 5: return new ULColumnsMetadataSource(log, restrictions, connection, stop);
    case 8: return new ULPrimaryKeysMetadataSource(log, restrictions, connection, stop);
    case 13: return new ULTypeInfoMetadataSource(restrictions, IsODBC3Behavior());
    default: return new EmptyMetadataSource(restrictions);
    }
}

}} // namespace Simba::RurevEduve
