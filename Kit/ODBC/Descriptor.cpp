// Column description (SQLDescribeCol, SQLColAttribute), binding
// (SQLBindCol) and the descriptor functions.
#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Descriptor.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Registry.h"
#include "Kit/ODBC/Statement.h"

namespace Simba {
namespace ODBC {

// Pops records from the end while the data, octet-length and indicator pointers are all null, so
// the record list ends at the last record with any pointer set. An unbound record below a bound
// one stays in place. Binding columns 1 and 3 and then unbinding 3 leaves one record; unbinding 1
// instead leaves three.
void Descriptor::TrimUnbound()
{
    while (!recs.empty() && recs.back().dataPtr == nullptr && recs.back().octetLengthPtr == nullptr &&
           recs.back().indicatorPtr == nullptr)
        recs.pop_back();
}

// Maps the three date/time codes to the ODBC 3 form when odbc3 is true and to the ODBC 2 form when
// it is false; every other type passes through. For example, SQL_TYPE_DATE with odbc3 false gives
// SQL_DATE, and SQL_DATE with odbc3 true gives SQL_TYPE_DATE.
SQLSMALLINT TypeForVersion(SQLSMALLINT t, bool odbc3)
{
    if (odbc3) {
        switch (t) {
        case SQL_DATE: return SQL_TYPE_DATE;
        case SQL_TIME: return SQL_TYPE_TIME;
        case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
        default: return t;
        }
    }
    switch (t) {
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return t;
    }
}

namespace {

// The fixed sizes of the numeric types. A radix or scale of kKept stays as
// the source gave it.
const SQLSMALLINT kKept = -1;
// One row of kFixedSizes. CompleteColumnDesc copies size, octets and display from it over whatever
// the source gave, and copies radix and scale only where they are not kKept.
struct FixedSize {
    SQLSMALLINT sqlType;
    SQLULEN columnSize;
    SQLLEN octetLength;
    SQLLEN displaySize;
    SQLSMALLINT radix;
    SQLSMALLINT decimalDigits;
};
// clang-format off
const FixedSize kFixedSizes[] = {
    // type        size  octets  display  radix  scale
    {SQL_BIGINT,   19,   8,      20,      10,    0},
    {SQL_INTEGER,  10,   4,      11,      10,    0},
    {SQL_SMALLINT, 5,    2,      6,       10,    0},
    {SQL_TINYINT,  3,    1,      4,       10,    kKept},
    {SQL_BIT,      1,    1,      1,       kKept, kKept},
    {SQL_REAL,     7,    4,      14,      2,     kKept},
    {SQL_FLOAT,    15,   8,      24,      2,     kKept},
    {SQL_DOUBLE,   15,   8,      24,      2,     kKept},
};
// clang-format on

const FixedSize* FixedSizeOf(SQLSMALLINT sqlType)
{
    // A linear search over the table's eight rows. Any other type, including SQL_DECIMAL and
    // SQL_NUMERIC, gets null and falls through to the switch in CompleteColumnDesc.
    for (const FixedSize& f : kFixedSizes)
        if (f.sqlType == sqlType) return &f;
    return nullptr;
}

}  // namespace

// Fills a column's derived fields from its type and columnSize. It must run before the column is
// described, because DescribeCol, ColumnField and IrdRecord read displaySize, octetLength and
// decimalDigits as they are.
void CompleteColumnDesc(ColumnDesc& c)
{
    // Labels are filled first, so a column is never described with an empty label while it has a
    // name.
    if (c.label.empty()) c.label = c.name;
    // Fixed-size types return here, so the switch below never sees them.
    if (const FixedSize* f = FixedSizeOf(c.sqlType)) {
        c.columnSize = f->columnSize;
        c.octetLength = f->octetLength;
        c.displaySize = f->displaySize;
        if (f->radix != kKept) c.radix = f->radix;
        if (f->decimalDigits != kKept) c.decimalDigits = f->decimalDigits;
        return;
    }
    switch (c.sqlType) {
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        // A timestamp size outside 19..29 becomes 29. Then the digits past the 20 characters of
        // "yyyy-mm-dd hh:mm:ss." are the fraction. Size 23 gives 3 digits. Size 20 gives 0 (not
        // above 20). Size 15 becomes 29 and gives 9.
        if (c.columnSize < 19 || c.columnSize > 29) c.columnSize = 29;
        c.decimalDigits = c.columnSize > 20 ? static_cast<SQLSMALLINT>(c.columnSize - 20) : 0;
        c.octetLength = sizeof(SQL_TIMESTAMP_STRUCT);
        c.displaySize = static_cast<SQLLEN>(c.columnSize);
        break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        // Octets count UTF-16 units, so a 10-character SQL_WVARCHAR reports 20 octets when
        // SQLWCHAR is two bytes; the display size stays in characters.
        c.octetLength = static_cast<SQLLEN>(c.columnSize * sizeof(SQLWCHAR));
        c.displaySize = static_cast<SQLLEN>(c.columnSize);
        break;
    default:
        // Narrow text, binary and decimal types report columnSize as both octets and display size.
        c.octetLength = static_cast<SQLLEN>(c.columnSize);
        c.displaySize = static_cast<SQLLEN>(c.columnSize);
        break;
    }
}

namespace {

// Splits a concise type into its verbose type and subcode. Date, time and timestamp collapse to
// SQL_DATETIME with SQL_CODE_DATE, SQL_CODE_TIME or SQL_CODE_TIMESTAMP. Any other type is returned
// unchanged with code 0. Because SQL_C_DATE, SQL_C_TIME and SQL_C_TIMESTAMP share the values of
// the ODBC 2 SQL codes, those get a subcode too. code may be null.
SQLSMALLINT VerboseType(SQLSMALLINT t, SQLSMALLINT* code)
{
    switch (t) {
    case SQL_TYPE_DATE:
    case SQL_C_DATE:
        if (code) *code = SQL_CODE_DATE;
        return SQL_DATETIME;
    case SQL_TYPE_TIME:
    case SQL_C_TIME:
        if (code) *code = SQL_CODE_TIME;
        return SQL_DATETIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
        if (code) *code = SQL_CODE_TIMESTAMP;
        return SQL_DATETIME;
    default:
        if (code) *code = 0;
        return t;
    }
}

// The statement state is checked before the index, so an unprepared statement gives the sequence
// error whatever col is. col is 1-based: 0 (the bookmark) and anything above NumCols are refused.
// The returned reference points into the statement's column vector.
const ColumnDesc& ColumnOf(Statement& s, SQLUSMALLINT col)
{
    if (!s.prepared && !s.executed) Throw(DIAG_FUNC_SQNCE_ERR);
    if (col == 0 || col > s.NumCols()) Throw(DIAG_INVALID_DESC_INDEX);
    return s.Columns()[col - 1];
}

// Used only for SQL_DESC_UNSIGNED: a type absent from this list is reported unsigned.
bool IsNumericType(SQLSMALLINT t)
{
    switch (t) {
    case SQL_BIGINT:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIT:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return true;
    default: return false;
    }
}

// Floating types report binary precision (24 or 53 bits) rather than the decimal columnSize of 7
// or 15. Timestamps report their fractional-second digits, and every other type reports
// columnSize.
SQLULEN PrecisionOf(const ColumnDesc& c)
{
    switch (c.sqlType) {
    case SQL_REAL: return 24;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 53;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return static_cast<SQLULEN>(c.decimalDigits);
    default: return c.columnSize;
    }
}

// Answers one column field: a string (returns true) or a number.
bool ColumnField(Statement& s, const ColumnDesc& c, SQLUSMALLINT field, std::string& text, SQLLEN& num)
{
    // t follows the statement's ODBC version for the type fields, while IsNumericType and
    // PrecisionOf look at the stored c.sqlType.
    bool odbc3 = s.Odbc3();
    SQLSMALLINT t = TypeForVersion(c.sqlType, odbc3);
    switch (field) {
    case SQL_DESC_AUTO_UNIQUE_VALUE: num = c.autoUnique ? SQL_TRUE : SQL_FALSE; return false;
    // A column without a base name reports its own name.
    case SQL_DESC_BASE_COLUMN_NAME: text = c.baseColumnName.empty() ? c.name : c.baseColumnName; return true;
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_TABLE_NAME: text = c.tableName; return true;
    case SQL_DESC_CASE_SENSITIVE: num = c.caseSensitive ? SQL_TRUE : SQL_FALSE; return false;
    case SQL_DESC_CATALOG_NAME: text = c.catalogName; return true;
    case SQL_DESC_CONCISE_TYPE: num = t; return false;
    case SQL_DESC_COUNT:
    // ColAttribute answers the count before reaching here; this branch serves IrdField callers
    // reaching ColumnField with these ids.
    case SQL_COLUMN_COUNT: num = static_cast<SQLLEN>(s.NumCols()); return false;
    case SQL_DESC_DISPLAY_SIZE: num = c.displaySize; return false;
    case SQL_DESC_FIXED_PREC_SCALE: num = c.fixedPrecScale ? SQL_TRUE : SQL_FALSE; return false;
    case SQL_DESC_LABEL: text = c.label; return true;
    // SQL_DESC_LENGTH is the size in characters, while the ODBC 2 SQL_COLUMN_LENGTH below reports
    // octets: a 10-character wide column gives 10 and 20.
    case SQL_DESC_LENGTH: num = static_cast<SQLLEN>(c.columnSize); return false;
    case SQL_COLUMN_LENGTH: num = c.octetLength; return false;
    case SQL_DESC_LITERAL_PREFIX: text = c.literalPrefix; return true;
    case SQL_DESC_LITERAL_SUFFIX: text = c.literalSuffix; return true;
    case SQL_DESC_LOCAL_TYPE_NAME: text = c.localTypeName; return true;
    case SQL_DESC_NAME:
    // The label wins over the name. After CompleteColumnDesc the label is empty only when the name
    // is too.
    case SQL_COLUMN_NAME: text = c.label.empty() ? c.name : c.label; return true;
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE: num = c.nullable; return false;
    case SQL_DESC_NUM_PREC_RADIX: num = c.radix; return false;
    case SQL_DESC_OCTET_LENGTH: num = c.octetLength; return false;
    case SQL_DESC_PRECISION: num = static_cast<SQLLEN>(PrecisionOf(c)); return false;
    // The ODBC 2 id keeps columnSize. For SQL_DOUBLE this gives 15 where SQL_DESC_PRECISION gives
    // 53.
    case SQL_COLUMN_PRECISION: num = static_cast<SQLLEN>(c.columnSize); return false;
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE: num = c.decimalDigits; return false;
    case SQL_DESC_SCHEMA_NAME: text = c.schemaName; return true;
    case SQL_DESC_SEARCHABLE: num = c.searchable; return false;
    case SQL_DESC_TYPE: num = VerboseType(t, nullptr); return false;
    case SQL_DESC_TYPE_NAME: text = c.typeName; return true;
    case SQL_DESC_UNNAMED: num = c.unnamed ? SQL_UNNAMED : SQL_NAMED; return false;
    // Non-numeric types always read as unsigned. A VARCHAR gives SQL_TRUE, and a signed INTEGER
    // gives SQL_FALSE.
    case SQL_DESC_UNSIGNED: num = c.isUnsigned || !IsNumericType(c.sqlType) ? SQL_TRUE : SQL_FALSE; return false;
    case SQL_DESC_UPDATABLE: num = c.updatable; return false;
    // Only the subcode from VerboseType is kept. A SQL_TYPE_TIMESTAMP column gives
    // SQL_CODE_TIMESTAMP, and a VARCHAR gives 0.
    case SQL_DESC_DATETIME_INTERVAL_CODE: {
        SQLSMALLINT code = 0;
        VerboseType(t, &code);
        num = code;
        return false;
    }
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: num = 0; return false;
    // Any field id not listed, including record pointer fields such as SQL_DESC_DATA_PTR, is
    // refused as an invalid field identifier.
    default: Throw(DIAG_INVALID_DESC_FIELD_ID);
    }
}

}  // namespace

namespace Api {

// ColumnOf runs first, so a bad state or column number is reported before a negative name buffer
// length. Every output pointer goes through AppBuffer.
SQLRETURN DescribeCol(SQLHSTMT h, SQLUSMALLINT col, OutStr name, SQLSMALLINT* nameLen, SQLSMALLINT* type, SQLULEN* size,
                      SQLSMALLINT* digits, SQLSMALLINT* nullable)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        const ColumnDesc& c = ColumnOf(s, col);
        if (name.cap < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        // PutString's result, the full length of the name, goes to nameLen even when the buffer is
        // too short for the whole name.
        AppBuffer::Length(nameLen, PutString(s, c.label.empty() ? c.name : c.label, name));
        AppBuffer::Value<SQLSMALLINT>(type, TypeForVersion(c.sqlType, s.Odbc3()));
        AppBuffer::Value<SQLULEN>(size, c.columnSize);
        AppBuffer::Value<SQLSMALLINT>(digits, c.decimalDigits);
        AppBuffer::Value<SQLSMALLINT>(nullable, c.nullable);
        return SQL_SUCCESS;
    });
}

// Answers one column attribute. Text goes into charAttr, with its length in strLen; a number goes
// into numAttr. wide picks UTF-16 output for the text.
SQLRETURN ColAttribute(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER charAttr, SQLSMALLINT bufLen,
                       SQLSMALLINT* strLen, SQLLEN* numAttr, bool wide)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (!s.prepared && !s.executed) Throw(DIAG_FUNC_SQNCE_ERR);
        std::string text;
        SQLLEN num = 0;
        // The count is answered before ColumnOf, so any col number, 0 included, is accepted for
        // SQL_DESC_COUNT and SQL_COLUMN_COUNT.
        if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
            AppBuffer::Value<SQLLEN>(numAttr, static_cast<SQLLEN>(s.NumCols()));
            return SQL_SUCCESS;
        }
        const ColumnDesc& c = ColumnOf(s, col);
        if (ColumnField(s, c, field, text, num)) {
            // A negative buffer length is refused only when a buffer was given; with a null
            // charAttr, the call still returns the length.
            if (bufLen < 0 && charAttr) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
            AppBuffer::Length(strLen, PutString(s, text, OutStr{charAttr, bufLen, wide, false}));
        } else {
            // Numeric answers are written as a full SQLLEN, whatever the field's natural width.
            AppBuffer::Value<SQLLEN>(numAttr, num);
        }
        return SQL_SUCCESS;
    });
}

