// Catalog results: the standard result columns of every catalog function,
// the application's arguments as restrictions, and the filter that applies
// patterns, identifiers and table-type lists to the rows of a source.
#pragma once

#include "Kit/DSI/DSIMetadataTypes.h"
#include "Kit/ODBC/RowSource.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Simba {
namespace ODBC {

struct CatalogColumn {
    const char* name;
    const char* odbc2Name;  // null: same as name
    DSI::DSIOutputMetadataColumnTag tag;
    SQLSMALLINT sqlType;  // SQL_VARCHAR: text (wide for ODBC 3 applications)
    SQLSMALLINT nullable;
};

// One filter condition on a column tag.
struct CatalogFilter {
    enum Kind { Exact, Pattern, Identifier, TypeList, DataType } kind;
    DSI::DSIOutputMetadataColumnTag tag;
    std::string value;              // as the application wrote it
    std::vector<std::string> list;  // table types
    SQLSMALLINT dataType = 0;
};

// The table id, restrictions and filters of one catalog call.
struct CatalogRequest {
    DSI::DSIMetadataTableId tableId = DSI::DSI_TABLES_METADATA;
    std::vector<std::pair<DSI::DSIOutputMetadataColumnTag, std::string>> restrictions;  // tag -> argument
    std::vector<CatalogFilter> filters;
    std::vector<CatalogColumn> columns;
    std::set<DSI::DSIOutputMetadataColumnTag> servedTags;  // the tags the source answers
};

// A metadata source seen row by row (the DSI source behind it).
class MetadataCursor {
public:
    virtual ~MetadataCursor() = default;
    virtual bool Move() = 0;
    // The value of a tag in the current row, into out (of the SQL type the
    // value is wanted as).
    virtual void Get(int tag, Support::SqlData& out) = 0;
};

// The filtered catalog result over a cursor.
std::unique_ptr<RowSource> MakeCatalogRows(std::unique_ptr<MetadataCursor> cursor, const CatalogRequest& req,
                                           bool odbc3);

// Search-pattern match, character by character and ignoring ASCII case: %
// any run, _ one character, \ before %, _ or \ that character itself (any
// other \ is an ordinary character).
bool MatchPattern(const std::string& pattern, const std::string& value);
// Identifier match: trailing blanks dropped; a quoted identifier (leading
// blanks dropped too) compared exactly, an unquoted one ignoring case.
bool MatchIdentifier(const std::string& ident, const std::string& value);
// Splits a table-type list ("'TABLE','VIEW'" or "TABLE, VIEW").
std::vector<std::string> SplitTypeList(const std::string& list);

}  // namespace ODBC
}  // namespace Simba
