// DSIMetadataSource's restrictions, and the kit's own table-type and empty
// metadata sources.
#include "Kit/DSI/DSIMetadataSource.h"

#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace DSI {

using namespace Simba::Support;

namespace {
// Only forward fetching is served; every other direction throws this error.
[[noreturn]] void RejectDirection()
{
    throw ErrorException(DIAG_FETCH_TYPE_OUT_OF_RANGE, DSI_ERROR, u"DSIFetchDirNotSupported");
}
}  // namespace

DSIMetadataSource::DSIMetadataSource(const DSIMetadataRestrictions& in_restrictions) : m_restrictions(in_restrictions)
{}

DSIMetadataSource::~DSIMetadataSource() {}

// Sources with extra columns override this; the parameters are unused here.
bool DSIMetadataSource::GetCustomMetadata(simba_uint16 in_columnIndex, SqlData* io_data, simba_signed_native in_offset,
                                          simba_signed_native in_maxSize)
{
    (void)in_columnIndex;
    (void)io_data;
    (void)in_offset;
    (void)in_maxSize;
    throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, DSI_ERROR, u"FuncNotSupported");
}

// A tag without an entry gives a default simba_wstring, which stands for an argument the
// application passed as NULL.
simba_wstring DSIMetadataSource::GetRestriction(DSIOutputMetadataColumnTag in_tag) const
{
    auto it = m_restrictions.find(in_tag);
    return it == m_restrictions.end() ? simba_wstring() : it->second;
}

// ---- DSITableTypeOnlyMetadataSource ----

namespace {
// The order of the array is the row order; kTableTypeCount must match its length.
const char* const kTableTypes[] = {"TABLE", "SYSTEM TABLE", "VIEW"};
const int kTableTypeCount = 3;
}  // namespace

DSITableTypeOnlyMetadataSource::DSITableTypeOnlyMetadataSource(const DSIMetadataRestrictions& in_restrictions)
    : DSIMetadataSource(in_restrictions), m_row(-1)
{}

DSITableTypeOnlyMetadataSource::~DSITableTypeOnlyMetadataSource() {}

// Back to before the first row, so the next Move gives "TABLE" again.
void DSITableTypeOnlyMetadataSource::Reset() { m_row = -1; }

// m_row goes from -1 to 0, 1 and 2, each with true; then to 3 with false. It stays at 3 on later
// calls, so it never grows past the end.
bool DSITableTypeOnlyMetadataSource::Move(DSIDirection in_direction, simba_signed_native in_offset)
{
    (void)in_offset;
    if (in_direction != DSI_DIR_NEXT) RejectDirection();
    if (m_row < kTableTypeCount) ++m_row;
    return m_row < kTableTypeCount;
}

bool DSITableTypeOnlyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag in_columnTag, SqlData* io_data,
                                                 simba_signed_native in_offset, simba_signed_native in_maxSize)
{
    if (!io_data) return false;
    switch (in_columnTag) {
    case DSI_TABLE_TYPE_COLUMN_TAG:
        // Before the first Move or past the last row, the value is NULL.
        if (m_row < 0 || m_row >= kTableTypeCount) {
            io_data->SetNull(true);
            return false;
        }
        return DSITypeUtilities::OutputWString(simba_wstring(kTableTypes[m_row]), io_data, in_offset, in_maxSize);
    case DSI_TABLE_CAT_COLUMN_TAG:
    case DSI_TABLE_SCHEM_COLUMN_TAG:
    case DSI_TABLE_NAME_COLUMN_TAG:
    // The kit knows no catalogs, schemas or tables here, so these columns are NULL.
    case DSI_REMARKS_COLUMN_TAG: io_data->SetNull(true); return false;
    default:
        // The unknown tag's number is passed as the message's parameter.
        throw ErrorException(DIAG_GENERAL_ERROR, DSI_ERROR, u"DSIMetadataColumnNotFound",
                             std::vector<simba_wstring>{simba_wstring::IntToString(in_columnTag)});
    }
}

// ---- EmptyMetadataSource ----

EmptyMetadataSource::EmptyMetadataSource(const DSIMetadataRestrictions& in_restrictions)
    : DSIMetadataSource(in_restrictions)
{}

EmptyMetadataSource::~EmptyMetadataSource() {}

bool EmptyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag in_columnTag, SqlData* io_data,
                                      simba_signed_native in_offset, simba_signed_native in_maxSize)
{
    (void)in_columnTag;
    (void)in_offset;
    (void)in_maxSize;
    // A null buffer is tolerated; otherwise the value is set NULL.
    if (io_data) io_data->SetNull(true);
    return false;
}

bool EmptyMetadataSource::Move(DSIDirection in_direction, simba_signed_native in_offset)
{
    (void)in_offset;
    if (in_direction != DSI_DIR_NEXT) RejectDirection();
    // Every forward Move gives false, so a reader sees no rows.
    return false;
}

}  // namespace DSI
}  // namespace Simba
