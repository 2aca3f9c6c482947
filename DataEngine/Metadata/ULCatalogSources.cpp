#include "DataEngine/Metadata/ULCatalogSources.h"

#include <sqlext.h>

#include "Core/ULConnection.h"
#include "Core/ULLog.h"
#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SettingValue.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "Zelvar/ZVCurrentCatalog.h"
#include "Zelvar/ZVResult.h"

namespace Simba { namespace RurevEduve {

using namespace Simba::Support;
using namespace Simba::DSI;

namespace {
ErrorException SourceError(const char* key)
{
    return ErrorException(DIAG_STMT_COMPLETION_UNKNOWN, DRIVER_ERROR, simba_wstring(key));
}

// An integer in the buffer's own type.
bool WriteInteger(SqlData* data, int64_t v)
{
    switch (data->GetSqlType()) {
    case SQL_TINYINT: data->SetInt8(static_cast<simba_int8>(v)); return false;
    case SQL_SMALLINT: data->SetInt16(static_cast<simba_int16>(v)); return false;
    case SQL_INTEGER: data->SetInt32(static_cast<simba_int32>(v)); return false;
    case SQL_BIGINT: data->SetInt64(v); return false;
    default:
        if (DSITypeUtilities::IsCharacterType(data->GetSqlType()) ||
            DSITypeUtilities::IsWideCharacterType(data->GetSqlType()))
            return DSITypeUtilities::OutputWString(simba_wstring::IntToString(v), data);
        data->SetInt16(static_cast<simba_int16>(v));
        return false;
    }
}

bool WriteNull(SqlData* data)
{
    data->SetNull(true);
    return false;
}
}

ULServerMetadataSource::ULServerMetadataSource(ILogger* log, const DSIMetadataRestrictions& restrictions,
                                               ULConnection* connection, const char* className,
                                               ZelvarData::StopSignalPtr stop)
    : DSIMetadataSource(restrictions), m_log(log), m_connection(connection),
      m_stop(stop ? std::move(stop) : ZelvarData::makeStopSignal()), m_className(className), m_started(false)
{
}

ULServerMetadataSource::~ULServerMetadataSource()
{
    m_result.reset();
}

std::string ULServerMetadataSource::GetRestrictionText(DSIOutputMetadataColumnTag tag) const
{
    auto it = m_restrictions.find(tag);
    if (it == m_restrictions.end()) return std::string();
    return SettingValue::ConvertToNarrow(it->second, "UTF-8");
}

void ULServerMetadataSource::Open(CatalogCommand kind, DSIOutputMetadataColumnTag schemaTag,
                                  DSIOutputMetadataColumnTag tableTag)
{
    const std::string s = GetRestrictionText(schemaTag);
    const std::string t = GetRestrictionText(tableTag);
    const bool withPatterns = m_connection->GetCatalogPatternLevel() == 2 && kind != CatalogCommand::Schemas;
    if (withPatterns) {
        // Arguments become part of the command text: refuse those that could
        // change what the command does.
        for (const std::string* arg : {&s, &t})
            if (!IsSafeCatalogArgument(*arg))
                throw ErrorException(DIAG_INVALID_STR_OR_BUF_LEN, DRIVER_ERROR, simba_wstring("CatalogArgumentRefused"),
                                     std::vector<simba_wstring>{FromAnsiString(*arg)});
    }
    m_command = BuildCatalogCommand(kind, s, t, withPatterns);
    if (kind == CatalogCommand::PrimaryKeys) {
        if (GetTraceLevel() != 0)
            TraceWrite(1, "Simba::RurevEduve::ULPrimaryKeysMetadataSource::ULPrimaryKeysMetadataSource", __FILE__,
                       __LINE__, "%s", m_command.c_str());
        if (m_log && m_log->GetLogLevel() >= LOG_DEBUG)
            m_log->LogDebug("Simba::RurevEduve", "ULPrimaryKeysMetadataSource", "ULPrimaryKeysMetadataSource", "%s",
                            m_command.c_str());
    }
    std::unique_ptr<ZelvarData::ZelvarProtobufResultSet> stream(new ZelvarData::ZelvarProtobufResultSet());
    if (!m_connection->SendQuery(m_command, stream.get(), m_stop.get())) {
        if (m_stop->load()) throw ErrorException(DIAG_OPERATION_CANCELED, DRIVER_ERROR, simba_wstring("QueryCanceled"));
        throw SourceError("ConnectionFailedOnSend");
    }
    m_result.reset(new ZVResult(m_log, stream.release(), nullptr, m_stop));
}

void ULServerMetadataSource::Reset()
{
    m_started = false;
}

bool ULServerMetadataSource::Move(DSIDirection direction, simba_signed_native)
{
    if (direction != DSI_DIR_NEXT) throw SourceError("ULResultSetTraverseDirNotSupported");
    m_started = true;
    return m_result->Move(DSI_DIR_NEXT, 0);
}

bool ULServerMetadataSource::WriteCatalog(SqlData* data, simba_signed_native offset, simba_signed_native maxSize)
{
    return DSITypeUtilities::OutputWString(GetCurrentCatalog(), data, offset, maxSize);
}

ULTablesMetadataSource::ULTablesMetadataSource(ILogger* log, const DSIMetadataRestrictions& restrictions,
                                               ULConnection* connection, ZelvarData::StopSignalPtr stop)
    : ULServerMetadataSource(log, restrictions, connection, "ULTablesMetadataSource", std::move(stop))
{
    UL_ENTRANCE(log, "ULTablesMetadataSource", "ULTablesMetadataSource");
    Open(CatalogCommand::Tables, DSI_TABLE_SCHEM_COLUMN_TAG, DSI_TABLE_NAME_COLUMN_TAG);
}

bool ULTablesMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                         simba_signed_native maxSize)
{
    switch (static_cast<int>(tag)) {
    case 0: return WriteCatalog(data, offset, maxSize);
    case 1: case 2: case 3: case 4:
        return m_result->RetrieveDataWCHAR(static_cast<simba_uint16>(tag), data, offset, maxSize);
    default: throw SourceError("ULMetadataColumnNotFound");
    }
}

ULColumnsMetadataSource::ULColumnsMetadataSource(ILogger* log, const DSIMetadataRestrictions& restrictions,
                                                 ULConnection* connection, ZelvarData::StopSignalPtr stop)
    : ULServerMetadataSource(log, restrictions, connection, "ULColumnsMetadataSource", std::move(stop))
{
    UL_ENTRANCE(log, "ULColumnsMetadataSource", "ULColumnsMetadataSource");
    Open(CatalogCommand::Columns, DSI_TABLE_SCHEM_COLUMN_TAG, DSI_TABLE_NAME_COLUMN_TAG);
}

bool ULColumnsMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                          simba_signed_native maxSize)
{
    switch (static_cast<int>(tag)) {
    case 0: return WriteCatalog(data, offset, maxSize);
    case 1: return m_result->RetrieveDataWCHAR(1, data, offset, maxSize);
    case 2: return m_result->RetrieveDataWCHAR(2, data, offset, maxSize);
    case 10: return m_result->RetrieveDataWCHAR(3, data, offset, maxSize);
    case 16: return m_result->RetrieveDataWCHAR(5, data, offset, maxSize);
    case 4: return m_result->RetrieveDataWCHAR(11, data, offset, maxSize);
    case 27: return m_result->RetrieveDataWCHAR(17, data, offset, maxSize);
    case 15: return m_result->RetrieveConverted(4, data, offset, maxSize);
    case 19: return m_result->RetrieveConverted(8, data, offset, maxSize);
    case 21: return m_result->RetrieveConverted(10, data, offset, maxSize);
    case 23: return m_result->RetrieveConverted(13, data, offset, maxSize);
    case 17: return m_result->RetrieveConverted(6, data, offset, maxSize);
    case 18: return m_result->RetrieveConverted(7, data, offset, maxSize);
    case 26: return m_result->RetrieveConverted(16, data, offset, maxSize);
    case 20: {
        // The radix only applies to numeric types: read the type for this tag alone.
        const simba_int16 dataType = static_cast<simba_int16>(m_result->RetrieveDataAsInteger(4));
        if (DSITypeUtilities::IsApproximateNumericType(dataType) || DSITypeUtilities::IsIntegerType(dataType) ||
            DSITypeUtilities::IsExactNumericType(dataType)) {
            WriteInteger(data, 10);
            return false;
        }
        return WriteNull(data);
    }
    case 22:
    case 24:
    case 25: return WriteNull(data);
    case 72: WriteInteger(data, 0); return false;
    default: throw SourceError("ULMetadataColumnNotFound");
    }
}

