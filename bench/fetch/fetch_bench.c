/* Fetch benchmark through the unixODBC Driver Manager.
 *   fetch_bench "CONNECTION STRING" "QUERY" getdata|bindcol
 * getdata: SQLFetch + SQLGetData of every column into SQL_C_CHAR;
 * bindcol: SQLBindCol into SQL_C_CHAR block cursors of 1,000 rows.
 * Prints rows, seconds, rows per second, client CPU seconds and peak RSS. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <sql.h>
#include <sqlext.h>

enum { BLOCK = 1000, MAXCOLS = 16, CELL = 64 };

static void fail(const char* what, SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native;
    SQLSMALLINT len;
    SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    fprintf(stderr, "%s failed: %s %s\n", what, state, text);
    exit(1);
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s CONNECTION-STRING QUERY getdata|bindcol\n", argv[0]);
        return 2;
    }
    const int bind = strcmp(argv[3], "bindcol") == 0;
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
        fail("connect", SQL_HANDLE_DBC, dbc);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);

    static char cells[MAXCOLS][BLOCK][CELL];
    static SQLLEN lens[MAXCOLS][BLOCK];
    SQLULEN fetched = 0;
    if (bind) {
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)BLOCK, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }
    struct rusage r0, r1;
    getrusage(RUSAGE_SELF, &r0);
    const double t0 = now();
    if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)argv[2], SQL_NTS))) fail("execute", SQL_HANDLE_STMT, st);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (cols > MAXCOLS) cols = MAXCOLS;
    if (bind)
        for (SQLSMALLINT c = 0; c < cols; c++)
            SQLBindCol(st, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cells[c], CELL, lens[c]);
    long long rows = 0, bytes = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail("fetch", SQL_HANDLE_STMT, st);
        if (bind) {
            rows += (long long)fetched;
            for (SQLSMALLINT c = 0; c < cols; c++)
                for (SQLULEN i = 0; i < fetched; i++)
                    if (lens[c][i] > 0) bytes += lens[c][i];
        } else {
            rows++;
            for (SQLSMALLINT c = 0; c < cols; c++) {
                SQLLEN ind;
                if (!SQL_SUCCEEDED(SQLGetData(st, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cells[c][0], CELL, &ind)))
                    fail("getdata", SQL_HANDLE_STMT, st);
                if (ind > 0) bytes += ind;
            }
        }
    }
    const double secs = now() - t0;
    getrusage(RUSAGE_SELF, &r1);
    const double cpu = (double)(r1.ru_utime.tv_sec - r0.ru_utime.tv_sec) +
                       (double)(r1.ru_utime.tv_usec - r0.ru_utime.tv_usec) / 1e6 +
                       (double)(r1.ru_stime.tv_sec - r0.ru_stime.tv_sec) +
                       (double)(r1.ru_stime.tv_usec - r0.ru_stime.tv_usec) / 1e6;
    printf("mode=%s rows=%lld columns=%d bytes=%lld seconds=%.3f rows_per_second=%.0f cpu_seconds=%.3f "
           "peak_rss_mb=%.1f\n",
           argv[3], rows, cols, bytes, secs, secs > 0 ? (double)rows / secs : 0.0, cpu, (double)r1.ru_maxrss / 1024.0);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
