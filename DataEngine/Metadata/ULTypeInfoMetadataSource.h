/*
 * Answers SQLGetTypeInfo from a list of TypeInfoRow values built once by the constructor. Move
 * walks the list forward, GetMetadata reads one column of the current row by tag, and Reset
 * returns to before the first row. A Move must come before any GetMetadata. Rows and the static
 * TypeName give the same rows and names outside the cursor.
 */
#pragma once
// SQLGetTypeInfo: nine fixed rows, answered without the server.
#include <vector>

#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace RurevEduve {

struct TypeInfoRow {
    Simba::Support::simba_int16 sqlType = 1;
    Simba::Support::simba_uint32 columnSize = 1;
    Simba::Support::simba_wstring literalPrefix;  // null: reported as NULL
    Simba::Support::simba_wstring literalSuffix;
    Simba::Support::simba_wstring createParams;
    Simba::Support::simba_int16 nullable = 1;
    Simba::Support::simba_int16 caseSensitive = 0;
    Simba::Support::simba_int16 searchable = 3;
    // A value of -1 here, in autoUnique or in intervalPrecision is reported as NULL.
    Simba::Support::simba_int16 unsignedAttribute = 0;
    Simba::Support::simba_int16 fixedPrecScale = 0;
    Simba::Support::simba_int16 autoUnique = -1;
    Simba::Support::simba_int16 minimumScale = 0;
    Simba::Support::simba_int16 maximumScale = 0;
    Simba::Support::simba_int16 intervalPrecision = -1;
    Simba::Support::simba_int32 nameVariant = 0;  // 0 ODBC name, 1 STRING, 2 TIMESTAMP32, 3 TIMESTAMP
};

class ULTypeInfoMetadataSource : public Simba::DSI::DSIMetadataSource {
public:
    ULTypeInfoMetadataSource(const Simba::DSI::DSIMetadataRestrictions& restrictions, bool odbc3);
    ~ULTypeInfoMetadataSource() override;
    void Reset() override;
    bool GetMetadata(Simba::DSI::DSIOutputMetadataColumnTag tag, Simba::Support::SqlData* data,
                     Simba::Support::simba_signed_native offset, Simba::Support::simba_signed_native maxSize) override;
    bool Move(Simba::DSI::DSIDirection direction, Simba::Support::simba_signed_native offset) override;

    const std::vector<TypeInfoRow>& Rows() const { return m_rows; }
    static Simba::Support::simba_wstring TypeName(const TypeInfoRow& row);

private:
    std::vector<TypeInfoRow> m_rows;
    // Index of the current row. It equals the row count once Move has passed the end.
    size_t m_current;
    // False until the first Move, so that "before the first row" is told apart from row 0.
    bool m_started;
};

}  // namespace RurevEduve
}  // namespace Simba