ULSchemaOnlyMetadataSource::ULSchemaOnlyMetadataSource(ILogger* log, const DSIMetadataRestrictions& restrictions,
                                                       ULConnection* connection, ZelvarData::StopSignalPtr stop)
    : ULServerMetadataSource(log, restrictions, connection, "ULSchemaOnlyMetadataSource", std::move(stop))
{
    UL_ENTRANCE(log, "ULSchemaOnlyMetadataSource", "ULSchemaOnlyMetadataSource");
    Open(CatalogCommand::Schemas, DSI_TABLE_SCHEM_COLUMN_TAG, DSI_TABLE_NAME_COLUMN_TAG);
}

bool ULSchemaOnlyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                             simba_signed_native maxSize)
{
    if (static_cast<int>(tag) == 1) return m_result->RetrieveDataWCHAR(0, data, offset, maxSize);
    throw SourceError("ULMetadataColumnNotFound");
}

ULPrimaryKeysMetadataSource::ULPrimaryKeysMetadataSource(ILogger* log, const DSIMetadataRestrictions& restrictions,
                                                         ULConnection* connection, ZelvarData::StopSignalPtr stop)
    : ULServerMetadataSource(log, restrictions, connection, "ULPrimaryKeysMetadataSource", std::move(stop))
{
    UL_ENTRANCE(log, "ULPrimaryKeysMetadataSource", "ULPrimaryKeysMetadataSource");
    Open(CatalogCommand::PrimaryKeys, DSI_PK_TABLE_SCHEM_COLUMN_TAG, DSI_PK_TABLE_NAME_COLUMN_TAG);
}