// Binds or unbinds one column in the statement's ARD. With both ptr and ind null the column is
// unbound. Otherwise the record is set to the C type and its buffer, with ind serving as both
// length and indicator.
SQLRETURN BindCol(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, SQLPOINTER ptr, SQLLEN bufLen, SQLLEN* ind)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (col == 0) Throw(DIAG_INVALID_DESC_INDEX, "Bookmark columns are not supported");
        if (bufLen < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
        Descriptor& ard = *s.ard;
        // The unbind path comes before the C type check, so unbinding accepts any cType. Unbinding
        // a column above the record count is a successful no-op.
        if (!ptr && !ind) {
            if (col <= static_cast<size_t>(ard.Count())) {
                DescRecord& r = ard.Rec(static_cast<SQLSMALLINT>(col));
                r.dataPtr = nullptr;
                r.octetLengthPtr = r.indicatorPtr = nullptr;
                // Trimming after an unbind makes the ARD count fall back when the last bound
                // column is released.
                ard.TrimUnbound();
            }
            return SQL_SUCCESS;
        }
        if (!IsKnownCType(cType)) Throw(DIAG_INVALID_APP_BUFFER_TYPE);
        DescRecord& r = ard.Rec(static_cast<SQLSMALLINT>(col));
        r.conciseType = cType;
        SQLSMALLINT code = 0;
        // The verbose type and subcode come from VerboseType. SQL_C_TYPE_DATE, for example, stores
        // SQL_DATETIME with SQL_CODE_DATE.
        r.type = VerboseType(cType, &code);
        r.datetimeIntervalCode = code;
        r.octetLength = bufLen;
        r.dataPtr = ptr;
        // Both pointers get the same address: the driver writes the length and the NULL indicator
        // to one place for SQLBindCol.
        r.octetLengthPtr = ind;
        r.indicatorPtr = ind;
        // A numeric binding always starts at precision 38 and scale 0; the application can change
        // them later through the descriptor.
        if (cType == SQL_C_NUMERIC) {
            r.precision = 38;
            r.scale = 0;
        }
        return SQL_SUCCESS;
    });
}

