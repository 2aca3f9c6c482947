/* What pyodbc cannot reach: block cursors, chunked SQLGetData, SQLCancel from
 * a second thread, SQLBrowseConnect and connection reset.
 *   e2e_odbc_client MODE "CONNECTION STRING"
 * Prints what it checks; exits 0 when every check holds. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

static int failures = 0;
#define CHECK(cond, ...) do { if (!(cond)) { failures++; printf("FAIL %s:%d: ", __FILE__, __LINE__); \
    printf(__VA_ARGS__); printf("\n"); } } while (0)

static void diag(SQLSMALLINT type, SQLHANDLE h, char* state, char* text, size_t textLen)
{
    SQLINTEGER native;
    SQLSMALLINT len;
    state[0] = 0;
    text[0] = 0;
    SQLGetDiagRec(type, h, 1, (SQLCHAR*)state, &native, (SQLCHAR*)text, (SQLSMALLINT)textLen, &len);
}

static SQLHDBC connect_to(SQLHENV env, const char* cs)
{
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR out[1024];
    SQLSMALLINT outLen;
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)cs, SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        char state[6], text[512];
        diag(SQL_HANDLE_DBC, dbc, state, text, sizeof text);
        printf("connect failed: %s %s\n", state, text);
        exit(2);
    }
    return dbc;
}

static void block_cursor(SQLHDBC dbc)
{
    SQLHSTMT st;
    enum { ROWS = 1000 };
    static SQLCHAR n[ROWS][16], label[ROWS][24];
    static SQLLEN nLen[ROWS], labelLen[ROWS];
    SQLULEN fetched = 0;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWS, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"select n, label from big order by n", SQL_NTS)), "exec");
    SQLBindCol(st, 1, SQL_C_CHAR, n, sizeof n[0], nLen);
    SQLBindCol(st, 2, SQL_C_CHAR, label, sizeof label[0], labelLen);
    long total = 0, blocks = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        CHECK(SQL_SUCCEEDED(rc), "fetch rc %d", rc);
        if (!SQL_SUCCEEDED(rc)) break;
        for (SQLULEN i = 0; i < fetched; i++) {
            long want = total + (long)i + 1;
            char buf[32];
            snprintf(buf, sizeof buf, "row %ld", want);
            CHECK(atol((char*)n[i]) == want, "row %ld holds %s", want, n[i]);
            CHECK(strcmp((char*)label[i], buf) == 0, "label %s", label[i]);
        }
        total += (long)fetched;
        blocks++;
    }
    CHECK(total == 5000 && blocks == 5, "block cursor read %ld rows in %ld blocks", total, blocks);
    printf("block cursor: %ld rows in %ld blocks\n", total, blocks);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

static void chunked_getdata(SQLHDBC dbc)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"select v from alltypes order by rowid", SQL_NTS)), "exec");
    CHECK(SQL_SUCCEEDED(SQLFetch(st)), "fetch");
    char all[64] = "", piece[4];
    SQLLEN ind;
    SQLRETURN rc;
    int pieces = 0;
    while ((rc = SQLGetData(st, 1, SQL_C_CHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
        CHECK(SQL_SUCCEEDED(rc), "getdata rc %d", rc);
        if (!SQL_SUCCEEDED(rc)) break;
        strncat(all, piece, sizeof all - strlen(all) - 1);
        pieces++;
    }
    CHECK(strcmp(all, "h\xc3\xa9llo w\xc3\xb6rld") == 0 && pieces > 2, "chunked value '%s' in %d pieces", all, pieces);
    printf("chunked SQLGetData: '%s' in %d pieces\n", all, pieces);
    /* NULL cell through SQLGetData */
    CHECK(SQL_SUCCEEDED(SQLFetch(st)), "fetch 2");
    rc = SQLGetData(st, 1, SQL_C_CHAR, piece, sizeof piece, &ind);
    CHECK(SQL_SUCCEEDED(rc) && ind == SQL_NULL_DATA, "NULL cell: rc %d ind %ld", rc, (long)ind);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

