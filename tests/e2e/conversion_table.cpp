// The recorded conversion table through the Driver Manager and the built
// driver library: every column of QUERY's rows is a cell named by its label,
// converted into every target of the table, bound and through SQLGetData,
// one row of the result per way and buffer size.
//   e2e_conversion_table DRIVER-LIBRARY "CONNECTION STRING" QUERY
// Prints the outcome lines of every column in the recorded table's form
// ("LABEL TARGET SIZE WAY = ..."), and "today LABEL TARGET" where a time
// alone did not take today's date.
#include "tests/kit_odbc/ConversionCases.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

char g_state[6];

using GetDiagRecFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                                   SQLSMALLINT*);

// The first diagnostic's SQLSTATE of a call that returned rc, null for none,
// read through getDiagRec (the Driver Manager's, or the driver's own).
const char* StateOf(SQLHANDLE h, SQLSMALLINT type, SQLRETURN rc, GetDiagRecFn getDiagRec = SQLGetDiagRec)
{
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) return nullptr;
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    g_state[0] = 0;
    if (!SQL_SUCCEEDED(getDiagRec(type, h, 1, reinterpret_cast<SQLCHAR*>(g_state), &native, text, sizeof text, &len)))
        return nullptr;
    return g_state;
}

// NUMERIC's precision and scale in the column's ARD record (SQLSetDescField
// of another field unbinds the data pointer, which is set again).
bool SetNumericRecord(SQLHDESC ard, SQLUSMALLINT col, const ConversionCases::Target& tg, void* buf)
{
    return SQL_SUCCEEDED(SQLSetDescField(ard, col, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_NUMERIC), 0)) &&
           SQL_SUCCEEDED(SQLSetDescField(ard, col, SQL_DESC_PRECISION,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(tg.precision)), 0)) &&
           SQL_SUCCEEDED(SQLSetDescField(ard, col, SQL_DESC_SCALE,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(tg.scale)), 0)) &&
           (!buf || SQL_SUCCEEDED(SQLSetDescField(ard, col, SQL_DESC_DATA_PTR, buf, 0)));
}

// The driver's own SQLGetData and statement handle, for the one call the
// Driver Manager answers itself: SQLGetData into no buffer (HY009 there,
// the value's length from the driver).
struct DriverCalls {
    SQLHSTMT stmt = nullptr;
    SQLRETURN (*getData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    GetDiagRecFn getDiagRec = nullptr;
};

bool FindDriverCalls(const char* library, SQLHDBC dbc, SQLHSTMT st, DriverCalls& d)
{
    void* lib = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return false;
    d.getData = reinterpret_cast<decltype(d.getData)>(dlsym(lib, "SQLGetData"));
    d.getDiagRec = reinterpret_cast<decltype(d.getDiagRec)>(dlsym(lib, "SQLGetDiagRec"));
    SQLHANDLE h = st;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_HSTMT, &h, sizeof h, nullptr))) return false;
    d.stmt = h;
    return d.getData && d.getDiagRec && d.stmt && d.stmt != st;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DRIVER-LIBRARY CONNECTION-STRING QUERY\n", argv[0]);
        return 2;
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS, out, sizeof out,
                                        &outLen, SQL_DRIVER_NOPROMPT))) {
        std::printf("connect failed: %s\n", StateOf(dbc, SQL_HANDLE_DBC, SQL_ERROR));
        return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(argv[3]), SQL_NTS))) {
        std::printf("execute failed: %s\n", StateOf(st, SQL_HANDLE_STMT, SQL_ERROR));
        return 1;
    }
    DriverCalls driver;
    if (!FindDriverCalls(argv[1], dbc, st, driver)) {
        std::printf("the driver's SQLGetData and statement handle were not found\n");
        return 1;
    }
    SQLHDESC ard = nullptr;
    SQLGetStmtAttr(st, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
    SQLSMALLINT ncols = 0;
    SQLNumResultCols(st, &ncols);
    const std::vector<ConversionCases::Target> targets = ConversionCases::Targets();
    bool rowsLeft = true;
    for (SQLUSMALLINT col = 1; col <= static_cast<SQLUSMALLINT>(ncols) && rowsLeft; ++col) {
        SQLCHAR name[128];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(st, col, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
        const std::string label(reinterpret_cast<const char*>(name));
        for (const ConversionCases::Target& tg : targets) {
            // Each way and size on a row of its own: bound, the column alone;
            // SQLGetData, nothing bound.
            auto call = [&](SQLLEN bufLen, bool getdata, bool first, void* buf, SQLLEN* ind) {
                SQLRETURN rc;
                if (!getdata || first) {
                    SQLFreeStmt(st, SQL_UNBIND);
                    if (!getdata) {
                        rc = SQLBindCol(st, col, tg.cType, buf, bufLen, ind);
                        if (SQL_SUCCEEDED(rc) && tg.cType == SQL_C_NUMERIC && !SetNumericRecord(ard, col, tg, buf))
                            rc = SQL_ERROR;
                        if (!SQL_SUCCEEDED(rc))
                            return ConversionCases::CallResult{rc, StateOf(st, SQL_HANDLE_STMT, rc)};
                    }
                    rc = SQLFetch(st);
                    if (rc == SQL_NO_DATA) rowsLeft = false;
                    if (!getdata || !SQL_SUCCEEDED(rc))
                        return ConversionCases::CallResult{rc, StateOf(st, SQL_HANDLE_STMT, rc)};
                }
                SQLSMALLINT cType = tg.cType;
                if (cType == SQL_C_NUMERIC) {
                    SetNumericRecord(ard, col, tg, nullptr);
                    cType = SQL_ARD_TYPE;
                }
                if (!buf) {
                    rc = driver.getData(driver.stmt, col, cType, buf, bufLen, ind);
                    return ConversionCases::CallResult{rc,
                                                       StateOf(driver.stmt, SQL_HANDLE_STMT, rc, driver.getDiagRec)};
                }
                rc = SQLGetData(st, col, cType, buf, bufLen, ind);
                return ConversionCases::CallResult{rc, StateOf(st, SQL_HANDLE_STMT, rc)};
            };
            bool today = true;
            const std::vector<std::string> lines = ConversionCases::OutcomeLinesOf(label, tg, call, today);
            if (!today) std::printf("today %s %s\n", label.c_str(), tg.label);
            for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        }
    }
    if (!rowsLeft) std::printf("too few rows\n");
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rowsLeft ? 0 : 1;
}
