// The connection's SQL limits and reserved words, read once per parse, and
// the length and count checks of the scanner and the grammar actions.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>

#include "Kit/Support/AttributeData.h"
#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace SQLEngine {

using Simba::Support::simba_int32;
using Simba::Support::simba_uint16;
using Simba::Support::simba_uint32;
using Simba::Support::simba_wstring;

class PSParseNode;

// Connection property ids of the limits.
enum PSLimitPropertyId : simba_int32 {
    PS_PROP_KEYWORDS = 62,
    PS_PROP_MAX_BINARY_LITERAL_LEN = 65,
    PS_PROP_MAX_CATALOG_NAME_LEN = 66,
    PS_PROP_MAX_CHAR_LITERAL_LEN = 67,
    PS_PROP_MAX_COLUMN_NAME_LEN = 68,
    PS_PROP_MAX_COLUMNS_IN_GROUP_BY = 69,
    PS_PROP_MAX_COLUMNS_IN_INDEX = 70,
    PS_PROP_MAX_COLUMNS_IN_ORDER_BY = 71,
    PS_PROP_MAX_COLUMNS_IN_SELECT = 72,
    PS_PROP_MAX_COLUMNS_IN_TABLE = 73,
    PS_PROP_MAX_CURSOR_NAME_LEN = 75,
    PS_PROP_MAX_IDENTIFIER_LEN = 76,
    PS_PROP_MAX_INDEX_SIZE = 77,
    PS_PROP_MAX_PROCEDURE_NAME_LEN = 78,
    PS_PROP_MAX_ROW_SIZE = 79,
    PS_PROP_MAX_ROW_SIZE_INCLUDES_LONG = 80,
    PS_PROP_MAX_SCHEMA_NAME_LEN = 81,
    PS_PROP_MAX_STATEMENT_LEN = 82,
    PS_PROP_MAX_TABLE_NAME_LEN = 83,
    PS_PROP_MAX_TABLES_IN_SELECT = 84,
    PS_PROP_MAX_USER_NAME_LEN = 85
};

class PSParserLimits {
public:
    // Looks a connection property up; throws when the property was never set.
    typedef std::function<const Simba::Support::AttributeData*(simba_int32)> PropertyReader;

    explicit PSParserLimits(bool in_limitsOnly);

    // With limitsOnly false reads every limit; in both cases then the
    // identifier length.
    void ReadLimits(const PropertyReader& in_getProperty);
    // Fills the reserved-word set from the keyword list (split at commas, upper-cased).
    void BuildReservedWordSet();

    bool IsLimitsOnly() const { return m_limitsOnly; }
    bool AreEscapesAllowed() const { return m_escapesAllowed; }
    void SetEscapesAllowed(bool in_allowed) { m_escapesAllowed = in_allowed; }

    bool HasReservedWords() const { return m_reservedWords && !m_reservedWords->empty(); }
    // Raises "ReservedKeywordUsed" with the word as written when it is reserved.
    void CheckReservedWord(const simba_wstring& in_word) const;
    // Identifier bytes against the maximum identifier length (always checked; 0 is a real limit).
    void CheckIdentifierLength(const char* in_text, std::size_t in_length) const;
    // A character literal's bytes (quotes included) against its maximum length.
    void CheckCharLiteralLength(const char* in_text, std::size_t in_length) const;
    // The statement's UTF-16 length against the maximum statement length.
    void CheckStatementLength(std::size_t in_length) const;

    // Name checks of the grammar (wide length of an identifier node's text).
    void CheckCatalogName(const PSParseNode* in_name) const;
    void CheckSchemaName(const PSParseNode* in_name) const;
    void CheckTableName(const PSParseNode* in_name) const;
    void CheckColumnName(const PSParseNode* in_name) const;
    void CheckProcedureName(const PSParseNode* in_name) const;

    // Counters over the whole statement, subqueries included.
    void CountSelectItem();
    void CountOrderByItem();
    void CountGroupByItem();
    void CountTable();

    // Keeps one limit read from the connection, or set by tests and tools
    // that build limits without one; the ids no check uses are ignored.
    void SetLimit(PSLimitPropertyId in_id, simba_uint32 in_value);

private:
    void CheckName(const PSParseNode* in_name, simba_uint16 in_limit, simba_int32 in_errorId) const;
    void Count(simba_uint16& io_counter, simba_uint16 in_limit, simba_int32 in_errorId);

    simba_wstring m_keywordList;
    simba_uint32 m_maxCharLiteralLen;
    simba_uint32 m_maxStatementLen;
    simba_uint16 m_maxCatalogNameLen;
    simba_uint16 m_maxColumnNameLen;
    simba_uint16 m_maxColumnsInGroupBy;
    simba_uint16 m_maxColumnsInOrderBy;
    simba_uint16 m_maxColumnsInSelect;
    simba_uint16 m_maxIdentifierLen;
    simba_uint16 m_maxProcedureNameLen;
    simba_uint16 m_maxSchemaNameLen;
    simba_uint16 m_maxTableNameLen;
    simba_uint16 m_maxTablesInSelect;

    // Shared by the copies each parse makes of a connection's limits.
    std::shared_ptr<const std::set<simba_wstring>> m_reservedWords;
    simba_uint16 m_selectItems;
    simba_uint16 m_orderByItems;
    simba_uint16 m_groupByItems;
    simba_uint16 m_tables;
    bool m_escapesAllowed;
    bool m_limitsOnly;
};

}  // namespace SQLEngine
}  // namespace Simba