bool ULPrimaryKeysMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                              simba_signed_native maxSize)
{
    switch (static_cast<int>(tag)) {
    case 29: return WriteCatalog(data, offset, maxSize);
    case 30: return m_result->RetrieveDataWCHAR(1, data, offset, maxSize);
    case 31: return m_result->RetrieveDataWCHAR(2, data, offset, maxSize);
    case 32: return m_result->RetrieveDataWCHAR(3, data, offset, maxSize);
    case 33: return m_result->RetrieveDataWCHAR(5, data, offset, maxSize);
    case 38: return m_result->RetrieveConverted(4, data, offset, maxSize);
    default: throw SourceError("ULPrimaryKeyMetadataNotFound");
    }
}

ULCatalogOnlyMetadataSource::ULCatalogOnlyMetadataSource(const DSIMetadataRestrictions& restrictions)
    : DSIMetadataSource(restrictions), m_started(false)
{
}

ULCatalogOnlyMetadataSource::~ULCatalogOnlyMetadataSource() = default;

bool ULCatalogOnlyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data,
                                              simba_signed_native offset, simba_signed_native maxSize)
{
    if (static_cast<int>(tag) == 0) return DSITypeUtilities::OutputWString(GetCurrentCatalog(), data, offset, maxSize);
    throw SourceError("ULMetadataColumnNotFound");
}

bool ULCatalogOnlyMetadataSource::Move(DSIDirection direction, simba_signed_native)
{
    if (direction != DSI_DIR_NEXT) throw SourceError("ULResultSetTraverseDirNotSupported");
    if (m_started) return false;
    m_started = true;
    return true;
}

}} // namespace Simba::RurevEduve
