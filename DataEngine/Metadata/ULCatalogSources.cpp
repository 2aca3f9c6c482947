// The server-backed catalog sources: open a "show ..." command through
// SendQuery and serve each kit column tag from its cell of the reply.
#include "DataEngine/Metadata/ULCatalogSources.h"
#include "DataEngine/Metadata/ULSourceSupport.h"

#include <sqlext.h>

#include <algorithm>

#include "Kit/Support/SettingValue.h"
#include "tools/VersionTools.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "Zelvar/ULKitError.h"
#include "Zelvar/ULLog.h"
#include "Zelvar/ZVCurrentCatalog.h"
#include "Zelvar/ZVResult.h"
#include "Zelvar/ZVServerLink.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;
using namespace Simba::DSI;

namespace {
// An integer in the buffer's own type.
void WriteInteger(SqlData* data, int64_t v)
{
    // Narrowing casts keep only the low bits of v. Character buffers get the decimal text instead,
    // and any other type gets a 16-bit integer.
    switch (data->GetSqlType()) {
    case SQL_TINYINT: data->SetInt8(static_cast<simba_int8>(v)); return;
    case SQL_INTEGER: data->SetInt32(static_cast<simba_int32>(v)); return;
    case SQL_BIGINT: data->SetInt64(v); return;
    default:
        if (DSITypeUtilities::IsCharacterType(data->GetSqlType()) ||
            DSITypeUtilities::IsWideCharacterType(data->GetSqlType()))
            DSITypeUtilities::OutputWString(simba_wstring::IntToString(v), data);
        else
            data->SetInt16(static_cast<simba_int16>(v));
    }
}

// Each entry maps a kit tag to how it is served and, where a reply cell is read, to its column
// index in the reply.
const ULReplyCell kTableCells[] = {
    {DSI_TABLE_CAT_COLUMN_TAG, ULCell::Catalog, 0}, {DSI_TABLE_SCHEM_COLUMN_TAG, ULCell::Text, 1},
    {DSI_TABLE_NAME_COLUMN_TAG, ULCell::Text, 2},   {DSI_TABLE_TYPE_COLUMN_TAG, ULCell::Text, 3},
    {DSI_REMARKS_COLUMN_TAG, ULCell::Text, 4},
};

// NUM_PREC_RADIX reads column 4, the data type, because Radix works out its value from the type.
// Null and Zero entries ignore their column. Reply columns 9, 12, 14 and 15 are never read.
const ULReplyCell kColumnCells[] = {
    {DSI_TABLE_CAT_COLUMN_TAG, ULCell::Catalog, 0},        {DSI_TABLE_SCHEM_COLUMN_TAG, ULCell::Text, 1},
    {DSI_TABLE_NAME_COLUMN_TAG, ULCell::Text, 2},          {DSI_COLUMN_NAME_COLUMN_TAG, ULCell::Text, 3},
    {DSI_DATA_TYPE_COLUMN_TAG, ULCell::SmallInt, 4},       {DSI_TYPE_NAME_COLUMN_TAG, ULCell::Text, 5},
    {DSI_COLUMN_SIZE_COLUMN_TAG, ULCell::Number, 6},       {DSI_BUFFER_LENGTH_COLUMN_TAG, ULCell::Number, 7},
    {DSI_DECIMAL_DIGITS_COLUMN_TAG, ULCell::SmallInt, 8},  {DSI_NUM_PREC_RADIX_COLUMN_TAG, ULCell::Radix, 4},
    {DSI_NULLABLE_COLUMN_TAG, ULCell::SmallInt, 10},       {DSI_REMARKS_COLUMN_TAG, ULCell::Text, 11},
    {DSI_COLUMN_DEF_COLUMN_TAG, ULCell::Null, 0},          {DSI_SQL_DATA_TYPE_COLUMN_TAG, ULCell::SmallInt, 13},
    {DSI_SQL_DATETIME_SUB_COLUMN_TAG, ULCell::Null, 0},    {DSI_CHAR_OCTET_LENGTH_COLUMN_TAG, ULCell::Null, 0},
    {DSI_ORDINAL_POSITION_COLUMN_TAG, ULCell::Number, 16}, {DSI_IS_NULLABLE_COLUMN_TAG, ULCell::Text, 17},
    {DSI_USER_DATA_TYPE_COLUMN_TAG, ULCell::Zero, 0},
};

const ULReplyCell kSchemaCells[] = {
    {DSI_TABLE_SCHEM_COLUMN_TAG, ULCell::Text, 0},
};

// KEY_SEQ is read from reply column 4 and PK_NAME from column 5, so the table order does not
// follow the column order.
const ULReplyCell kPrimaryKeyCells[] = {
    {DSI_PK_TABLE_CAT_COLUMN_TAG, ULCell::Catalog, 0}, {DSI_PK_TABLE_SCHEM_COLUMN_TAG, ULCell::Text, 1},
    {DSI_PK_TABLE_NAME_COLUMN_TAG, ULCell::Text, 2},   {DSI_PK_COLUMN_NAME_COLUMN_TAG, ULCell::Text, 3},
    {DSI_PK_NAME_COLUMN_TAG, ULCell::Text, 5},         {DSI_KEY_SEQ_COLUMN_TAG, ULCell::Number, 4},
};
}  // namespace

