// DSIMetadataSource: the rows of one catalog request (made by
// IDataEngine::MakeNewMetadataTable), served column tag by column tag.
//
// The ODBC layer's filtered metadata result reads a source once, in one
// pass: Move(DSI_DIR_NEXT, 0) until false, and for each row GetMetadata(tag,
// data, offset, maxSize) for the tags the source serves (see Kit/README.md
// for the tags per table id). GetMetadata writes into a SqlData (of the
// type the ODBC layer chose for the column; DSITypeUtilities::OutputWString
// and OutputString handle both narrow and wide buffers) and returns true when
// character data remains. Reset starts again from the first row.
#pragma once

#include "Kit/DSI/DSIMetadataTypes.h"
#include "Kit/DSI/DSITypes.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

using Simba::Support::SqlData;
using Simba::Support::simba_signed_native;
using Simba::Support::simba_uint16;

class DSIMetadataSource {
public:
    explicit DSIMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    virtual ~DSIMetadataSource();
    DSIMetadataSource(const DSIMetadataSource&) = delete;
    DSIMetadataSource& operator=(const DSIMetadataSource&) = delete;

    virtual void Reset() = 0;
    virtual bool GetMetadata(DSIOutputMetadataColumnTag in_columnTag, SqlData* io_data, simba_signed_native in_offset,
                             simba_signed_native in_maxSize) = 0;
    virtual bool Move(DSIDirection in_direction, simba_signed_native in_offset) = 0;
    // Columns beyond the standard ones; the default throws "FuncNotSupported"
    // (DIAG_OPTL_FEAT_NOT_IMPLD, DSI_ERROR).
    virtual bool GetCustomMetadata(simba_uint16 in_columnIndex, SqlData* io_data, simba_signed_native in_offset,
                                   simba_signed_native in_maxSize);

    // The restriction of a tag; a null string when the map has none.
    Simba::Support::simba_wstring GetRestriction(DSIOutputMetadataColumnTag in_tag) const;

protected:
    DSIMetadataRestrictions m_restrictions;
};

// The table-type enumeration of SQLTables: rows "TABLE", "SYSTEM TABLE",
// "VIEW" under DSI_TABLE_TYPE_COLUMN_TAG; the other SQLTables tags are NULL.
class DSITableTypeOnlyMetadataSource : public DSIMetadataSource {
public:
    explicit DSITableTypeOnlyMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    ~DSITableTypeOnlyMetadataSource() override;

    void Reset() override;
    bool GetMetadata(DSIOutputMetadataColumnTag in_columnTag, SqlData* io_data, simba_signed_native in_offset,
                     simba_signed_native in_maxSize) override;
    bool Move(DSIDirection in_direction, simba_signed_native in_offset) override;

private:
    int m_row;  // -1 before the first Move
};

// A source without rows (every catalog request the data store does not answer).
class EmptyMetadataSource : public DSIMetadataSource {
public:
    explicit EmptyMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    ~EmptyMetadataSource() override;

    void Reset() override {}
    // Sets the value NULL (never called for a source without rows).
    bool GetMetadata(DSIOutputMetadataColumnTag in_columnTag, SqlData* io_data, simba_signed_native in_offset,
                     simba_signed_native in_maxSize) override;
    bool Move(DSIDirection in_direction, simba_signed_native in_offset) override;
};

}  // namespace DSI
}  // namespace Simba
