// Descriptors: application and implementation, row and parameter.
#pragma once

#include "Kit/ODBC/Handle.h"

#include <string>
#include <vector>

namespace Simba {
namespace ODBC {

class Connection;
class Statement;

struct DescRecord {
    SQLSMALLINT type = SQL_C_DEFAULT;  // verbose
    SQLSMALLINT conciseType = SQL_C_DEFAULT;
    SQLSMALLINT datetimeIntervalCode = 0;
    SQLPOINTER dataPtr = nullptr;
    SQLLEN octetLength = 0;
    SQLLEN* octetLengthPtr = nullptr;
    SQLLEN* indicatorPtr = nullptr;
    SQLSMALLINT precision = 0;
    SQLSMALLINT scale = 0;
    SQLULEN length = 0;
    SQLSMALLINT parameterType = SQL_PARAM_INPUT;
    std::string name;
    SQLSMALLINT unnamed = SQL_UNNAMED;
    SQLSMALLINT nullable = SQL_NULLABLE;
};

enum class DescKind { ARD, APD, IRD, IPD };

class Descriptor : public Handle {
public:
    Descriptor(DescKind k, bool implicit) : Handle(HandleType::Desc), kind(k), implicitDesc(implicit) {}

    DescKind kind;
    bool implicitDesc;
    Connection* conn = nullptr;  // explicit descriptors
    Statement* stmt = nullptr;   // implicit descriptors: the owning statement

    SQLULEN arraySize = 1;
    SQLUSMALLINT* arrayStatusPtr = nullptr;
    SQLLEN* bindOffsetPtr = nullptr;
    SQLULEN bindType = SQL_BIND_BY_COLUMN;
    SQLULEN* rowsProcessedPtr = nullptr;
    std::vector<DescRecord> recs;  // record n is recs[n - 1]

    SQLSMALLINT Count() const { return static_cast<SQLSMALLINT>(recs.size()); }
    DescRecord& Rec(SQLSMALLINT n)
    {
        if (static_cast<size_t>(n) > recs.size()) recs.resize(static_cast<size_t>(n));
        return recs[static_cast<size_t>(n - 1)];
    }
    // Drops trailing records that bind nothing (after an unbind).
    void TrimUnbound();
};

}  // namespace ODBC
}  // namespace Simba