// The string literals are concatenated, giving for example
// "Simba::RurevEduve::ULTablesMetadataSource::ULTablesMetadataSource". The count is taken from the
// array's size, so each cells argument must be an array, not a pointer.
#define UL_CATALOG_REPLY(cls, command, schemaTag, tableTag, cells, missingKey)                                         \
    {                                                                                                                  \
        cls, "Simba::RurevEduve::" cls "::" cls, command, schemaTag, tableTag, cells,                                  \
            sizeof(cells) / sizeof(cells[0]), missingKey                                                               \
    }
// clang-format off
const ULCatalogReply kTablesReply      = UL_CATALOG_REPLY("ULTablesMetadataSource",      CatalogCommand::Tables,      DSI_TABLE_SCHEM_COLUMN_TAG,    DSI_TABLE_NAME_COLUMN_TAG,    kTableCells,      "ULMetadataColumnNotFound");
const ULCatalogReply kColumnsReply     = UL_CATALOG_REPLY("ULColumnsMetadataSource",     CatalogCommand::Columns,     DSI_TABLE_SCHEM_COLUMN_TAG,    DSI_TABLE_NAME_COLUMN_TAG,    kColumnCells,     "ULMetadataColumnNotFound");
// The table tag is set, but BuildCatalogCommand never adds patterns for Schemas, so this reply
// always sends the bare "show full schemas".
const ULCatalogReply kSchemasReply     = UL_CATALOG_REPLY("ULSchemaOnlyMetadataSource",  CatalogCommand::Schemas,     DSI_TABLE_SCHEM_COLUMN_TAG,    DSI_TABLE_NAME_COLUMN_TAG,    kSchemaCells,     "ULMetadataColumnNotFound");
const ULCatalogReply kPrimaryKeysReply = UL_CATALOG_REPLY("ULPrimaryKeysMetadataSource", CatalogCommand::PrimaryKeys, DSI_PK_TABLE_SCHEM_COLUMN_TAG, DSI_PK_TABLE_NAME_COLUMN_TAG, kPrimaryKeyCells, "ULPrimaryKeyMetadataNotFound");
// clang-format on
#undef UL_CATALOG_REPLY

// A null stop is replaced by a fresh signal, so m_stop is never null. The command is sent during
// construction, and exceptions from Open leave the constructor directly.
ULServerMetadataSource::ULServerMetadataSource(ILogger* log, const DSIMetadataRestrictions& restrictions,
                                               ZVServerLink* connection, const ULCatalogReply& reply,
                                               ZelvarData::StopSignalPtr stop)
    : DSIMetadataSource(restrictions), m_log(log), m_connection(connection),
      m_stop(stop ? std::move(stop) : ZelvarData::makeStopSignal()), m_reply(reply), m_started(false)
{
    ULEntrance(log, reply.className, reply.className, reply.fullName, __FILE__, __LINE__);
    Open(reply.command, reply.schemaTag, reply.tableTag);
}

// By declaration order m_result would be destroyed after m_stop. Resetting it here destroys it
// first.
ULServerMetadataSource::~ULServerMetadataSource() { m_result.reset(); }

std::string ULServerMetadataSource::GetRestrictionText(DSIOutputMetadataColumnTag tag) const
{
    // An absent restriction gives empty text, which BuildCatalogCommand treats as no pattern.
    auto it = m_restrictions.find(tag);
    if (it == m_restrictions.end()) return std::string();
    return SettingValue::ConvertToNarrow(it->second, "UTF-8");
}

