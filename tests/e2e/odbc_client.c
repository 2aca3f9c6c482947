/* What pyodbc cannot reach: block cursors, chunked SQLGetData, SQLCancel from
 * a second thread, SQLBrowseConnect and connection reset.
 *   e2e_odbc_client MODE "CONNECTION STRING" [ARGS]
 *   stop: ARGS = PHASE (prepare|execdirect|execute|fetch|tables|send)
 *         HOW (timeout|cancel) SECONDS; prints one RESULT line
 *   storm: ARGS = COUNT; cancels COUNT executes at varying delays
 *   allocs: ARGS = SQL getdata|bindcol|wchar; reads every row twice, to
 *         SQL_C_CHAR (wchar: SQLGetData to SQL_C_WCHAR):
 *         once after the reader has filled its queue (its allocations stop),
 *         then again,
 *         printing the rows and the heap allocations after its first fetch,
 *         as counted by a preloaded zv_alloc_count() (-1 without one)
 *   exact: ARGS = SQL; one row of three columns in every delivery (see exact())
 *   narrow: ARGS = SQL BAD-CONNECTION-STRING; narrow text under the locale, SQL "w:HEX" for
 *         SQLExecDirectW (see narrow_text())
 *   threads: ARGS = COUNT; COUNT threads connect at once (see connect_threads())
 * Prints what it checks; exits 0 when every check holds. */
#include <dlfcn.h>
#include <locale.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

static int failures = 0;
#define CHECK(cond, ...)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            failures++;                                                                                                \
            printf("FAIL %s:%d: ", __FILE__, __LINE__);                                                                \
            printf(__VA_ARGS__);                                                                                       \
            printf("\n");                                                                                              \
        }                                                                                                              \
    } while (0)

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
    /* Pieces in another C type start the value again. */
    SQLWCHAR wide[4];
    rc = SQLGetData(st, 1, SQL_C_CHAR, piece, sizeof piece, &ind);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(piece, "h\xc3\xa9") == 0, "first piece: rc %d '%s'", rc, piece);
    rc = SQLGetData(st, 1, SQL_C_WCHAR, wide, sizeof wide, &ind);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && ind == 22 && wide[0] == 'h' && wide[1] == 0xe9 && wide[2] == 'l' &&
              wide[3] == 0,
          "wide piece after a narrow one: rc %d ind %ld", rc, (long)ind);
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

struct cancel_arg {
    SQLHSTMT st;
    int delayMs;
};

static double now_secs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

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

/* One call that waits on a server that went silent, ended by the query
 * time-out or by SQLCancel from a second thread; then the next statement on
 * the same handle and connection must work. */
static void stop_call(SQLHDBC dbc, const char* phase, const char* how, double secs)
{
    const char* sql = "select n from big order by n";
    char* big = NULL;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    int byTimeout = strcmp(how, "timeout") == 0;
    if (strcmp(phase, "send") == 0) {
        /* Sent as written (no parsing): 8 MB, more than the socket buffers hold,
         * that the server never reads. */
        size_t n = 8u << 20;
        big = malloc(n + 64);
        strcpy(big, "drop view v /*");
        memset(big + strlen(big), 'x', n);
        strcpy(big + 14 + n, "*/");
        sql = big;
    }
    SQLRETURN rc = SQL_SUCCESS;
    if (strcmp(phase, "execute") == 0 || strcmp(phase, "fetch") == 0) {
        rc = strcmp(phase, "execute") == 0 ? SQLPrepare(st, (SQLCHAR*)sql, SQL_NTS)
                                           : SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
        if (!SQL_SUCCEEDED(rc)) {
            char state[6], text[512];
            diag(SQL_HANDLE_STMT, st, state, text, sizeof text);
            CHECK(0, "%s: set-up call rc %d state %s: %s", phase, rc, state, text);
        }
    }
    /* The time-out bounds the call that waits, not the set-up. */
    if (byTimeout) SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLULEN)secs, 0);
    struct cancel_arg a = {st, (int)(secs * 1000)};
    pthread_t t;
    if (!byTimeout) pthread_create(&t, NULL, canceller, &a);
    double t0 = now_secs(), started = t0;
    if (strcmp(phase, "prepare") == 0)
        rc = SQLPrepare(st, (SQLCHAR*)sql, SQL_NTS);
    else if (strcmp(phase, "execute") == 0)
        rc = SQLExecute(st);
    else if (strcmp(phase, "tables") == 0)
        rc = SQLTables(st, NULL, 0, NULL, 0, NULL, 0, NULL, 0);
    else if (strcmp(phase, "fetch") == 0) {
        /* Rows already received come at once; the fetch that waits is timed. */
        while ((rc = SQLFetch(st)) == SQL_SUCCESS) t0 = now_secs();
        if (!byTimeout) t0 = started;
    } else
        rc = SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    double elapsed = now_secs() - t0;
    if (!byTimeout) pthread_join(t, NULL);
    char state[6], text[512];
    diag(SQL_HANDLE_STMT, st, state, text, sizeof text);
    SQLFreeStmt(st, SQL_CLOSE);
    SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);
    SQLRETURN next = SQLExecDirect(st, (SQLCHAR*)"select count(*) from customers", SQL_NTS);
    long count = -1;
    if (SQL_SUCCEEDED(next) && SQL_SUCCEEDED(SQLFetch(st))) {
        char buf[32];
        SQLLEN ind;
        SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
        count = atol(buf);
    }
    printf("RESULT rc=%d state=%s secs=%.2f next=%ld text=%s\n", rc, state, elapsed, count, text);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    free(big);
}