// ---- descriptor functions --------------------------------------------

namespace {

// Answers IRD fields from the statement's columns.
SQLRETURN IrdField(Descriptor& d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v, SQLINTEGER bufLen,
                   SQLINTEGER* strLen, bool wide)
{
    // The IRD holds no records of its own: every field is read from the statement's column
    // descriptions, so it always matches the current result.
    Statement& s = *d.stmt;
    if (field == SQL_DESC_COUNT) {
        AppBuffer::Value<SQLSMALLINT>(v, static_cast<SQLSMALLINT>(s.NumCols()));
        return SQL_SUCCESS;
    }
    // A record number outside the columns gives SQL_NO_DATA rather than an error, and this check
    // does not look at the statement state.
    if (rec < 1 || static_cast<size_t>(rec) > s.NumCols()) return SQL_NO_DATA;
    const ColumnDesc& c = s.Columns()[static_cast<size_t>(rec - 1)];
    std::string text;
    SQLLEN num = 0;
    if (ColumnField(s, c, static_cast<SQLUSMALLINT>(field), text, num)) {
        SQLLEN n = PutString(d, text, OutStr{v, bufLen, wide, false});
        AppBuffer::Length(strLen, n);
        return SQL_SUCCESS;
    }
    // The width written follows the field. Length fields get an SQLLEN, the three listed flags get
    // an SQLINTEGER and all others an SQLSMALLINT, so a display size of 20 fills eight bytes on a
    // 64-bit build.
    switch (field) {
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_DISPLAY_SIZE: AppBuffer::Value<SQLLEN>(v, num); break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_NUM_PREC_RADIX: AppBuffer::Value<SQLINTEGER>(v, static_cast<SQLINTEGER>(num)); break;
    default: AppBuffer::Value<SQLSMALLINT>(v, static_cast<SQLSMALLINT>(num)); break;
    }
    return SQL_SUCCESS;
}

}  // namespace

