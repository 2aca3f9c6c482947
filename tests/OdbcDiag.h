// The first diagnostic record of a handle, as the tests print it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace ZvTest {

// "STATE message" of the handle's first record.
inline std::string Diag(SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, h, 1, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

}  // namespace ZvTest