/* Executes cancelled at delays spread over the first frame's wait and the
 * wait for the first rows; prints how many executes ran. */
static void cancel_storm(SQLHDBC dbc, int count)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    int done = 0, succeeded = 0;
    for (int i = 0; i < count; ++i) {
        struct cancel_arg a = {st, (i * 37) % 400};
        pthread_t t;
        pthread_create(&t, NULL, canceller, &a);
        SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)"select n from big where n < 3", SQL_NTS);
        pthread_join(t, NULL);
        if (SQL_SUCCEEDED(rc)) ++succeeded;
        SQLFreeStmt(st, SQL_CLOSE);
        ++done;
    }
    printf("STORM executes=%d succeeded=%d\n", done, succeeded);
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
              strstr((char*)out, "Instance\\Database"),
          "browse asks for %s", out);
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

/* blocks QUERY ARRAY [BIND]: block fetches of QUERY, ARRAY rows at a time, column 1 bound as SQL_C_SBIGINT
 * and column 2 (if any, unless BIND is 1) as SQL_C_CHAR: one line per SQLFetch with the return
 * code, rows fetched, the status array, the first column and the first
 * diagnostic. At most 50 fetches. */
static void blocks(SQLHDBC dbc, const char* query, SQLULEN array, int bindBoth)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLBIGINT ids[64];
    char texts[64][32];
    SQLLEN idInd[64], textInd[64];
    SQLUSMALLINT status[64];
    SQLULEN fetched = 0;
    if (array > 64) array = 64;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)array, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(st, 1, SQL_C_SBIGINT, ids, 0, idInd);
    SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)query, SQL_NTS);
    char state[6], text[1024];
    if (!SQL_SUCCEEDED(rc)) {
        diag(SQL_HANDLE_STMT, st, state, text, sizeof text);
        printf("execute rc %d %s %s\n", rc, state, text);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return;
    }
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (cols > 1 && bindBoth) SQLBindCol(st, 2, SQL_C_CHAR, texts, sizeof texts[0], textInd);
    for (int k = 0; k < 50; ++k) {
        for (SQLULEN i = 0; i < array; ++i) status[i] = 99;
        fetched = 99;
        rc = SQLFetch(st);
        printf("fetch rc %d fetched %lu status", rc, (unsigned long)fetched);
        for (SQLULEN i = 0; i < array; ++i) printf(" %u", status[i]);
        printf(" ids");
        for (SQLULEN i = 0; i < fetched && i < array && rc != SQL_ERROR; ++i) printf(" %lld", (long long)ids[i]);
        diag(SQL_HANDLE_STMT, st, state, text, sizeof text);
        printf(" diag %s %s\n", state, text);
        if (rc == SQL_NO_DATA || rc == SQL_ERROR) break;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

/* exact QUERY: the first row of QUERY (u VARCHAR holding an integer, d DOUBLE, t TIMESTAMP) read as
 * SQL_C_UBIGINT, SQL_C_CHAR and SQL_C_TYPE_TIMESTAMP in every delivery: SQLGetData whole, SQLGetData
 * in pieces, row-wise binding with a bind offset, a column-wise block of 1000 rows and
 * SQLExtendedFetch. One line per delivery: "exact HOW rc RC u U d D t T". */
static void exact_row(SQLHSTMT st, const char* how, SQLRETURN rc, SQLUBIGINT u, const char* d,
                      const SQL_TIMESTAMP_STRUCT* t)
{
    char state[6], text[512];
    diag(SQL_HANDLE_STMT, st, state, text, sizeof text);
    printf("exact %s rc %d u %llu d %s t %04d-%02u-%02u %02u:%02u:%02u diag %s %s\n", how, rc, (unsigned long long)u, d,
           t->year, t->month, t->day, t->hour, t->minute, t->second, state, text);
}

static SQLHSTMT exact_exec(SQLHDBC dbc, const char* query, SQLULEN array)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    if (array > 1) SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)array, 0);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)query, SQL_NTS)), "exec %s", query);
    return st;
}