// Header fields are answered first for every kind of descriptor, from the descriptor itself. Then
// an IRD is delegated to IrdField. Any other descriptor answers its count or one of its stored
// records.
SQLRETURN GetDescField(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v, SQLINTEGER bufLen,
                       SQLINTEGER* strLen, bool wide)
{
    return Dispatch<Descriptor>(h, HandleType::Desc, [&](Descriptor& d) -> SQLRETURN {
        switch (field) {
        case SQL_DESC_ALLOC_TYPE:
            AppBuffer::Value<SQLSMALLINT>(v, d.implicitDesc ? SQL_DESC_ALLOC_AUTO : SQL_DESC_ALLOC_USER);
            return SQL_SUCCESS;
        case SQL_DESC_ARRAY_SIZE: AppBuffer::Value<SQLULEN>(v, d.arraySize); return SQL_SUCCESS;
        case SQL_DESC_ARRAY_STATUS_PTR: AppBuffer::Value<void*>(v, d.arrayStatusPtr); return SQL_SUCCESS;
        case SQL_DESC_BIND_OFFSET_PTR: AppBuffer::Value<void*>(v, d.bindOffsetPtr); return SQL_SUCCESS;
        case SQL_DESC_BIND_TYPE:
            AppBuffer::Value<SQLINTEGER>(v, static_cast<SQLINTEGER>(d.bindType));
            return SQL_SUCCESS;
        case SQL_DESC_ROWS_PROCESSED_PTR: AppBuffer::Value<void*>(v, d.rowsProcessedPtr); return SQL_SUCCESS;
        default: break;
        }
        if (d.kind == DescKind::IRD) return IrdField(d, rec, field, v, bufLen, strLen, wide);
        if (field == SQL_DESC_COUNT) {
            AppBuffer::Value<SQLSMALLINT>(v, d.Count());
            return SQL_SUCCESS;
        }
        // Record 0, the bookmark, is refused; a record past the count is SQL_NO_DATA.
        if (rec < 1) Throw(DIAG_INVALID_DESC_INDEX);
        if (rec > d.Count()) return SQL_NO_DATA;
        const DescRecord& r = d.recs[static_cast<size_t>(rec - 1)];
        switch (field) {
        case SQL_DESC_TYPE: AppBuffer::Value<SQLSMALLINT>(v, r.type); break;
        case SQL_DESC_CONCISE_TYPE: AppBuffer::Value<SQLSMALLINT>(v, r.conciseType); break;
        case SQL_DESC_DATETIME_INTERVAL_CODE: AppBuffer::Value<SQLSMALLINT>(v, r.datetimeIntervalCode); break;
        case SQL_DESC_DATA_PTR: AppBuffer::Value<void*>(v, r.dataPtr); break;
        case SQL_DESC_OCTET_LENGTH: AppBuffer::Value<SQLLEN>(v, r.octetLength); break;
        case SQL_DESC_OCTET_LENGTH_PTR: AppBuffer::Value<void*>(v, r.octetLengthPtr); break;
        case SQL_DESC_INDICATOR_PTR: AppBuffer::Value<void*>(v, r.indicatorPtr); break;
        case SQL_DESC_PRECISION: AppBuffer::Value<SQLSMALLINT>(v, r.precision); break;
        case SQL_DESC_SCALE: AppBuffer::Value<SQLSMALLINT>(v, r.scale); break;
        case SQL_DESC_LENGTH: AppBuffer::Value<SQLULEN>(v, r.length); break;
        case SQL_DESC_NULLABLE: AppBuffer::Value<SQLSMALLINT>(v, r.nullable); break;
        case SQL_DESC_UNNAMED: AppBuffer::Value<SQLSMALLINT>(v, r.unnamed); break;
        case SQL_DESC_PARAMETER_TYPE: AppBuffer::Value<SQLSMALLINT>(v, r.parameterType); break;
        // The name is the only text field of a stored record; it is written like every other
        // string, through PutString.
        case SQL_DESC_NAME: AppBuffer::Length(strLen, PutString(d, r.name, OutStr{v, bufLen, wide, false})); break;
        default: Throw(DIAG_INVALID_DESC_FIELD_ID);
        }
        return SQL_SUCCESS;
    });
}

