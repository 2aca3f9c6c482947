// PSParserLimits: reads the connection's limits and reserved words once per
// parse, and the length and count checks that refuse past them.
#include "Parser/PSParserLimits.h"

#include "Parser/PSParseNode.h"
#include "Parser/SEErrors.h"

namespace Simba {
namespace SQLEngine {

namespace {

// Formats a limit as decimal text for an error's message arguments, e.g. 128 becomes "128".
simba_wstring Decimal(simba_uint32 in_value) { return simba_wstring::UIntToString(in_value); }

// The numeric limits in the order they are read. The limits no check uses
// are read all the same, so that a connection lacking one fails as before,
// and not kept.
// clang-format off
const PSLimitPropertyId NUMERIC_LIMITS[] = {
    PS_PROP_MAX_BINARY_LITERAL_LEN,
    PS_PROP_MAX_CHAR_LITERAL_LEN,
    PS_PROP_MAX_INDEX_SIZE,
    PS_PROP_MAX_ROW_SIZE,
    PS_PROP_MAX_STATEMENT_LEN,
    PS_PROP_MAX_CATALOG_NAME_LEN,
    PS_PROP_MAX_COLUMN_NAME_LEN,
    PS_PROP_MAX_COLUMNS_IN_GROUP_BY,
    PS_PROP_MAX_COLUMNS_IN_INDEX,
    PS_PROP_MAX_COLUMNS_IN_ORDER_BY,
    PS_PROP_MAX_COLUMNS_IN_SELECT,
    PS_PROP_MAX_COLUMNS_IN_TABLE,
    PS_PROP_MAX_CURSOR_NAME_LEN,
    PS_PROP_MAX_PROCEDURE_NAME_LEN,
    PS_PROP_MAX_SCHEMA_NAME_LEN,
    PS_PROP_MAX_TABLE_NAME_LEN,
    PS_PROP_MAX_TABLES_IN_SELECT,
    PS_PROP_MAX_USER_NAME_LEN,
};
// clang-format on

}  // namespace

// Every limit starts at 0. CheckName, Count and the literal and statement checks treat 0 as no
// limit, but the identifier check does not, so until ReadLimits runs any identifier of one byte or
// more is refused.
PSParserLimits::PSParserLimits(bool in_limitsOnly)
    : m_keywordList(""), m_maxCharLiteralLen(0), m_maxStatementLen(0), m_maxCatalogNameLen(0), m_maxColumnNameLen(0),
      m_maxColumnsInGroupBy(0), m_maxColumnsInOrderBy(0), m_maxColumnsInSelect(0), m_maxIdentifierLen(0),
      m_maxProcedureNameLen(0), m_maxSchemaNameLen(0), m_maxTableNameLen(0), m_maxTablesInSelect(0), m_selectItems(0),
      m_orderByItems(0), m_groupByItems(0), m_tables(0), m_escapesAllowed(true), m_limitsOnly(in_limitsOnly)
{}

void PSParserLimits::ReadLimits(const PropertyReader& in_getProperty)
{
    // In limitsOnly mode the keyword list stays empty, so BuildReservedWordSet builds no set and
    // the other limits stay 0; every check but the identifier length also returns early in that
    // mode.
    if (!m_limitsOnly) {
        m_keywordList = in_getProperty(PS_PROP_KEYWORDS)->GetWStringValue();
        // The value is dropped: only the lookup matters, because the reader throws when the
        // property was never set.
        in_getProperty(PS_PROP_MAX_ROW_SIZE_INCLUDES_LONG)->GetWStringValue();
        // Each value arrives as 32 bits; SetLimit keeps the literal and statement limits whole and
        // narrows the rest.
        for (PSLimitPropertyId id : NUMERIC_LIMITS) { SetLimit(id, in_getProperty(id)->GetUInt32Value()); }
    }
    // This id is not in NUMERIC_LIMITS and is read in both modes, so it is the one limit a
    // limitsOnly object holds.
    m_maxIdentifierLen = in_getProperty(PS_PROP_MAX_IDENTIFIER_LEN)->GetUInt16Value();
}

void PSParserLimits::BuildReservedWordSet()
{
    // An empty list leaves m_reservedWords as it was, so on a fresh object HasReservedWords stays
    // false.
    if (m_keywordList.IsEmpty()) { return; }
    // The set is filled first and only then published, so copies already sharing an earlier set
    // keep it unchanged.
    auto words = std::make_shared<std::set<simba_wstring>>();
    // Upper-casing here and in CheckReservedWord makes the match ignore case.
    for (const simba_wstring& piece : m_keywordList.Split(u',')) { words->insert(piece.GetUpper()); }
    m_reservedWords = std::move(words);
}

void PSParserLimits::SetLimit(PSLimitPropertyId in_id, simba_uint32 in_value)
{
    // This is computed once for every case; a value above 65535 keeps only its low 16 bits, e.g.
    // 70000 becomes 4464.
    const simba_uint16 narrow = static_cast<simba_uint16>(in_value);
    switch (in_id) {
    case PS_PROP_MAX_CHAR_LITERAL_LEN: m_maxCharLiteralLen = in_value; break;
    case PS_PROP_MAX_STATEMENT_LEN: m_maxStatementLen = in_value; break;
    case PS_PROP_MAX_CATALOG_NAME_LEN: m_maxCatalogNameLen = narrow; break;
    case PS_PROP_MAX_COLUMN_NAME_LEN: m_maxColumnNameLen = narrow; break;
    case PS_PROP_MAX_COLUMNS_IN_GROUP_BY: m_maxColumnsInGroupBy = narrow; break;
    case PS_PROP_MAX_COLUMNS_IN_ORDER_BY: m_maxColumnsInOrderBy = narrow; break;
    case PS_PROP_MAX_COLUMNS_IN_SELECT: m_maxColumnsInSelect = narrow; break;
    // ReadLimits sets this field itself, so only a direct caller of SetLimit reaches this case.
    case PS_PROP_MAX_IDENTIFIER_LEN: m_maxIdentifierLen = narrow; break;
    case PS_PROP_MAX_PROCEDURE_NAME_LEN: m_maxProcedureNameLen = narrow; break;
    case PS_PROP_MAX_SCHEMA_NAME_LEN: m_maxSchemaNameLen = narrow; break;
    case PS_PROP_MAX_TABLE_NAME_LEN: m_maxTableNameLen = narrow; break;
    case PS_PROP_MAX_TABLES_IN_SELECT: m_maxTablesInSelect = narrow; break;
    default: break;  // the keyword list and the limits no check uses
    }
}

void PSParserLimits::CheckReservedWord(const simba_wstring& in_word) const
{
    // With no set, or an empty one, no word is reserved.
    if (!HasReservedWords()) { return; }
    if (m_reservedWords->count(in_word.GetUpper()) != 0) { ThrowSqlError(SE_ERR_ReservedKeywordUsed, {in_word}); }
}

void PSParserLimits::CheckIdentifierLength(const char* in_text, std::size_t in_length) const
{
    // The length is in bytes, so a 10-byte UTF-8 name fails against a limit of 8 even if it has
    // fewer characters.
    if (in_length > m_maxIdentifierLen) {
        ThrowSqlError(SE_ERR_MaxIdentifierLenExceeded,
                      {simba_wstring::FromUTF8(in_text, in_length), Decimal(m_maxIdentifierLen)});
    }
}

void PSParserLimits::CheckCharLiteralLength(const char* in_text, std::size_t in_length) const
{
    // The length includes the quotes, so with a limit of 5 the literal 'abcd' (6 bytes) is
    // refused.
    if (!m_limitsOnly && m_maxCharLiteralLen != 0 && in_length > m_maxCharLiteralLen) {
        ThrowSqlError(SE_ERR_MaxCharLiteralLenExceeded,
                      {simba_wstring::FromUTF8(in_text, in_length), Decimal(m_maxCharLiteralLen)});
    }
}

void PSParserLimits::CheckStatementLength(std::size_t in_length) const
{
    // The message carries only the limit, not the statement text.
    if (!m_limitsOnly && m_maxStatementLen != 0 && in_length > m_maxStatementLen) {
        ThrowSqlError(SE_ERR_MaxStatementLenExceeded, {Decimal(m_maxStatementLen)});
    }
}

void PSParserLimits::CheckName(const PSParseNode* in_name, simba_uint16 in_limit, simba_int32 in_errorId) const
{
    // A null node passes, so a grammar action can pass an absent optional name straight in.
    if (m_limitsOnly || in_limit == 0 || in_name == nullptr) { return; }
    const simba_wstring& text = in_name->GetStringValue();
    // For example, a limit of 3 and the name "abcd" throws with the arguments "abcd" and "3".
    if (text.size() > in_limit) { ThrowSqlError(static_cast<SEErrorId>(in_errorId), {text, Decimal(in_limit)}); }
}

void PSParserLimits::CheckCatalogName(const PSParseNode* in_name) const
{
    CheckName(in_name, m_maxCatalogNameLen, SE_ERR_MaxCatalogNameLenExceeded);
}

void PSParserLimits::CheckSchemaName(const PSParseNode* in_name) const
{
    CheckName(in_name, m_maxSchemaNameLen, SE_ERR_MaxSchemaNameLenExceeded);
}

void PSParserLimits::CheckTableName(const PSParseNode* in_name) const
{
    CheckName(in_name, m_maxTableNameLen, SE_ERR_MaxTableNameLenExceeded);
}

void PSParserLimits::CheckColumnName(const PSParseNode* in_name) const
{
    CheckName(in_name, m_maxColumnNameLen, SE_ERR_MaxColumnNameLenExceeded);
}

void PSParserLimits::CheckProcedureName(const PSParseNode* in_name) const
{
    CheckName(in_name, m_maxProcedureNameLen, SE_ERR_MaxProcedureNameLenExceeded);
}

void PSParserLimits::Count(simba_uint16& io_counter, simba_uint16 in_limit, simba_int32 in_errorId)
{
    // Returning before the increment leaves the counter at 0 while the check is disabled.
    if (m_limitsOnly || in_limit == 0) { return; }
    ++io_counter;
    // The counter is raised first, so the item equal to the limit passes; with a limit of 2, the
    // third call throws.
    if (io_counter > in_limit) { ThrowSqlError(static_cast<SEErrorId>(in_errorId), {Decimal(in_limit)}); }
}

void PSParserLimits::CountSelectItem()
{
    Count(m_selectItems, m_maxColumnsInSelect, SE_ERR_MaxColumnsInSelectExceeded);
}

void PSParserLimits::CountOrderByItem()
{
    Count(m_orderByItems, m_maxColumnsInOrderBy, SE_ERR_MaxColumnsInOrderByExceeded);
}

void PSParserLimits::CountGroupByItem()
{
    Count(m_groupByItems, m_maxColumnsInGroupBy, SE_ERR_MaxColumnsInGroupByExceeded);
}

void PSParserLimits::CountTable() { Count(m_tables, m_maxTablesInSelect, SE_ERR_MaxTablesInSelectExceeded); }

}  // namespace SQLEngine
}  // namespace Simba