static void exact(SQLHDBC dbc, const char* query)
{
    SQLUBIGINT u = 0;
    char d[64] = "";
    SQL_TIMESTAMP_STRUCT t;
    SQLLEN ind[3];
    SQLRETURN rc;
    /* SQLGetData, whole values */
    SQLHSTMT st = exact_exec(dbc, query, 1);
    rc = SQLFetch(st);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(st, 1, SQL_C_UBIGINT, &u, 0, &ind[0]);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(st, 2, SQL_C_CHAR, d, sizeof d, &ind[1]);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(st, 3, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind[2]);
    exact_row(st, "getdata", rc, u, d, &t);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    /* SQLGetData in pieces of 2 characters: the text column (a number is returned whole) */
    st = exact_exec(dbc, query, 1);
    memset(&t, 0, sizeof t);
    u = 0;
    d[0] = 0;
    char joined[64] = "", piece[3];
    rc = SQLFetch(st);
    SQLRETURN prc;
    int pieces = 0;
    while (SQL_SUCCEEDED(rc) && (prc = SQLGetData(st, 1, SQL_C_CHAR, piece, sizeof piece, &ind[0])) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(prc)) {
            rc = prc;
            break;
        }
        strncat(joined, piece, sizeof joined - strlen(joined) - 1);
        pieces++;
    }
    CHECK(pieces == 10, "pieces '%s' in %d", joined, pieces);
    u = strtoull(joined, NULL, 10);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(st, 2, SQL_C_CHAR, d, sizeof d, &ind[1]);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(st, 3, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind[2]);
    exact_row(st, "pieces", rc, u, d, &t);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    /* Row-wise binding, the rows placed by a bind offset */
    struct Row {
        SQLUBIGINT u;
        SQLLEN uInd;
        char d[40];
        SQLLEN dInd;
        SQL_TIMESTAMP_STRUCT t;
        SQLLEN tInd;
    } rows[3];
    memset(rows, 0, sizeof rows);
    SQLLEN offset = (SQLLEN)sizeof(struct Row);
    st = exact_exec(dbc, query, 1);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(struct Row), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
    SQLBindCol(st, 1, SQL_C_UBIGINT, &rows[0].u, 0, &rows[0].uInd);
    SQLBindCol(st, 2, SQL_C_CHAR, rows[0].d, sizeof rows[0].d, &rows[0].dInd);
    SQLBindCol(st, 3, SQL_C_TYPE_TIMESTAMP, &rows[0].t, sizeof rows[0].t, &rows[0].tInd);
    rc = SQLFetch(st);
    exact_row(st, "rowwise", rc, rows[1].u, rows[1].d, &rows[1].t);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    /* Column-wise blocks of 1000 rows */
    enum { BLOCK = 1000 };
    static SQLUBIGINT us[BLOCK];
    static char ds[BLOCK][40];
    static SQL_TIMESTAMP_STRUCT ts[BLOCK];
    static SQLLEN uInd[BLOCK], dInd[BLOCK], tInd[BLOCK];
    SQLULEN fetched = 0;
    st = exact_exec(dbc, query, BLOCK);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(st, 1, SQL_C_UBIGINT, us, 0, uInd);
    SQLBindCol(st, 2, SQL_C_CHAR, ds, sizeof ds[0], dInd);
    SQLBindCol(st, 3, SQL_C_TYPE_TIMESTAMP, ts, sizeof ts[0], tInd);
    rc = SQLFetch(st);
    CHECK(fetched >= 1, "block fetched %lu", (unsigned long)fetched);
    exact_row(st, "columnwise", rc, us[0], ds[0], &ts[0]);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    /* SQLExtendedFetch */
    SQLUSMALLINT status[1];
    SQLULEN count = 0;
    st = exact_exec(dbc, query, 1);
    SQLBindCol(st, 1, SQL_C_UBIGINT, &u, 0, &ind[0]);
    SQLBindCol(st, 2, SQL_C_CHAR, d, sizeof d, &ind[1]);
    SQLBindCol(st, 3, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind[2]);
    u = 0;
    d[0] = 0;
    memset(&t, 0, sizeof t);
    rc = SQLExtendedFetch(st, SQL_FETCH_NEXT, 0, &count, status);
    exact_row(st, "extended", rc, u, d, &t);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