void ULServerMetadataSource::Open(CatalogCommand kind, DSIOutputMetadataColumnTag schemaTag,
                                  DSIOutputMetadataColumnTag tableTag)
{
    // Arguments the command cannot carry are left out of it; the kit's filter
    // narrows the wider reply.
    const bool withPatterns = m_connection->GetCatalogPatternLevel() == ZelvarData::VersionCheckResult::SameOrNewer;
    // With patterns, Tables with schema "sales" and no table gives "show full tables  in sales",
    // with two spaces. Adding table "orders" gives "show full tables sales.orders", and table "t"
    // with no schema gives "*.t". A schema "a b" gives only "show full tables ".
    m_command = BuildCatalogCommand(kind, GetRestrictionText(schemaTag), GetRestrictionText(tableTag), withPatterns);
    if (kind == CatalogCommand::PrimaryKeys) {
        // Only primary-key commands are traced and logged here.
        if (GetTraceLevel() != 0)
            TraceWrite(1, "Simba::RurevEduve::ULPrimaryKeysMetadataSource::ULPrimaryKeysMetadataSource", __FILE__,
                       __LINE__, "%s", m_command.c_str());
        if (m_log && m_log->GetLogLevel() >= LOG_DEBUG)
            m_log->LogDebug("Simba::RurevEduve", "ULPrimaryKeysMetadataSource", "ULPrimaryKeysMetadataSource", "%s",
                            m_command.c_str());
    }
    // The unique_ptr frees the stream if SendQuery fails or throws.
    std::unique_ptr<ZelvarData::ZelvarProtobufResultSet> stream(new ZelvarData::ZelvarProtobufResultSet());
    if (!m_connection->SendQuery(m_command, stream.get(), m_stop.get())) {
        // A raised stop signal means the send ended because of a cancel, so the cancel error is
        // raised instead of a connection failure.
        if (m_stop->load()) throw ErrorException(DIAG_OPERATION_CANCELED, DRIVER_ERROR, simba_wstring("QueryCanceled"));
        throw SourceError("ConnectionFailedOnSend");
    }
    // The stream is released from the unique_ptr and passed to ZVResult together with this
    // source's stop signal.
    m_result.reset(new ZVResult(m_log, stream.release(), nullptr, m_stop));
}

void ULServerMetadataSource::Reset()
try {
    m_started = false;
} catch (...) {
    RethrowToKit();
}

// Only forward moves are accepted and the offset is ignored. The result is whether the reply has
// another row.
bool ULServerMetadataSource::Move(DSIDirection direction, simba_signed_native)
try {
    if (direction != DSI_DIR_NEXT) throw SourceError("ULResultSetTraverseDirNotSupported");
    m_started = true;
    return m_result->Move(DSI_DIR_NEXT, 0);
} catch (...) {
    RethrowToKit();
}

bool ULServerMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                         simba_signed_native maxSize)
try {
    const ULReplyCell* cells = m_reply.cells;
    const ULReplyCell* end = cells + m_reply.count;
    // This is a linear search, and the first entry with a matching tag wins.
    const ULReplyCell* cell = std::find_if(cells, end, [tag](const ULReplyCell& c) { return c.tag == tag; });
    if (cell == end) throw SourceError(m_reply.missingKey);
    switch (cell->kind) {
    // This value comes from the current catalog name, not from a reply cell.
    case ULCell::Catalog: return DSITypeUtilities::OutputWString(GetCurrentCatalog(), data, offset, maxSize);
    case ULCell::Text: return m_result->RetrieveDataWCHAR(cell->column, data, offset, maxSize);
    case ULCell::Number: return m_result->RetrieveConverted(cell->column, data, offset, maxSize);
    // The SmallInt, Radix, Null and Zero branches write the whole value at once and return false.
    case ULCell::SmallInt: m_result->RetrieveDataSMALLINT(cell->column, data); return false;
    case ULCell::Radix: {
        // The radix only applies to numeric types: the type is read for this tag alone.
        const simba_int16 dataType = static_cast<simba_int16>(m_result->RetrieveDataAsInteger(cell->column));
        // If column 4 holds a type with a numeric radix, 10 is written in the buffer's type; any
        // other type gets NULL.
        if (HasNumericRadix(dataType))
            WriteInteger(data, 10);
        else
            data->SetNull(true);
        return false;
    }
    case ULCell::Null: data->SetNull(true); return false;
    case ULCell::Zero: WriteInteger(data, 0); return false;
    }
    // This is reached only for a kind outside the enumerators listed.
    return false;
} catch (...) {
    RethrowToKit();
}

ULCatalogOnlyMetadataSource::ULCatalogOnlyMetadataSource(const DSIMetadataRestrictions& restrictions)
    : DSIMetadataSource(restrictions), m_started(false)
{}

ULCatalogOnlyMetadataSource::~ULCatalogOnlyMetadataSource() = default;

bool ULCatalogOnlyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                              simba_signed_native maxSize)
{
    // Only the catalog tag is served; any other tag raises ULMetadataColumnNotFound.
    if (tag == DSI_TABLE_CAT_COLUMN_TAG)
        return DSITypeUtilities::OutputWString(GetCurrentCatalog(), data, offset, maxSize);
    throw SourceError("ULMetadataColumnNotFound");
}

bool ULCatalogOnlyMetadataSource::Move(DSIDirection direction, simba_signed_native)
{
    if (direction != DSI_DIR_NEXT) throw SourceError("ULResultSetTraverseDirNotSupported");
    // The first forward move yields the single row and later ones return false until Reset clears
    // m_started.
    if (m_started) return false;
    m_started = true;
    return true;
}

}  // namespace RurevEduve
}  // namespace Simba
