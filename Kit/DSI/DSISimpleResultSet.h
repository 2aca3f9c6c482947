// DSISimpleResultSet: a forward-only, read-only result set. A subclass
// implements MoveToNextRow, RetrieveData, DoCloseCursor and the column and
// row-count queries; the kit's Move accepts DSI_DIR_NEXT only (any other
// direction throws DIAG_FETCH_TYPE_OUT_OF_RANGE, HY106, key
// "DSIFetchDirNotSupported") and CloseCursor resets the row state and calls
// DoCloseCursor.
#pragma once

#include "Kit/DSI/IResult.h"

namespace Simba {
namespace DSI {

using Simba::Support::simba_uint64;

class DSISimpleResultSet : public IResult {
public:
    DSISimpleResultSet();
    ~DSISimpleResultSet() override;

    bool RetrieveData(simba_uint16 in_column, SqlData* io_data, simba_signed_native in_offset,
                      simba_signed_native in_maxSize) override = 0;
    bool HasRowCount() override = 0;
    simba_int64 GetRowCount() override = 0;
    IColumns* GetSelectColumns() override = 0;

    bool Move(DSIDirection in_direction, simba_signed_native in_offset) override;
    void CloseCursor() override;

    // Rows delivered by Move since the start or the last CloseCursor.
    simba_uint64 GetRowNumber() const { return m_rowNumber; }

protected:
    virtual void DoCloseCursor() = 0;
    virtual bool MoveToNextRow() = 0;

private:
    simba_uint64 m_rowNumber;
    bool m_reachedEnd;
};

}  // namespace DSI
}  // namespace Simba