/* Prints n bytes as hex after a label. */
static void print_hex(const char* label, const void* p, size_t n)
{
    printf("%s ", label);
    for (size_t k = 0; k < n; k++) printf("%02x", ((const unsigned char*)p)[k]);
    printf("\n");
}

static void print_diag(const char* what, SQLSMALLINT type, SQLHANDLE h, SQLRETURN rc)
{
    char state[6], text[1024];
    diag(type, h, state, text, sizeof text);
    printf("%s rc %d state %s\n", what, rc, state);
    print_hex("text", text, strlen(text));
}

/* narrow SQL BAD-CONNECTION-STRING: under the process's locale (setlocale
 * from the environment), the narrow SQLExecDirect of SQL (its bytes as
 * given; "w:" and hex is UTF-16LE text for SQLExecDirectW), its first cell
 * as SQL_C_CHAR and its second as SQL_C_WCHAR; then what comes back narrow and wide of the text 'café' (table
 * words), a column named 'café', a server message about a
 * table 'tablé' (each printed in hex), the same text sent through
 * SQLExecDirectW, SQLTables with a name that is not UTF-8, and a connect
 * with BAD-CONNECTION-STRING. */
static void narrow_text(SQLHENV env, SQLHDBC dbc, const char* sql, const char* badCs)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLRETURN rc;
    if (strncmp(sql, "w:", 2) == 0) {
        /* w:HEX is UTF-16LE text for SQLExecDirectW. */
        SQLWCHAR wsql[256];
        size_t n = 0;
        for (const char* h = sql + 2; h[0] && h[1] && h[2] && h[3] && n + 1 < 256; h += 4) {
            unsigned lo = 0, hi = 0;
            sscanf(h, "%2x%2x", &lo, &hi);
            wsql[n++] = (SQLWCHAR)(lo | hi << 8);
        }
        wsql[n] = 0;
        rc = SQLExecDirectW(st, wsql, SQL_NTS);
    } else {
        rc = SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    }
    print_diag("exec", SQL_HANDLE_STMT, st, rc);
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(st))) {
        char buf[64];
        SQLWCHAR wbuf[64];
        SQLLEN ind = 0;
        SQLSMALLINT cols = 0;
        if (SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind))) print_hex("sent", buf, (size_t)ind);
        /* A second column: the same text as SQL_C_WCHAR. */
        SQLNumResultCols(st, &cols);
        if (cols > 1 && SQL_SUCCEEDED(SQLGetData(st, 2, SQL_C_WCHAR, wbuf, sizeof wbuf, &ind)))
            print_hex("sentw", wbuf, (size_t)ind);
    }
    SQLFreeStmt(st, SQL_CLOSE);
    /* What the driver gives back is UTF-8 whatever the locale. */
    rc = SQLExecDirect(st, (SQLCHAR*)"select w, w as \"caf\xc3\xa9\" from words", SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) print_diag("words", SQL_HANDLE_STMT, st, rc);
    CHECK(SQL_SUCCEEDED(SQLFetch(st)), "fetch words");
    char narrow[16] = "";
    SQLWCHAR wide[16];
    SQLLEN ind = 0;
    rc = SQLGetData(st, 1, SQL_C_CHAR, narrow, sizeof narrow, &ind);
    CHECK(rc == SQL_SUCCESS, "getdata char rc %d", rc);
    print_hex("char", narrow, (size_t)ind);
    rc = SQLGetData(st, 2, SQL_C_WCHAR, wide, sizeof wide, &ind);
    CHECK(rc == SQL_SUCCESS, "getdata wchar rc %d", rc);
    print_hex("wchar", wide, (size_t)ind);
    SQLCHAR name[32];
    SQLSMALLINT nameLen = 0, type, digits, nullable;
    SQLULEN size;
    SQLDescribeCol(st, 2, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
    print_hex("name", name, (size_t)nameLen);
    SQLFreeStmt(st, SQL_CLOSE);
    rc = SQLExecDirect(st, (SQLCHAR*)"select * from \"tabl\xc3\xa9\"", SQL_NTS);
    print_diag("missing", SQL_HANDLE_STMT, st, rc);
    SQLFreeStmt(st, SQL_CLOSE);
    /* The wide functions take the text in UTF-16. */
    static const SQLWCHAR wsql[] = {'s', 'e', 'l', 'e', 'c',  't',  ' ', '\'', 'w', 'i', 'd', 'e',
                                    ' ', 'c', 'a', 'f', 0xE9, '\'', ' ', 'a',  's', ' ', 'w', 0};
    rc = SQLExecDirectW(st, (SQLWCHAR*)wsql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "SQLExecDirectW rc %d", rc);
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(st))) {
        rc = SQLGetData(st, 1, SQL_C_WCHAR, wide, sizeof wide, &ind);
        CHECK(rc == SQL_SUCCESS && ind == 18 && wide[8] == 0xE9, "wide text back: rc %d ind %ld", rc, (long)ind);
    }
    SQLFreeStmt(st, SQL_CLOSE);
    rc = SQLTables(st, NULL, 0, NULL, 0, (SQLCHAR*)"caf\xe9", SQL_NTS, NULL, 0);
    print_diag("tables", SQL_HANDLE_STMT, st, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLHDBC other;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &other);
    SQLCHAR out[1024];
    SQLSMALLINT outLen;
    rc = SQLDriverConnect(other, NULL, (SQLCHAR*)badCs, SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    print_diag("connect", SQL_HANDLE_DBC, other, rc);
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

/* One thread of connect_threads(): its own environment and connection. */
struct connect_arg {
    const char* cs;
    pthread_barrier_t* start;
    long count; /* the value read, -1 when a call failed */
    char state[6];
    char text[512];
};

static void* connect_thread(void* p)
{
    struct connect_arg* a = (struct connect_arg*)p;
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    a->count = -1;
    a->state[0] = 0;
    a->text[0] = 0;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    pthread_barrier_wait(a->start);
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)a->cs, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        diag(SQL_HANDLE_DBC, dbc, a->state, a->text, sizeof a->text);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        char buf[32];
        SQLLEN ind;
        rc = SQLExecDirect(st, (SQLCHAR*)"select count(*) from customers", SQL_NTS);
        if (SQL_SUCCEEDED(rc)) rc = SQLFetch(st);
        if (SQL_SUCCEEDED(rc)) rc = SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (SQL_SUCCEEDED(rc))
            a->count = atol(buf);
        else
            diag(SQL_HANDLE_STMT, st, a->state, a->text, sizeof a->text);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return NULL;
}