struct cancel_arg { SQLHSTMT st; int delayMs; };

static void* canceller(void* p)
{
    struct cancel_arg* a = (struct cancel_arg*)p;
    usleep((useconds_t)a->delayMs * 1000);
    SQLCancel(a->st);
    return NULL;
}

static void cancel_while_executing(SQLHDBC dbc, int delayMs)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    CHECK(SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)"select n from big", SQL_NTS)), "prepare");
    struct cancel_arg a = {st, delayMs};
    pthread_t t;
    pthread_create(&t, NULL, canceller, &a);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    SQLRETURN rc = SQLExecute(st);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    pthread_join(t, NULL);
    char state[6], text[512];
    diag(SQL_HANDLE_STMT, st, state, text, sizeof text);
    double secs = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
    printf("cancel: rc %d state %s after %.2f s: %s\n", rc, state, secs, text);
    CHECK(rc == SQL_ERROR && strcmp(state, "HY008") == 0, "SQLExecute after SQLCancel: rc %d state %s", rc, state);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

static void browse(SQLHENV env, const char* cs)
{
    SQLHDBC dbc;
    SQLCHAR out[2048];
    SQLSMALLINT outLen = 0;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLBrowseConnect(dbc, (SQLCHAR*)"DRIVER={ZelvarODBC};", SQL_NTS, out, sizeof out, &outLen);
    printf("browse 1: rc %d '%s'\n", rc, out);
    CHECK(rc == SQL_NEED_DATA, "first browse rc %d", rc);
    CHECK(strstr((char*)out, "UID") && strstr((char*)out, "PWD") && strstr((char*)out, "Host\\Server") &&
          strstr((char*)out, "Instance\\Database"), "browse asks for %s", out);
    rc = SQLBrowseConnect(dbc, (SQLCHAR*)cs, SQL_NTS, out, sizeof out, &outLen);
    printf("browse 2: rc %d\n", rc);
    CHECK(SQL_SUCCEEDED(rc), "second browse rc %d", rc);
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static void info_text(SQLHDBC dbc, SQLUSMALLINT type, char* buf, SQLSMALLINT size)
{
    SQLSMALLINT len;
    buf[0] = 0;
    SQLGetInfo(dbc, type, buf, size, &len);
}

static void reset_connection(SQLHDBC dbc)
{
    char name[64], ver[64];
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_RESET_CONNECTION, (SQLPOINTER)SQL_RESET_CONNECTION_YES, 0);
    printf("reset: rc %d\n", rc);
    CHECK(SQL_SUCCEEDED(rc), "reset rc %d", rc);
    info_text(dbc, SQL_DBMS_NAME, name, sizeof name);
    info_text(dbc, SQL_DBMS_VER, ver, sizeof ver);
    CHECK(strcmp(name, "Zelvar") == 0, "DBMS name after reset: %s", name);
    CHECK(strcmp(ver, "3.4.2 - rev 1") == 0, "DBMS version after reset: %s", ver);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s fetch|cancel|browse|reset CONNECTION-STRING\n", argv[0]);
        return 2;
    }
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    const char* mode = argv[1];
    if (strcmp(mode, "browse") == 0) {
        browse(env, argv[2]);
    } else {
        SQLHDBC dbc = connect_to(env, argv[2]);
        if (strcmp(mode, "fetch") == 0) {
            block_cursor(dbc);
            chunked_getdata(dbc);
        } else if (strcmp(mode, "cancel") == 0) {
            cancel_while_executing(dbc, argc > 3 ? atoi(argv[3]) : 3000);
        } else if (strcmp(mode, "reset") == 0) {
            reset_connection(dbc);
        }
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s\n", failures ? "FAILED" : "OK");
    return failures ? 1 : 0;
}
