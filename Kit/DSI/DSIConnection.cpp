// DSIConnection: the kit's default property table and the property store, the
// settings helpers (required and optional settings) and the reset hook.
#include "Kit/DSI/DSIConnection.h"

#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/IEnvironment.h"
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace DSI {

using namespace Simba::Support;

namespace {

// One row of the kit's default connection property table. MakeDefaultProperty picks the
// AttributeData factory from type. It reads text only for ATTR_WSTRING rows and number for every
// other type. For example, {DSI_CONN_CORRELATION_NAME, ATTR_UINT16, 2, nullptr} becomes a 16-bit
// unsigned attribute holding 2.
struct DefaultProperty {
    simba_int32 key;
    // Any type other than ATTR_WSTRING, ATTR_INT16, ATTR_UINT16 or ATTR_INT32 falls to the default
    // case and is made as a 32-bit unsigned value.
    AttributeType type;
    // Narrowed by static_cast to the row's type, so a 16-bit row keeps only the low 16 bits. 256
    // for DSI_CONN_MAX_SCHEMA_NAME_LEN fits; a value above 65535 in an ATTR_UINT16 row would wrap.
    simba_uint32 number;
    // A UTF-16 literal that is read only for ATTR_WSTRING rows, so numeric rows carry nullptr
    // here. An empty literal u"" still yields a string attribute, not a missing one.
    const char16_t* text;
};

// The kit's default connection properties.
const DefaultProperty kDefaults[] = {
    {DSI_CONN_ACCESSIBLE_PROCEDURES, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_ACCESSIBLE_TABLES, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_ACTIVE_ENVIRONMENTS, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_ALTER_DOMAIN, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_AGGREGATE_FUNCTIONS, ATTR_UINT32, 127, nullptr},
    {DSI_CONN_ALTER_TABLE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_BOOKMARK_PERSISTENCE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CATALOG_LOCATION, ATTR_UINT16, 1, nullptr},
    {DSI_CONN_CATALOG_NAME, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_CATALOG_NAME_SEPARATOR, ATTR_WSTRING, 0, u"."},
    {DSI_CONN_CATALOG_TERM, ATTR_WSTRING, 0, u"catalog"},
    {DSI_CONN_CATALOG_USAGE, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_COLLATION_SEQ, ATTR_WSTRING, 0, u""},
    {DSI_CONN_COLUMN_ALIAS, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_CONCAT_NULL_BEHAVIOR, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_CORRELATION_NAME, ATTR_UINT16, 2, nullptr},
    {DSI_CONN_ACCESS_MODE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_VIEW, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_AUTO_IPD, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_CURSOR_COMMIT_BEHAVIOR, ATTR_UINT16, 2, nullptr},
    {DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR, ATTR_UINT16, 2, nullptr},
    {DSI_CONN_CURSOR_SENSITIVITY, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_DATA_SOURCE_NAME, ATTR_WSTRING, 0, u""},
    {DSI_CONN_DDL_INDEX, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DEFAULT_TXN_ISOLATION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DESCRIBE_PARAMETER, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_CONVERT_BIGINT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_FUNCTIONS, ATTR_UINT32, 3, nullptr},
    {DSI_CONN_CREATE_ASSERTION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_CHARACTER_SET, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_COLLATION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_DOMAIN, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_SCHEMA, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_TRANSLATION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CREATE_TABLE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DROP_ASSERTION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DROP_CHARACTER_SET, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DROP_COLLATION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DROP_DOMAIN, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DROP_SCHEMA, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DATA_SOURCE_READ_ONLY, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_DBMS_NAME, ATTR_WSTRING, 0, u"TEXT"},
    {DSI_CONN_DBMS_VER, ATTR_WSTRING, 0, u"00.00.0000"},
    {DSI_CONN_DATETIME_LITERALS, ATTR_UINT32, 0xFFFF, nullptr},
    {DSI_CONN_DROP_TRANSLATION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DROP_VIEW, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_EXPRESSIONS_IN_ORDERBY, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_GROUP_BY, ATTR_UINT16, 2, nullptr},
    {DSI_CONN_IDENTIFIER_QUOTE_CHAR, ATTR_WSTRING, 0, u"\""},
    {DSI_CONN_INDEX_KEYWORDS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_INFO_SCHEMA_VIEWS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_INTEGRITY, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_DROP_TABLE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_KEYSET_CURSOR_ATTRIBUTES1, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_KEYSET_CURSOR_ATTRIBUTES2, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_LIKE_ESCAPE_CLAUSE, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_IDENTIFIER_CASE, ATTR_UINT16, 4, nullptr},
    {DSI_CONN_MULT_RESULT_SETS, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_MULTIPLE_ACTIVE_TXN, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_INSERT_STATEMENT, ATTR_UINT32, 7, nullptr},
    {DSI_CONN_NEED_LONG_DATA_LEN, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_KEYWORDS, ATTR_WSTRING, 0, u""},
    {DSI_CONN_NON_NULLABLE_COLUMNS, ATTR_UINT16, 1, nullptr},
    {DSI_CONN_NULL_COLLATION, ATTR_UINT16, 1, nullptr},
    {DSI_CONN_MAX_BINARY_LITERAL_LEN, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_MAX_CATALOG_NAME_LEN, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_CHAR_LITERAL_LEN, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_MAX_COLUMN_NAME_LEN, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_COLUMNS_IN_GROUP_BY, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_COLUMNS_IN_INDEX, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_COLUMNS_IN_ORDER_BY, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_COLUMNS_IN_SELECT, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_COLUMNS_IN_TABLE, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_CONCURRENT_ACTIVITIES, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_CURSOR_NAME_LEN, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_IDENTIFIER_LEN, ATTR_UINT16, 255, nullptr},
    {DSI_CONN_MAX_INDEX_SIZE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_MAX_PROCEDURE_NAME_LEN, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_ROW_SIZE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_MAX_ROW_SIZE_INCLUDES_LONG, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_MAX_SCHEMA_NAME_LEN, ATTR_UINT16, 256, nullptr},
    {DSI_CONN_MAX_STATEMENT_LEN, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_MAX_TABLE_NAME_LEN, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_TABLES_IN_SELECT, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_MAX_USER_NAME_LEN, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_ORDER_BY_COLUMNS_IN_SELECT, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_OUTER_JOINS, ATTR_WSTRING, 0, u"Y"},
    {DSI_CONN_PROCEDURE_TERM, ATTR_WSTRING, 0, u"procedure"},
    {DSI_CONN_PROCEDURES, ATTR_WSTRING, 0, u"N"},
    {DSI_CONN_NUMERIC_FUNCTIONS, ATTR_UINT32, 0xFFFFFF, nullptr},
    {DSI_CONN_ODBC_SQL_CONFORMANCE, ATTR_INT16, 1, nullptr},
    {DSI_CONN_OJ_CAPABILITIES, ATTR_UINT32, 127, nullptr},
    {DSI_CONN_SCHEMA_TERM, ATTR_WSTRING, 0, u"schema"},
    {DSI_CONN_SCHEMA_USAGE, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_SCROLL_OPTIONS, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_SERVER_NAME, ATTR_WSTRING, 0, u""},
    {DSI_CONN_SQL_CONFORMANCE, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_QUOTED_IDENTIFIER_CASE, ATTR_UINT16, 3, nullptr},
    {DSI_CONN_STATIC_CURSOR_ATTRIBUTES1, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_STATIC_CURSOR_ATTRIBUTES2, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SUBQUERIES, ATTR_UINT32, 0x1F, nullptr},
    {DSI_CONN_SPECIAL_CHARACTERS, ATTR_WSTRING, 0, u""},
    {DSI_CONN_TABLE_TERM, ATTR_WSTRING, 0, u"table"},
    {DSI_CONN_STRING_FUNCTIONS, ATTR_UINT32, 0x77FFF, nullptr},
    {DSI_CONN_TXN_CAPABLE, ATTR_UINT16, 0, nullptr},
    {DSI_CONN_TXN_ISOLATION_OPTION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_UNION, ATTR_UINT32, 3, nullptr},
    {DSI_CONN_USER_NAME, ATTR_WSTRING, 0, u""},
    {DSI_CONN_XOPEN_CLI_YEAR, ATTR_WSTRING, 0, u"1995"},
    {DSI_CONN_POS_OPERATIONS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_POSITIONED_STATEMENTS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_STATIC_SENSITIVITY, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_LOCK_TYPES, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES1, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES2, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_BINARY, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_BIT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_CHAR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_DATE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_DECIMAL, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_DOUBLE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_FLOAT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_INTEGER, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_LONGVARCHAR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_NUMERIC, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_REAL, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_SMALLINT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_TIME, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SYSTEM_FUNCTIONS, ATTR_UINT32, 7, nullptr},
    {DSI_CONN_CONVERT_TIMESTAMP, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_TIMEDATE_ADD_INTERVALS, ATTR_UINT32, 0x1FF, nullptr},
    {DSI_CONN_TIMEDATE_DIFF_INTERVALS, ATTR_UINT32, 0x1FF, nullptr},
    {DSI_CONN_TIMEDATE_FUNCTIONS, ATTR_UINT32, 0xFFFFF, nullptr},
    {DSI_CONN_CONVERT_TINYINT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_VARBINARY, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_VARCHAR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_LONGVARBINARY, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_WCHAR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_WVARCHAR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_WLONGVARCHAR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_GUID, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_INTERVAL_DAY_TIME, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CONVERT_INTERVAL_YEAR_MONTH, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_FOREIGN_KEY_DELETE_RULE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_GRANT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_REVOKE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_ROW_VALUE_CONSTRUCTOR, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_DATETIME_FUNCTIONS, ATTR_UINT32, 7, nullptr},
    {DSI_CONN_STANDARD_CLI_CONFORMANCE, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_ASYNC_DBC_FUNCTIONS, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_PREDICATES, ATTR_UINT32, 16135, nullptr},
    {DSI_CONN_ASYNC_NOTIFICATION, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS, ATTR_UINT32, 346, nullptr},
    {DSI_CONN_DRIVER_AWARE_POOLING_SUPPORTED, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_CURRENT_CATALOG, ATTR_WSTRING, 0, u""},
    {DSI_CONN_SQL92_STRING_FUNCTIONS, ATTR_UINT32, 6, nullptr},
    {DSI_CONN_SQL92_VALUE_EXPRESSIONS, ATTR_UINT32, 13, nullptr},
    {DSI_CONN_CONNECTION_TIMEOUT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_LOGIN_TIMEOUT, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_AUTOCOMMIT, ATTR_UINT32, 1, nullptr},
    {DSI_CONN_METADATA_ID, ATTR_UINT32, 0, nullptr},
    {DSI_CONN_TXN_ISOLATION, ATTR_UINT32, 0, nullptr},
};

// Scans kDefaults in table order and returns the first row whose key matches, so if a key were
// listed twice the later row would never be reached. It returns nullptr for a key the table lacks.
// Each call walks the table linearly, so its cost grows with the number of rows.
const DefaultProperty* FindDefault(simba_int32 in_key)
{
    for (const auto& d : kDefaults) {
        if (d.key == in_key) return &d;
    }
    return nullptr;
}

}  // namespace

// The environment pointer is stored as given; when it is null, GetMessageSource returns null. With
// in_useDefaultProperties false the property map starts empty, and only SetProperty or a later
// SetDefaultProperties or ResetConnection puts values in it.
DSIConnection::DSIConnection(IEnvironment* in_environment, bool in_useDefaultProperties) : m_environment(in_environment)
{
    if (in_useDefaultProperties) SetDefaultProperties();
}

DSIConnection::~DSIConnection() {}

// Builds a fresh AttributeData on each call from the row FindDefault returns, so callers never
// share one default object. A key with no row yields nullptr rather than an exception.
AttributeData* DSIConnection::MakeDefaultProperty(simba_int32 in_key)
{
    const DefaultProperty* d = FindDefault(in_key);
    if (!d) return nullptr;
    // The switch follows the row's declared type, not the key, so the table row alone decides the
    // attribute type a property reports.
    switch (d->type) {
    case ATTR_WSTRING: return AttributeData::MakeNewWStringAttributeData(simba_wstring(d->text));
    case ATTR_INT16: return AttributeData::MakeNewInt16AttributeData(static_cast<simba_int16>(d->number));
    case ATTR_UINT16: return AttributeData::MakeNewUInt16AttributeData(static_cast<simba_uint16>(d->number));
    case ATTR_INT32: return AttributeData::MakeNewInt32AttributeData(static_cast<simba_int32>(d->number));
    default: return AttributeData::MakeNewUInt32AttributeData(d->number);
    }
}

void DSIConnection::SetDefaultProperties()
{
    // For each row, the value is rebuilt through MakeDefaultProperty by key, and Set replaces
    // whatever the map held for that key. Keys outside the table are left as they are, which is
    // why ResetConnection clears the map first.
    for (const auto& d : kDefaults) m_connProperties.Set(d.key, MakeDefaultProperty(d.key));
}

// Looks only in the custom store, never in m_connProperties. SetCustomProperty in this class adds
// nothing to it, so lookups here find only what other code of this class places there.
AttributeData* DSIConnection::GetCustomProperty(simba_int32 in_key) { return m_customProperties.Find(in_key); }

AttributeType DSIConnection::GetCustomPropertyType(simba_int32 in_key)
{
    // Reports ATTR_UINT32 for a key with no custom value. Callers therefore get a type even for an
    // unknown key and must check GetCustomProperty for presence.
    AttributeData* a = m_customProperties.Find(in_key);
    return a ? a->GetAttributeType() : ATTR_UINT32;
}

// Takes ownership of in_value on every call and deletes it at once, whatever the key. The caller
// must not touch the pointer afterwards, and the false result tells it the attribute was not
// accepted.
bool DSIConnection::SetCustomProperty(simba_int32 in_key, AttributeData* in_value)
{
    delete in_value;  // the kit knows no custom connection attributes
    (void)in_key;
    return false;
}

ILogger* DSIConnection::GetConnectionLog()
{
    // A function-local static: it is initialised once per process (thread-safe since C++11),
    // shared by every connection, and never deleted. The file name is fixed, so all connections
    // write to the same log.
    static FileLogger* s_log = new FileLogger("ZelvarODBC_kit_connection.log");
    return s_log;
}

AttributeData* DSIConnection::GetProperty(simba_int32 in_key) const
{
    // Delegates to DSIPropertyMap::Get with the message key DSIConnPropNotFound. What a missing
    // key produces depends on that map.
    return m_connProperties.Get(in_key, "DSIConnPropNotFound");
}

// Tests only presence in the map. A property set to a zero or empty value still counts as set.
bool DSIConnection::IsPropertySet(simba_int32 in_key) const { return m_connProperties.Contains(in_key); }

// Replaces any value already held for the key, including a default put in place by
// SetDefaultProperties.
void DSIConnection::SetProperty(simba_int32 in_key, AttributeData* in_value) { m_connProperties.Set(in_key, in_value); }

// The order matters. Clearing before refilling drops properties set beyond the default table and
// restores changed defaults. The subclass hook Reset runs last, so it sees the restored defaults
// and may overwrite them.
void DSIConnection::ResetConnection()
{
    m_connProperties.Clear();
    SetDefaultProperties();
    m_customProperties.Clear();
    Reset();
}

DSIMessageSource* DSIConnection::GetMessageSource()
{
    // A connection built with a null environment has no message source, so callers must handle
    // nullptr here.
    return m_environment ? m_environment->GetMessageSource() : nullptr;
}

// Copies the value into out_value only when the key is found. On a miss out_value keeps whatever
// the caller put there, so a preset value serves as the fallback.
bool DSIConnection::GetOptionalSetting(const simba_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                       SettingValue& out_value)
{
    auto it = in_settings.find(in_key);
    if (it == in_settings.end()) return false;
    out_value = it->second;
    return true;
}

const SettingValue& DSIConnection::GetRequiredSetting(const simba_wstring& in_key,
                                                      const DSIConnSettingRequestMap& in_settings)
{
    // The lookup uses the map's own key comparison; the header states that keys are compared
    // without regard to case.
    auto it = in_settings.find(in_key);
    if (it == in_settings.end()) {
        // The missing key is the only message parameter, so the diagnostic names exactly which
        // setting was absent.
        throw ErrorException(DIAG_INVALID_AUTH_SPEC, DSI_ERROR, u"DSIReqSettingNotFound",
                             std::vector<simba_wstring>{in_key});
    }
    // Returns a reference into in_settings, which stays valid only while that map lives and the
    // entry is not erased.
    return it->second;
}

// Nothing is added when the key is present with a non-empty string value, or with any value when
// in_emptyValueAccepted is true. For example, a key with value "" adds an entry when
// in_emptyValueAccepted is false and adds none when it is true.
void DSIConnection::VerifyRequiredSetting(const simba_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& io_responseMap, bool in_emptyValueAccepted)
{
    auto it = in_settings.find(in_key);
    if (it != in_settings.end() && (in_emptyValueAccepted || !it->second.GetWStringValue().IsEmpty())) return;
    // operator[] replaces any entry the response map already held for this key, so calling this
    // twice for one key leaves one entry.
    io_responseMap[in_key] =
        ConnectionSettingEntry(in_key, std::vector<simba_wstring>{simba_wstring("?")}, SETTING_REQUIRED);
}

}  // namespace DSI
}  // namespace Simba