/* threads COUNT: COUNT threads, released together, each connect on its own
 * environment and connection, read one count and disconnect; the first
 * connects of the process, so the driver's state made on first use is made
 * while they all run. Prints "CONNECT threads=N succeeded=S count=C". */
static void connect_threads(const char* cs, int count)
{
    enum { MAX = 64 };
    struct connect_arg args[MAX];
    pthread_t threads[MAX];
    pthread_barrier_t start;
    if (count < 1) count = 1;
    if (count > MAX) count = MAX;
    pthread_barrier_init(&start, NULL, (unsigned)count);
    for (int i = 0; i < count; ++i) {
        args[i].cs = cs;
        args[i].start = &start;
        pthread_create(&threads[i], NULL, connect_thread, &args[i]);
    }
    int succeeded = 0;
    for (int i = 0; i < count; ++i) {
        pthread_join(threads[i], NULL);
        CHECK(args[i].count >= 0, "thread %d: %s %s", i, args[i].state, args[i].text);
        CHECK(args[i].count == args[0].count, "thread %d read %ld, thread 0 %ld", i, args[i].count, args[0].count);
        if (args[i].count >= 0) ++succeeded;
    }
    pthread_barrier_destroy(&start);
    printf("CONNECT threads=%d succeeded=%d count=%ld\n", count, succeeded, args[0].count);
}

static long alloc_count(void)
{
    long (*count)(void) = (long (*)(void))dlsym(RTLD_DEFAULT, "zv_alloc_count");
    return count ? count() : -1;
}

