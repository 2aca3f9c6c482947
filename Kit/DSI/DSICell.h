// DSICell: one cell's value as IResult::ReadCells gives it.
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>

namespace Simba {
namespace DSI {

struct DSICell {
    bool isNull = false;
    int64_t i = 0;
    bool isUnsigned = false;
    double d = 0;
    const char* s = nullptr;  // UTF-8 text or bytes
    std::size_t n = 0;
    SQL_TIMESTAMP_STRUCT ts{};
};

}  // namespace DSI
}  // namespace Simba