namespace {

// Sets one field of a descriptor (SQLSetDescField, SQLSetDescRec).
SQLRETURN SetField(Descriptor& d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v)
{
    // An IRD accepts only its two status pointers; every other field is refused before anything
    // changes.
    if (d.kind == DescKind::IRD && field != SQL_DESC_ARRAY_STATUS_PTR && field != SQL_DESC_ROWS_PROCESSED_PTR)
        Throw(DIAG_CANT_MODIFY_IRD);
    // ODBC passes integer field values inside the pointer argument, so n is that value for integer
    // fields and an address for the pointer fields.
    SQLLEN n = reinterpret_cast<SQLLEN>(v);
    switch (field) {
    case SQL_DESC_ARRAY_SIZE:
        // An array size of 0 or less is refused and the old size stays.
        if (n <= 0) Throw(DIAG_INVALID_ATTR_VALUE);
        d.arraySize = static_cast<SQLULEN>(n);
        return SQL_SUCCESS;
    case SQL_DESC_ARRAY_STATUS_PTR: d.arrayStatusPtr = static_cast<SQLUSMALLINT*>(v); return SQL_SUCCESS;
    case SQL_DESC_BIND_OFFSET_PTR: d.bindOffsetPtr = static_cast<SQLLEN*>(v); return SQL_SUCCESS;
    case SQL_DESC_BIND_TYPE: d.bindType = static_cast<SQLULEN>(n); return SQL_SUCCESS;
    case SQL_DESC_ROWS_PROCESSED_PTR: d.rowsProcessedPtr = static_cast<SQLULEN*>(v); return SQL_SUCCESS;
    case SQL_DESC_COUNT:
        if (n < 0) Throw(DIAG_INVALID_DESC_INDEX);
        // Setting the count grows the record list with default records or drops the records above
        // it.
        d.recs.resize(static_cast<size_t>(n));
        return SQL_SUCCESS;
    // The allocation type is read-only.
    case SQL_DESC_ALLOC_TYPE: Throw(DIAG_INVALID_DESC_FIELD_ID);
    default: break;
    }
    // Header fields return above, so rec is checked only for record fields.
    if (rec < 1) Throw(DIAG_INVALID_DESC_INDEX);
    DescRecord& r = d.Rec(rec);
    switch (field) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE: {
        SQLSMALLINT t = static_cast<SQLSMALLINT>(n);
        // SQL_DATETIME alone sets only the verbose type. The concise type waits for
        // SQL_DESC_DATETIME_INTERVAL_CODE, which chooses it below.
        if (t == SQL_DATETIME) {
            r.type = SQL_DATETIME;
            return SQL_SUCCESS;
        }
        // Only an ARD checks the C type here; APD and IPD records accept any type code at this
        // point, and CheckConsistent checks the APD.
        if (d.kind == DescKind::ARD && !IsKnownCType(t)) Throw(DIAG_INCONSISTENT_DESC_INFO);
        SQLSMALLINT code = 0;
        r.conciseType = t;
        r.type = VerboseType(t, &code);
        r.datetimeIntervalCode = code;
        // Choosing SQL_C_NUMERIC resets precision to 38 and scale to 0, so a precision or scale
        // set earlier is lost.
        if (t == SQL_C_NUMERIC) {
            r.precision = 38;
            r.scale = 0;
        }
        return SQL_SUCCESS;
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        r.datetimeIntervalCode = static_cast<SQLSMALLINT>(n);
        if (r.type == SQL_DATETIME) {
            // With a verbose SQL_DATETIME the code picks the concise C type. SQL_CODE_DATE gives
            // SQL_C_TYPE_DATE, SQL_CODE_TIME gives SQL_C_TYPE_TIME, and any other code gives
            // SQL_C_TYPE_TIMESTAMP.
            r.conciseType = n == SQL_CODE_DATE   ? SQL_C_TYPE_DATE
                            : n == SQL_CODE_TIME ? SQL_C_TYPE_TIME
                                                 : SQL_C_TYPE_TIMESTAMP;
        }
        return SQL_SUCCESS;
    case SQL_DESC_DATA_PTR: r.dataPtr = v; return SQL_SUCCESS;
    case SQL_DESC_OCTET_LENGTH: r.octetLength = n; return SQL_SUCCESS;
    case SQL_DESC_OCTET_LENGTH_PTR: r.octetLengthPtr = static_cast<SQLLEN*>(v); return SQL_SUCCESS;
    case SQL_DESC_INDICATOR_PTR: r.indicatorPtr = static_cast<SQLLEN*>(v); return SQL_SUCCESS;
    case SQL_DESC_PRECISION: r.precision = static_cast<SQLSMALLINT>(n); return SQL_SUCCESS;
    case SQL_DESC_SCALE: r.scale = static_cast<SQLSMALLINT>(n); return SQL_SUCCESS;
    case SQL_DESC_LENGTH: r.length = static_cast<SQLULEN>(n); return SQL_SUCCESS;
    case SQL_DESC_PARAMETER_TYPE: r.parameterType = static_cast<SQLSMALLINT>(n); return SQL_SUCCESS;
    case SQL_DESC_NULLABLE:
    case SQL_DESC_UNNAMED:
    // These three fields are accepted and report success, but nothing is stored.
    case SQL_DESC_NAME: return SQL_SUCCESS;
    default: Throw(DIAG_INVALID_DESC_FIELD_ID);
    }
}

bool IsDatetimeCode(SQLSMALLINT code)
{
    return code == SQL_CODE_DATE || code == SQL_CODE_TIME || code == SQL_CODE_TIMESTAMP;
}

// The consistency check of a record whose data pointer is set: its type is
// one the descriptor can hold, and the fields its type uses are valid.
void CheckConsistent(const Descriptor& d, const DescRecord& r)
{
    // Every refusal is the same diagnostic, with text naming the rule broken.
    auto refuse = [](const char* what) {
        Throw(DIAG_INCONSISTENT_DESC_INFO, std::string("Inconsistent descriptor information: ") + what);
    };
    if (r.type == SQL_DATETIME && !IsDatetimeCode(r.datetimeIntervalCode))
        refuse("SQL_DESC_DATETIME_INTERVAL_CODE is not a date, time or timestamp code");
    // Application descriptors hold C types; an IPD holds SQL types. So the type check and the test
    // for a numeric record depend on the kind.
    const bool app = d.kind != DescKind::IPD;
    if (app && !IsKnownCType(r.conciseType)) refuse("the type is not a C type of this driver");
    const bool numeric = app ? r.conciseType == SQL_C_NUMERIC : r.type == SQL_NUMERIC || r.type == SQL_DECIMAL;
    // For example, precision 10 with scale 12 is refused, and so are precision 0 and precision 39.
    if (numeric && (r.precision < 1 || r.precision > 38 || r.scale < 0 || r.scale > r.precision))
        refuse("the precision must be 1 to 38 and the scale 0 to the precision");
    // Time and timestamp records carry their seconds precision in the precision field, which must
    // be 0 to 9. Date records have no seconds and are not checked.
    const bool seconds = r.type == SQL_DATETIME && r.datetimeIntervalCode != SQL_CODE_DATE;
    if (seconds && (r.precision < 0 || r.precision > 9)) refuse("the seconds precision must be 0 to 9");
}

}  // namespace