/* Waits until the result's reader thread stops allocating for a second (its
 * queue is full or the result has all come), at most a minute. */
static void wait_for_reader_to_settle(void)
{
    long last = alloc_count();
    if (last < 0) return;
    double settled = now_secs(), end = settled + 60;
    while (now_secs() < end && now_secs() - settled < 1.0) {
        usleep(10000);
        long count = alloc_count();
        if (count != last) last = count, settled = now_secs();
    }
}

static void read_all(SQLHDBC dbc, const char* sql, const char* how, int settle, int report)
{
    enum { COLS = 16, BLOCK = 100, CELL = 1024 };
    static char cells[COLS][BLOCK][CELL];
    static SQLLEN lens[COLS][BLOCK];
    const int bind = strcmp(how, "bindcol") == 0;
    const SQLSMALLINT ctype = strcmp(how, "wchar") == 0 ? SQL_C_WCHAR : SQL_C_CHAR;
    SQLHSTMT st;
    SQLULEN fetched = 0;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    if (bind) {
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)BLOCK, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }
    CHECK(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS)), "execute %s", sql);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (cols > COLS) cols = COLS;
    for (SQLSMALLINT c = 0; bind && c < cols; c++)
        SQLBindCol(st, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cells[c], CELL, lens[c]);
    if (settle) wait_for_reader_to_settle();
    long rows = 0, first = -1;
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        CHECK(SQL_SUCCEEDED(rc), "fetch rc %d", rc);
        if (!SQL_SUCCEEDED(rc)) break;
        if (first < 0) first = alloc_count();
        rows += bind ? (long)fetched : 1;
        for (SQLSMALLINT c = 0; !bind && c < cols; c++) {
            SQLLEN ind;
            rc = SQLGetData(st, (SQLUSMALLINT)(c + 1), ctype, cells[c][0], CELL, &ind);
            CHECK(SQL_SUCCEEDED(rc), "getdata rc %d", rc);
        }
    }
    if (report) printf("rows=%ld allocs=%ld\n", rows, first < 0 ? -1 : alloc_count() - first);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

/* The first reading holds as many replies at once as a reading can, so the
 * second one meets recycled replies only. */
static void count_allocs(SQLHDBC dbc, const char* sql, const char* how)
{
    read_all(dbc, sql, how, 1, 0);
    read_all(dbc, sql, how, 0, 1);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s fetch|cancel|browse|reset|stop|storm|threads CONNECTION-STRING [ARGS]\n", argv[0]);
        return 2;
    }
    /* An application's locale, as the environment names it. */
    if (strcmp(argv[1], "narrow") == 0) setlocale(LC_ALL, "");
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    const char* mode = argv[1];
    if (strcmp(mode, "browse") == 0) {
        browse(env, argv[2]);
    } else if (strcmp(mode, "threads") == 0) {
        connect_threads(argv[2], argc > 3 ? atoi(argv[3]) : 8);
    } else {
        SQLHDBC dbc = connect_to(env, argv[2]);
        if (strcmp(mode, "fetch") == 0) {
            block_cursor(dbc);
            chunked_getdata(dbc);
        } else if (strcmp(mode, "cancel") == 0) {
            cancel_while_executing(dbc, argc > 3 ? atoi(argv[3]) : 3000);
        } else if (strcmp(mode, "reset") == 0) {
            reset_connection(dbc);
        } else if (strcmp(mode, "stop") == 0 && argc > 5) {
            stop_call(dbc, argv[3], argv[4], atof(argv[5]));
        } else if (strcmp(mode, "storm") == 0) {
            cancel_storm(dbc, argc > 3 ? atoi(argv[3]) : 50);
        } else if (strcmp(mode, "allocs") == 0 && argc > 4) {
            count_allocs(dbc, argv[3], argv[4]);
        } else if (strcmp(mode, "exact") == 0 && argc > 3) {
            exact(dbc, argv[3]);
        } else if (strcmp(mode, "narrow") == 0 && argc > 4) {
            narrow_text(env, dbc, argv[3], argv[4]);
        } else if (strcmp(mode, "blocks") == 0 && argc > 4) {
            blocks(dbc, argv[3], (SQLULEN)atoi(argv[4]), argc > 5 ? atoi(argv[5]) != 1 : 1);
        }
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s\n", failures ? "FAILED" : "OK");
    return failures ? 1 : 0;
}
