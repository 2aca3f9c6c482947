// Result columns: the column record (DSIColumnMetadata), one column joining a
// SqlTypeMetadata with its record (DSIResultSetColumn) and the column list
// (DSIResultSetColumns). The ODBC layer reads a result's columns through the
// IColumns / IColumn interfaces (SQLDescribeCol, SQLColAttribute, the IRD).
#pragma once

#include <memory>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "Kit/DSI/DSITypes.h"
#include "Kit/Support/SqlTypeMetadata.h"
#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace DSI {

using Simba::Support::SqlTypeMetadata;
using Simba::Support::simba_int16;
using Simba::Support::simba_uint16;
using Simba::Support::simba_uint32;
using Simba::Support::simba_wstring;

// The column record. Column length 0 means "the type's default".
class DSIColumnMetadata {
public:
    DSIColumnMetadata() = default;
    DSIColumnMetadata(const DSIColumnMetadata&) = default;

    simba_wstring m_catalogName;
    simba_wstring m_schemaName;
    simba_wstring m_tableName;
    simba_wstring m_name;
    simba_wstring m_label;
    simba_wstring m_localTypeName;
    DSINullable m_nullable = DSI_NULLABLE_UNKNOWN;
    DSISearchable m_searchable = DSI_PRED_SEARCHABLE;
    DSIUpdatable m_updatable = DSI_READWRITE_UNKNOWN;
    bool m_autoUnique = false;
    bool m_unnamed = false;
    bool m_caseSensitive = false;
    simba_uint32 m_columnLength = 0;  // characters for text, bytes for binary
};

class IColumn {
public:
    virtual ~IColumn() {}

    // The column's SQL type.
    virtual SqlTypeMetadata* GetMetadata() = 0;
    // The column record.
    virtual const DSIColumnMetadata& GetColumnMetadata() const = 0;

    simba_int16 GetSqlType() { return GetMetadata()->GetSqlType(); }
    const simba_wstring& GetName() const { return GetColumnMetadata().m_name; }
    // The label, or the name when the label is empty.
    simba_wstring GetLabel() const;
    DSINullable GetNullable() const { return GetColumnMetadata().m_nullable; }
    DSISearchable GetSearchable() const { return GetColumnMetadata().m_searchable; }
    DSIUpdatable GetUpdatable() const { return GetColumnMetadata().m_updatable; }
    bool IsAutoUnique() const { return GetColumnMetadata().m_autoUnique; }
    bool IsUnnamed() const { return GetColumnMetadata().m_unnamed; }
    bool IsCaseSensitive() const { return GetColumnMetadata().m_caseSensitive; }
    bool IsUnsigned() { return GetMetadata()->IsUnsigned(); }

    // ODBC's column size (SQL_DESC_LENGTH for text): the record's length for
    // text and binary columns when set, else the type's.
    simba_uint32 GetColumnSize();
    simba_int16 GetDecimalDigits();
    // Bytes (SQL_DESC_OCTET_LENGTH): text columns count 4 bytes per character
    // in UTF-8, 2 per character for wide text.
    simba_uint32 GetOctetLength();
    simba_uint32 GetDisplaySize();
};

class IColumns {
public:
    virtual ~IColumns() {}
    virtual simba_uint16 GetColumnCount() const = 0;
    // in_index counts from 0; null when out of range.
    virtual IColumn* GetColumn(simba_uint16 in_index) const = 0;
};

// A column that owns its type metadata and its record.
class DSIResultSetColumn : public IColumn {
public:
    // Takes ownership of both.
    DSIResultSetColumn(SqlTypeMetadata* in_typeMetadata, DSIColumnMetadata* in_columnMetadata);
    ~DSIResultSetColumn() override;
    DSIResultSetColumn(const DSIResultSetColumn&) = delete;
    DSIResultSetColumn& operator=(const DSIResultSetColumn&) = delete;

    SqlTypeMetadata* GetMetadata() override { return m_typeMetadata.get(); }
    const DSIColumnMetadata& GetColumnMetadata() const override { return *m_columnMetadata; }

private:
    std::unique_ptr<SqlTypeMetadata> m_typeMetadata;
    std::unique_ptr<DSIColumnMetadata> m_columnMetadata;
};

// The column list of a result; owns its columns.
class DSIResultSetColumns : public IColumns {
public:
    DSIResultSetColumns() = default;
    ~DSIResultSetColumns() override;
    DSIResultSetColumns(const DSIResultSetColumns&) = delete;
    DSIResultSetColumns& operator=(const DSIResultSetColumns&) = delete;

    // Takes ownership.
    void AddColumn(IColumn* in_column);
    simba_uint16 GetColumnCount() const override { return static_cast<simba_uint16>(m_columns.size()); }
    IColumn* GetColumn(simba_uint16 in_index) const override;
    void Clear();

private:
    // A few columns held inline: most results are narrow.
    boost::container::small_vector<IColumn*, 4> m_columns;
};

}  // namespace DSI
}  // namespace Simba