SQLRETURN SetDescField(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v, SQLINTEGER, bool)
{
    // The buffer length and wide flag are not used. Unlike SetDescRec, a failing SetField is not
    // rolled back, though SetField refuses before it changes anything.
    return Dispatch<Descriptor>(h, HandleType::Desc, [&](Descriptor& d) { return SetField(d, rec, field, v); });
}

// Sets a whole record through SetField, field by field. Each value is cast into the pointer
// argument as SQLSetDescField would receive it.
SQLRETURN SetDescRec(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* stringLength, SQLLEN* indicator)
{
    return Dispatch<Descriptor>(h, HandleType::Desc, [&](Descriptor& d) -> SQLRETURN {
        if (d.kind == DescKind::IRD) Throw(DIAG_CANT_MODIFY_IRD);
        if (rec < 1) Throw(DIAG_INVALID_DESC_INDEX, "Bookmark records are not supported");
        // A refused call leaves the descriptor as it was.
        const std::vector<DescRecord> before = d.recs;
        try {
            auto set = [&](SQLSMALLINT field, SQLLEN n) { SetField(d, rec, field, reinterpret_cast<SQLPOINTER>(n)); };
            set(SQL_DESC_TYPE, type);
            // Only datetime and interval types take the subcode; for others subType is ignored.
            if (type == SQL_DATETIME || type == SQL_INTERVAL) set(SQL_DESC_DATETIME_INTERVAL_CODE, subType);
            set(SQL_DESC_OCTET_LENGTH, length);
            set(SQL_DESC_PRECISION, precision);
            set(SQL_DESC_SCALE, scale);
            // The two length pointers are real addresses, passed to SetField without the integer
            // cast.
            SetField(d, rec, SQL_DESC_OCTET_LENGTH_PTR, stringLength);
            SetField(d, rec, SQL_DESC_INDICATOR_PTR, indicator);
            // The data pointer last, after the check its setting makes.
            CheckConsistent(d, d.Rec(rec));
            SetField(d, rec, SQL_DESC_DATA_PTR, data);
        } catch (...) {
            // On any throw the records return to their state before the call, and the error goes
            // on to Dispatch.
            d.recs = before;
            throw;
        }
        return SQL_SUCCESS;
    });
}

