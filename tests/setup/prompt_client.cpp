// A small ODBC client that lets the driver prompt: SQLDriverConnect with a window
// handle and SQL_DRIVER_COMPLETE. Prints "connected", "cancelled" or the
// diagnostic, and exits 0, 3 or 1.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: prompt_client CONNECTION-STRING\n");
        return 2;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR out[1024] = {};
    SQLSMALLINT length = 0;
    // Any window handle lets the driver prompt; the dialog has no owner then.
    SQLRETURN rc = SQLDriverConnect(dbc, reinterpret_cast<SQLHWND>(&dbc), reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS,
                                    out, sizeof out, &length, SQL_DRIVER_COMPLETE);
    int status = 1;
    if (SQL_SUCCEEDED(rc)) {
        std::printf("connected\n");
        SQLDisconnect(dbc);
        status = 0;
    } else if (rc == SQL_NO_DATA) {
        std::printf("cancelled\n");
        status = 3;
    } else {
        SQLCHAR state[6] = {}, text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &len);
        std::printf("failed: %s %s\n", state, text);
    }
    std::fflush(stdout);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return status;
}
