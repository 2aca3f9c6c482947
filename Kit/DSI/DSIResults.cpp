// Property map, columns, results container, simple result set and the
// executor's default operations.
#include <sql.h>
#include <sqlext.h>

#include "Kit/DSI/DSICell.h"
#include "Kit/DSI/DSIPropertyMap.h"
#include "Kit/DSI/DSISimpleResultSet.h"
#include "Kit/DSI/IColumns.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/QueryResults.h"
#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/TDWTimestamp.h"

namespace Simba {
namespace DSI {

using namespace Simba::Support;

// ---- DSICell ----

bool AssignCell(const DSICell& cell, simba_int16 sqlType, SqlData* data, simba_signed_native in_offset,
                simba_signed_native in_maxSize)
{
    // Returns false for the fixed-size types; for text it returns whatever OutputString reports.
    // Any sqlType not listed here goes to the text branch.
    switch (sqlType) {
    case SQL_BIGINT: data->SetInt64(cell.i); return false;
    case SQL_INTEGER: data->SetInt32(static_cast<simba_int32>(cell.i)); return false;
    case SQL_SMALLINT: data->SetInt16(static_cast<simba_int16>(cell.i)); return false;
    case SQL_REAL: data->SetFloat(static_cast<float>(cell.d)); return false;
    case SQL_DOUBLE: data->SetDouble(cell.d); return false;
    case SQL_TIMESTAMP: {
        TDWTimestamp ts;
        ts.Year = cell.ts.year;
        ts.Month = cell.ts.month;
        ts.Day = cell.ts.day;
        ts.Hour = cell.ts.hour;
        ts.Minute = cell.ts.minute;
        ts.Second = cell.ts.second;
        ts.Fraction = cell.ts.fraction;
        data->SetTimestamp(ts);
        return false;
    }
    default:
        // Text: the whole of it into a SqlData that takes views stays where
        // the data store keeps it.
        if (in_offset == 0 && in_maxSize == RETRIEVE_ALL_DATA && data->IsCharsViewAllowed() &&
            data->IsCharacterData()) {
            // The view points at cell.s and copies nothing, so it is valid only while the store
            // keeps that cell's bytes. It is used only when the whole value is read from offset 0.
            data->SetCharsView(cell.s, cell.n);
            return false;
        }
        return DSITypeUtilities::OutputString(cell.s, cell.n, data, in_offset, in_maxSize);
    }
}

// ---- DSIPropertyMap ----

void DSIPropertyMap::Set(simba_int32 in_key, AttributeData* in_value)
{
    // The value is owned before the lock is taken, so it is freed even if the map insert throws.
    std::unique_ptr<AttributeData> value(in_value);
    // old is declared before the lock, so it is destroyed after the lock is released, and the
    // replaced value's destructor runs outside the critical section.
    std::unique_ptr<AttributeData> old;
    CriticalSectionLock lock(m_lock);
    auto it = m_values.find(in_key);
    if (!value) {
        if (it != m_values.end()) {
            old = std::move(it->second);
            m_values.erase(it);
        }
        return;
    }
    if (it != m_values.end()) {
        old = std::move(it->second);
        it->second = std::move(value);
    } else {
        m_values.emplace(in_key, std::move(value));
    }
}

AttributeData* DSIPropertyMap::Find(simba_int32 in_key) const
{
    CriticalSectionLock lock(m_lock);
    auto it = m_values.find(in_key);
    return it == m_values.end() ? nullptr : it->second.get();
}

AttributeData* DSIPropertyMap::Get(simba_int32 in_key, const char* in_missingKey) const
{
    AttributeData* a = Find(in_key);
    if (!a) {
        // The id is formatted as the message parameter, e.g. key 7 gives the parameter "7".
        throw ErrorException(DIAG_GENERAL_ERROR, DSI_ERROR, simba_wstring::FromUTF8(in_missingKey),
                             std::vector<simba_wstring>{simba_wstring::IntToString(in_key)});
    }
    return a;
}

void DSIPropertyMap::Clear()
{
    CriticalSectionLock lock(m_lock);
    m_values.clear();
}

// ---- columns ----

simba_wstring IColumn::GetLabel() const
{
    const DSIColumnMetadata& m = GetColumnMetadata();
    // Uses the label if it is non-empty, otherwise the name, and an empty string when the name is
    // null.
    return m.m_label.IsEmpty() ? (m.m_name.IsNull() ? simba_wstring("") : m.m_name) : m.m_label;
}

simba_uint32 IColumn::GetColumnSize()
{
    SqlTypeMetadata* t = GetMetadata();
    simba_uint32 len = GetColumnMetadata().m_columnLength;
    // A declared length of zero means the type's own size is used, and a non-zero length overrides
    // it only for character, wide and binary types.
    if (len != 0 && (t->IsCharacterOrWideType() || t->IsBinaryType())) return len;
    return t->GetColumnSize();
}

simba_int16 IColumn::GetDecimalDigits() { return GetMetadata()->GetDecimalDigits(); }

simba_uint32 IColumn::GetOctetLength()
{
    SqlTypeMetadata* t = GetMetadata();
    simba_uint32 len = GetColumnMetadata().m_columnLength;
    if (len != 0) {
        // Four bytes per character and two per wide character. Example: length 100 gives 400 for
        // character, 200 for wide and 100 for binary. Lengths that would pass 0x7FFFFFFF are
        // capped at 0x7FFFFFFF.
        if (t->IsCharacterType()) return len > 0x1FFFFFFFu ? 0x7FFFFFFFu : len * 4;
        if (t->IsWideCharacterType()) return len > 0x3FFFFFFFu ? 0x7FFFFFFFu : len * 2;
        if (t->IsBinaryType()) return len;
    }
    return t->GetOctetLength();
}

simba_uint32 IColumn::GetDisplaySize()
{
    SqlTypeMetadata* t = GetMetadata();
    simba_uint32 len = GetColumnMetadata().m_columnLength;
    if (len != 0 && t->IsCharacterOrWideType()) return len;
    // A binary column displays twice its length, e.g. 16 bytes gives 32, with the same cap as
    // GetOctetLength.
    if (len != 0 && t->IsBinaryType()) return len > 0x3FFFFFFFu ? 0x7FFFFFFFu : len * 2;
    return t->GetDisplaySize();
}

// Null arguments are replaced with VARCHAR type metadata and default column metadata, so the
// column always has both.
DSIResultSetColumn::DSIResultSetColumn(SqlTypeMetadata* in_typeMetadata, DSIColumnMetadata* in_columnMetadata)
    : m_typeMetadata(in_typeMetadata ? in_typeMetadata : new SqlTypeMetadata(SQL_VARCHAR)),
      m_columnMetadata(in_columnMetadata ? in_columnMetadata : new DSIColumnMetadata())
{}

DSIResultSetColumn::~DSIResultSetColumn() {}

DSIResultSetColumns::~DSIResultSetColumns() { Clear(); }

void DSIResultSetColumns::AddColumn(IColumn* in_column)
{
    if (!in_column) return;
    // The holder deletes the column if push_back throws; after release, the vector's entry is
    // freed by Clear or the destructor.
    std::unique_ptr<IColumn> holder(in_column);
    m_columns.push_back(holder.get());
    holder.release();
}

IColumn* DSIResultSetColumns::GetColumn(simba_uint16 in_index) const
{
    // An index past the end gives null rather than throwing.
    return in_index < m_columns.size() ? m_columns[in_index] : nullptr;
}

void DSIResultSetColumns::Clear()
{
    for (IColumn* c : m_columns) delete c;
    m_columns.clear();
}

// ---- QueryResults ----

QueryResults::QueryResults() : m_current(0) {}

QueryResults::~QueryResults()
{
    delete m_first;
    for (IResult* r : m_more) delete r;
}

void QueryResults::AddResult(IResult* in_result)
{
    if (!in_result) return;
    // The first non-null result goes in m_first and each later one goes in m_more, both deleted by
    // the destructor.
    if (!m_first) {
        m_first = in_result;
        return;
    }
    std::unique_ptr<IResult> holder(in_result);
    m_more.push_back(holder.get());
    holder.release();
}

void QueryResults::Reset() { m_current = 0; }

IResult* QueryResults::GetCurrentResult() const { return m_current < Count() ? At(m_current) : nullptr; }

bool QueryResults::MoveToNextResult()
{
    // The index stops at Count(). Example with two results: 0 becomes 1 and returns true, then 1
    // becomes 2 and returns false, and later calls stay at 2 and return false.
    if (m_current < Count()) ++m_current;
    return m_current < Count();
}

IResult* QueryResults::GetResult(simba_uint16 in_index) const { return in_index < Count() ? At(in_index) : nullptr; }

// ---- IQueryExecutor ----

simba_uint16 IQueryExecutor::GetNextPushedParamRequested()
{
    // Calling this base version always throws.
    throw InvalidOperationException(DIAG_GENERAL_ERROR, DSI_ERROR, u"InvalidOperation",
                                    std::vector<simba_wstring>{simba_wstring("GetNextPushedParamRequested")});
}

// ---- DSISimpleResultSet ----

DSISimpleResultSet::DSISimpleResultSet() : m_rowNumber(0), m_reachedEnd(false) {}

DSISimpleResultSet::~DSISimpleResultSet() {}

bool DSISimpleResultSet::Move(DSIDirection in_direction, simba_signed_native in_offset)
{
    (void)in_offset;
    // Only forward movement is supported; in_offset is ignored.
    if (in_direction != DSI_DIR_NEXT) {
        throw ErrorException(DIAG_FETCH_TYPE_OUT_OF_RANGE, DSI_ERROR, u"DSIFetchDirNotSupported");
    }
    // Once MoveToNextRow has returned false, it is not called again until CloseCursor clears the
    // flag.
    if (m_reachedEnd) return false;
    if (MoveToNextRow()) {
        ++m_rowNumber;
        return true;
    }
    m_reachedEnd = true;
    return false;
}

void DSISimpleResultSet::CloseCursor()
{
    // The counters are reset before DoCloseCursor, so they are already cleared even if
    // DoCloseCursor throws, and the next Move starts again from MoveToNextRow.
    m_rowNumber = 0;
    m_reachedEnd = false;
    DoCloseCursor();
}

}  // namespace DSI
}  // namespace Simba