namespace {

// The columns of an IRD's statement, once it is prepared or executed.
const std::vector<ColumnDesc>& IrdColumns(const Descriptor& d)
{
    const Statement& s = *d.stmt;
    // Before prepare or execute there are no columns, so reading IRD records gives a "statement
    // not prepared" error.
    if (!s.prepared && !s.executed) Throw(DIAG_STMT_NOT_PREPARED);
    return s.Columns();
}

// An IRD record as its fields read: the column's name, types, lengths,
// precision, scale and nullability; no data or indicator pointers.
DescRecord IrdRecord(const Statement& s, const ColumnDesc& c)
{
    // Built afresh on each call from the column, with the same rules as ColumnField. The name
    // prefers the label, length is columnSize, and precision comes through PrecisionOf; the data
    // and indicator pointers stay unset.
    DescRecord r;
    r.conciseType = TypeForVersion(c.sqlType, s.Odbc3());
    // VerboseType writes the subcode straight into the record.
    r.type = VerboseType(r.conciseType, &r.datetimeIntervalCode);
    r.octetLength = c.octetLength;
    r.length = c.columnSize;
    r.precision = static_cast<SQLSMALLINT>(PrecisionOf(c));
    r.scale = c.decimalDigits;
    r.name = c.label.empty() ? c.name : c.label;
    r.unnamed = c.unnamed ? SQL_UNNAMED : SQL_NAMED;
    r.nullable = c.nullable;
    return r;
}

}  // namespace

// Returns the main fields of one record. IRD records are rebuilt from the columns, and those of
// other descriptors are read as stored. Record 0 is refused, and a record past the count gives
// SQL_NO_DATA.
SQLRETURN GetDescRec(SQLHDESC h, SQLSMALLINT rec, OutStr name, SQLSMALLINT* nameLen, SQLSMALLINT* type,
                     SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision, SQLSMALLINT* scale,
                     SQLSMALLINT* nullable)
{
    return Dispatch<Descriptor>(h, HandleType::Desc, [&](Descriptor& d) -> SQLRETURN {
        if (rec < 1) Throw(DIAG_INVALID_DESC_INDEX);
        DescRecord column;
        if (d.kind == DescKind::IRD) {
            // For an IRD, the check on the statement state comes before the record-number check.
            const std::vector<ColumnDesc>& cols = IrdColumns(d);
            if (static_cast<size_t>(rec) > cols.size()) return SQL_NO_DATA;
            column = IrdRecord(*d.stmt, cols[static_cast<size_t>(rec - 1)]);
        } else if (rec > d.Count()) {
            return SQL_NO_DATA;
        }
        // column is only filled for an IRD; other kinds read their stored record.
        const DescRecord& r = d.kind == DescKind::IRD ? column : d.recs[static_cast<size_t>(rec - 1)];
        AppBuffer::Length(nameLen, PutString(d, r.name, name));
        AppBuffer::Value<SQLSMALLINT>(type, r.type);
        AppBuffer::Value<SQLSMALLINT>(subType, r.datetimeIntervalCode);
        // length reports the octet length, not the descriptor's SQL_DESC_LENGTH.
        AppBuffer::Value<SQLLEN>(length, r.octetLength);
        AppBuffer::Value<SQLSMALLINT>(precision, r.precision);
        AppBuffer::Value<SQLSMALLINT>(scale, r.scale);
        AppBuffer::Value<SQLSMALLINT>(nullable, r.nullable);
        return SQL_SUCCESS;
    });
}

SQLRETURN CopyDesc(SQLHDESC src, SQLHDESC dst)
{
    // A bad source handle returns SQL_INVALID_HANDLE before the target handle is dispatched.
    std::shared_ptr<Handle> from = Registry::Find(src, HandleType::Desc);
    if (!from) return SQL_INVALID_HANDLE;
    return Dispatch<Descriptor>(dst, HandleType::Desc, [&](Descriptor& d) -> SQLRETURN {
        if (d.kind == DescKind::IRD) Throw(DIAG_CANT_MODIFY_IRD);
        Descriptor& s = static_cast<Descriptor&>(*from);
        // Copying a descriptor onto itself changes nothing and returns before the source's mutex
        // is taken.
        if (&s == &d) return SQL_SUCCESS;
        std::lock_guard<HandleMutex> lock(s.mutex);
        if (s.kind == DescKind::IRD) {
            // The records as the IRD reads them; the header fields of an
            // IRD are the statement's, not the target's.
            std::lock_guard<HandleMutex> stmtLock(s.stmt->mutex);
            const std::vector<ColumnDesc>& cols = IrdColumns(s);
            std::vector<DescRecord> recs;
            recs.reserve(cols.size());
            for (const ColumnDesc& c : cols) recs.push_back(IrdRecord(*s.stmt, c));
            // The target's old records are replaced whole, and its header fields stay as they
            // were.
            d.recs.swap(recs);
            return SQL_SUCCESS;
        }
        // Every header field except the allocation type is copied, then the records.
        d.arraySize = s.arraySize;
        d.arrayStatusPtr = s.arrayStatusPtr;
        d.bindOffsetPtr = s.bindOffsetPtr;
        d.bindType = s.bindType;
        d.rowsProcessedPtr = s.rowsProcessedPtr;
        d.recs = s.recs;
        return SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba
