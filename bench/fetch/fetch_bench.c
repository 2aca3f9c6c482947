/* One contender's run of the fetch benchmark, through the unixODBC Driver Manager.
 *   fetch_bench getdata|bindcol|textpieces|textbound "CONNECTION STRING" "QUERY"
 *   fetch_bench parallel|processes "CONNECTION STRING" "QUERY" CONNECTIONS
 *   fetch_bench select1 "CONNECTION STRING" COUNT
 *   fetch_bench connect "CONNECTION STRING" COUNT
 *   fetch_bench floor HOST PORT COUNT
 * getdata: SQLFetch + SQLGetData of every column into SQL_C_CHAR;
 * bindcol: SQLBindCol into SQL_C_CHAR block cursors of 1,000 rows;
 * textpieces: long text cells, SQLGetData in pieces of 8 KB into SQL_C_CHAR;
 * textbound: long text cells bound, 16-row blocks of 64 KB + 1 buffers;
 * parallel: CONNECTIONS threads, each on its own connection, run bindcol at once,
 * timed from the moment all are connected to the last one's last row;
 * processes: the same with each connection in a process of its own (no Driver
 * Manager, driver state or heap shared): beside parallel, what the threads of
 * one process cost each other (peak RSS: the largest process's);
 * select1: COUNT times SQLExecDirect "SELECT 1", SQLFetch, SQLGetData, SQLCloseCursor;
 * connect: COUNT times SQLDriverConnect and SQLDisconnect, each timed;
 * floor: COUNT times a bare loopback TCP connect, a Zelvar query request for
 * "SELECT 1", its reply and close: the protocol's own cost of a short statement.
 * Prints one line of key=value figures (client CPU, peak RSS, heap allocations).
 * Bound buffers are written once before the clock starts (bindcol, parallel):
 * the first touch of their pages is the application's own cost.
 * Under callgrind (--collect-atstart=no) only the execute and the fetch loop are
 * counted, so the figure it gives over the rows is the client's instructions per row;
 * in select1 and floor, the statement loop, per statement. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT
#endif

enum { BLOCK = 1000, MAXCOLS = 16, CELL = 512, TEXT_BLOCK = 16, TEXT_CELL = 65537, PIECE = 8192, MAXTHREADS = 64 };

/* Heap allocations of the whole process (driver, Driver Manager, this program). */
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
static atomic_long g_allocs;
void* malloc(size_t n)
{
    atomic_fetch_add_explicit(&g_allocs, 1, memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b)
{
    atomic_fetch_add_explicit(&g_allocs, 1, memory_order_relaxed);
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n)
{
    atomic_fetch_add_explicit(&g_allocs, 1, memory_order_relaxed);
    return __libc_realloc(p, n);
}

static void fail(const char* what, SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native;
    SQLSMALLINT len;
    if (h) SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    fprintf(stderr, "%s failed: %s %s\n", what, state, text);
    exit(1);
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double cpuSeconds(void)
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (double)r.ru_utime.tv_sec + (double)r.ru_utime.tv_usec / 1e6 + (double)r.ru_stime.tv_sec +
           (double)r.ru_stime.tv_usec / 1e6;
}

static double peakRssMb(void)
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (double)r.ru_maxrss / 1024.0;
}

/* The machine's CPU time in clock ticks, busy and in all (/proc/stat): every
 * process counts, so a run can tell whether the cores ran out. */
struct Ticks {
    long long busy, all;
};

static struct Ticks machineTicks(void)
{
    struct Ticks t = {0, 0};
    long long v[8] = {0};
    FILE* f = fopen("/proc/stat", "r");
    if (!f) return t;
    if (fscanf(f, "cpu %lld %lld %lld %lld %lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
               &v[7]) == 8) {
        t.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7]; /* user nice system irq softirq steal */
        t.all = t.busy + v[3] + v[4];                     /* idle iowait */
    }
    fclose(f);
    return t;
}

/* Cores busy on average between a and b (ticks of 10 ms: rough over short spans). */
static double busyCores(struct Ticks a, struct Ticks b)
{
    const long long all = b.all - a.all;
    return all > 0 ? (double)sysconf(_SC_NPROCESSORS_ONLN) * (double)(b.busy - a.busy) / (double)all : 0.0;
}

static int cmpDouble(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double median(double* v, int n)
{
    qsort(v, (size_t)n, sizeof *v, cmpDouble);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static SQLHENV env;

static SQLHDBC connectTo(const char* cs)
{
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)cs, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
        fail("connect", SQL_HANDLE_DBC, dbc);
    return dbc;
}

static void disconnect(SQLHDBC dbc)
{
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

struct FetchRun {
    long long rows, bytes;
    double firstRow;
};

struct Cells {
    char cells[MAXCOLS][BLOCK][CELL];
    SQLLEN lens[MAXCOLS][BLOCK];
};

/* Writes every page of the buffers once: the first touch of an application's
 * pages is its own cost, the same for any driver, and no part of the fetch. */
static void touch(struct Cells* b) { memset(b, 0, sizeof *b); }

/* Reads the whole result of query on st into b; bind: block cursors of BLOCK rows. */
static struct FetchRun fetchAll(SQLHSTMT st, const char* query, int bind, int count, long* allocs0, struct Cells* b)
{
    char(*cells)[BLOCK][CELL] = b->cells;
    SQLLEN(*lens)[BLOCK] = b->lens;
    struct FetchRun r = {0, 0, 0};
    SQLULEN fetched = 0;
    if (bind) {
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)BLOCK, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }
    const double t0 = now();
    /* Counted from the execute: a driver may read the whole reply there. */
    if (count) CALLGRIND_TOGGLE_COLLECT;
    if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)query, SQL_NTS))) fail("execute", SQL_HANDLE_STMT, st);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (cols > MAXCOLS) cols = MAXCOLS;
    if (bind)
        for (SQLSMALLINT c = 0; c < cols; c++)
            SQLBindCol(st, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cells[c], CELL, lens[c]);
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail("fetch", SQL_HANDLE_STMT, st);
        if (r.rows == 0) {
            r.firstRow = now() - t0;
            if (allocs0) *allocs0 = atomic_load(&g_allocs); /* per-row figure: after the first block */
        }
        if (bind) {
            r.rows += (long long)fetched;
            for (SQLSMALLINT c = 0; c < cols; c++)
                for (SQLULEN i = 0; i < fetched; i++)
                    if (lens[c][i] > 0) r.bytes += lens[c][i];
        } else {
            r.rows++;
            for (SQLSMALLINT c = 0; c < cols; c++) {
                SQLLEN ind;
                if (!SQL_SUCCEEDED(SQLGetData(st, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cells[c][0], CELL, &ind)))
                    fail("getdata", SQL_HANDLE_STMT, st);
                if (ind > 0) r.bytes += ind;
            }
        }
    }
    if (count) CALLGRIND_TOGGLE_COLLECT;
    SQLCloseCursor(st);
    return r;
}

static void fetchRows(const char* mode, const char* cs, const char* query)
{
    const int bind = strcmp(mode, "bindcol") == 0;
    SQLHDBC dbc = connectTo(cs);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    long allocs0 = 0;
    static struct Cells cells;
    if (bind) touch(&cells);
    const struct Ticks k0 = machineTicks();
    const double cpu0 = cpuSeconds();
    const double t0 = now();
    const struct FetchRun r = fetchAll(st, query, bind, 1, &allocs0, &cells);
    const double secs = now() - t0;
    const double cpu = cpuSeconds() - cpu0;
    const long allocs = atomic_load(&g_allocs) - allocs0;
    const struct Ticks k1 = machineTicks();
    printf("mode=%s rows=%lld bytes=%lld seconds=%.4f rows_per_second=%.0f first_row_ms=%.3f "
           "cpu_seconds=%.3f peak_rss_mb=%.1f allocs_per_row=%.3f",
           mode, r.rows, r.bytes, secs, secs > 0 ? (double)r.rows / secs : 0.0, r.firstRow * 1e3, cpu, peakRssMb(),
           r.rows > 1 ? (double)allocs / (double)r.rows : 0.0);
    if (bind) printf(" machine_busy_cores=%.2f", busyCores(k0, k1));
    printf("\n");
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    disconnect(dbc);
}

/* Long text cells of the first column: in PIECE-byte pieces, or bound in blocks. */
static void fetchText(const char* mode, const char* cs, const char* query)
{
    const int bind = strcmp(mode, "textbound") == 0;
    static char cells[TEXT_BLOCK][TEXT_CELL];
    static SQLLEN lens[TEXT_BLOCK];
    SQLHDBC dbc = connectTo(cs);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLULEN fetched = 0;
    if (bind) {
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)TEXT_BLOCK, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }
    const double cpu0 = cpuSeconds();
    const double t0 = now();
    CALLGRIND_TOGGLE_COLLECT;
    if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)query, SQL_NTS))) fail("execute", SQL_HANDLE_STMT, st);
    if (bind) SQLBindCol(st, 1, SQL_C_CHAR, cells, TEXT_CELL, lens);
    long long rows = 0, bytes = 0;
    double firstRow = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail("fetch", SQL_HANDLE_STMT, st);
        if (rows == 0) firstRow = now() - t0;
        if (bind) {
            rows += (long long)fetched;
            for (SQLULEN i = 0; i < fetched; i++)
                if (lens[i] > 0) bytes += lens[i] < TEXT_CELL ? lens[i] : TEXT_CELL - 1;
            continue;
        }
        rows++;
        SQLLEN ind;
        while ((rc = SQLGetData(st, 1, SQL_C_CHAR, cells[0], PIECE, &ind)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc)) fail("getdata", SQL_HANDLE_STMT, st);
            if (ind == SQL_NULL_DATA) break;
            bytes += rc == SQL_SUCCESS ? ind : PIECE - 1;
            if (rc == SQL_SUCCESS) break;
        }
    }
    CALLGRIND_TOGGLE_COLLECT;
    const double secs = now() - t0;
    printf("mode=%s rows=%lld bytes=%lld seconds=%.4f rows_per_second=%.0f mb_per_second=%.1f first_row_ms=%.3f "
           "cpu_seconds=%.3f peak_rss_mb=%.1f\n",
           mode, rows, bytes, secs, secs > 0 ? (double)rows / secs : 0.0, secs > 0 ? (double)bytes / secs / 1e6 : 0.0,
           firstRow * 1e3, cpuSeconds() - cpu0, peakRssMb());
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    disconnect(dbc);
}

struct Worker {
    pthread_t thread;
    const char* cs;
    const char* query;
    pthread_barrier_t* start;
    long long rows;
    double done;
};

/* Connects and readies its buffers, then waits for the others: the clock runs
 * from the execute to the last row, as in bindcol. */
static void* parallelWorker(void* arg)
{
    struct Worker* w = arg;
    SQLHDBC dbc = connectTo(w->cs);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    struct Cells* cells = malloc(sizeof *cells);
    if (!cells) fail("malloc", 0, NULL);
    touch(cells);
    pthread_barrier_wait(w->start);
    w->rows = fetchAll(st, w->query, 1, 0, NULL, cells).rows;
    w->done = now();
    pthread_barrier_wait(w->start);
    free(cells);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    disconnect(dbc);
    return NULL;
}

/* n connections at once, each reading the whole result in blocks; timed from
 * the moment all are connected to the last one's last row. */
static void fetchParallel(const char* cs, const char* query, int n)
{
    static struct Worker workers[MAXTHREADS];
    if (n < 1 || n > MAXTHREADS) {
        fprintf(stderr, "parallel takes 1 to %d connections\n", MAXTHREADS);
        exit(2);
    }
    pthread_barrier_t start;
    pthread_barrier_init(&start, NULL, (unsigned)n + 1);
    for (int i = 0; i < n; i++) {
        workers[i].cs = cs;
        workers[i].query = query;
        workers[i].start = &start;
        if (pthread_create(&workers[i].thread, NULL, parallelWorker, &workers[i]) != 0) fail("thread", 0, NULL);
    }
    pthread_barrier_wait(&start);
    const struct Ticks k0 = machineTicks();
    const double cpu0 = cpuSeconds();
    const double t0 = now();
    pthread_barrier_wait(&start);
    const double cpu = cpuSeconds() - cpu0;
    const struct Ticks k1 = machineTicks();
    long long rows = 0;
    double last = t0;
    for (int i = 0; i < n; i++) {
        pthread_join(workers[i].thread, NULL);
        rows += workers[i].rows;
        if (workers[i].done > last) last = workers[i].done;
    }
    pthread_barrier_destroy(&start);
    const double secs = last - t0;
    printf("mode=parallel connections=%d rows=%lld seconds=%.4f rows_per_second=%.0f cpu_seconds=%.3f "
           "peak_rss_mb=%.1f machine_busy_cores=%.2f\n",
           n, rows, secs, secs > 0 ? (double)rows / secs : 0.0, cpu, peakRssMb(), busyCores(k0, k1));
}

struct ProcessResult {
    long long rows;
    double done, cpu;
};

static void writeAll(int fd, const void* p, size_t n)
{
    const char* c = p;
    while (n > 0) {
        ssize_t k = write(fd, c, n);
        if (k <= 0) _exit(1);
        c += k;
        n -= (size_t)k;
    }
}

/* All n bytes from a pipe; false at its end before them. */
static int readPipe(int fd, void* p, size_t n)
{
    char* c = p;
    while (n > 0) {
        ssize_t k = read(fd, c, n);
        if (k <= 0) return 0;
        c += k;
        n -= (size_t)k;
    }
    return 1;
}

/* One connection of processes: connects, readies its buffers, says so on
 * ready, reads the result once go comes, and hands its figures back. */
static void processWorker(const char* cs, const char* query, int ready, int go, int result)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC dbc = connectTo(cs);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    struct Cells* cells = malloc(sizeof *cells);
    if (!cells) fail("malloc", 0, NULL);
    touch(cells);
    const char c = 1;
    writeAll(ready, &c, 1);
    close(ready);
    unsigned char g;
    if (!readPipe(go, &g, 1)) _exit(1);
    const double cpu0 = cpuSeconds();
    struct ProcessResult r;
    r.rows = fetchAll(st, query, 1, 0, NULL, cells).rows;
    r.done = now();
    r.cpu = cpuSeconds() - cpu0;
    writeAll(result, &r, sizeof r);
    free(cells);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    disconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    _exit(0);
}

/* n connections at once, each in a process of its own, timed as parallel. */
static void fetchProcesses(const char* cs, const char* query, int n)
{
    if (n < 1 || n > MAXTHREADS) {
        fprintf(stderr, "processes takes 1 to %d connections\n", MAXTHREADS);
        exit(2);
    }
    int ready[2], go[2], result[2];
    if (pipe(ready) || pipe(go) || pipe(result)) fail("pipe", 0, NULL);
    pid_t pids[MAXTHREADS];
    fflush(stdout);
    for (int i = 0; i < n; i++) {
        pids[i] = fork();
        if (pids[i] < 0) fail("fork", 0, NULL);
        if (pids[i] == 0) {
            close(ready[0]);
            close(go[1]);
            close(result[0]);
            processWorker(cs, query, ready[1], go[0], result[1]);
        }
    }
    close(ready[1]);
    close(go[0]);
    close(result[1]);
    unsigned char c[MAXTHREADS];
    /* A worker that failed closes its end unwritten: the read comes up short. */
    const int allReady = readPipe(ready[0], c, (size_t)n);
    const struct Ticks k0 = machineTicks();
    const double t0 = now();
    if (allReady) {
        memset(c, 1, sizeof c);
        writeAll(go[1], c, (size_t)n);
    }
    close(go[1]);
    long long rows = 0;
    double last = t0, cpu = 0;
    int complete = allReady;
    for (int i = 0; i < n && complete; i++) {
        struct ProcessResult r;
        if (!readPipe(result[0], &r, sizeof r)) {
            complete = 0;
            break;
        }
        rows += r.rows;
        cpu += r.cpu;
        if (r.done > last) last = r.done;
    }
    const struct Ticks k1 = machineTicks();
    for (int i = 0; i < n; i++) {
        int status = 0;
        if (waitpid(pids[i], &status, 0) != pids[i] || !WIFEXITED(status) || WEXITSTATUS(status) != 0) complete = 0;
    }
    if (!complete) {
        fprintf(stderr, "a worker process failed\n");
        exit(1);
    }
    const double secs = last - t0;
    struct rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    printf("mode=processes connections=%d rows=%lld seconds=%.4f rows_per_second=%.0f cpu_seconds=%.3f "
           "peak_rss_mb=%.1f machine_busy_cores=%.2f\n",
           n, rows, secs, secs > 0 ? (double)rows / secs : 0.0, cpu, (double)children.ru_maxrss / 1024.0,
           busyCores(k0, k1));
}

static void selectOne(const char* cs, int count)
{
    SQLHDBC dbc = connectTo(cs);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    const double cpu0 = cpuSeconds();
    const long allocs0 = atomic_load(&g_allocs);
    const double t0 = now();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < count; i++) {
        char v[32];
        SQLLEN ind;
        if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"SELECT 1", SQL_NTS))) fail("execute", SQL_HANDLE_STMT, st);
        if (!SQL_SUCCEEDED(SQLFetch(st))) fail("fetch", SQL_HANDLE_STMT, st);
        if (!SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, v, sizeof v, &ind))) fail("getdata", SQL_HANDLE_STMT, st);
        SQLCloseCursor(st);
    }
    CALLGRIND_TOGGLE_COLLECT;
    const double secs = now() - t0;
    printf("mode=select1 statements=%d seconds=%.4f statements_per_second=%.0f us_per_statement=%.1f "
           "cpu_seconds=%.3f peak_rss_mb=%.1f allocs_per_statement=%.1f\n",
           count, secs, count / secs, secs * 1e6 / count, cpuSeconds() - cpu0, peakRssMb(),
           (double)(atomic_load(&g_allocs) - allocs0) / count);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    disconnect(dbc);
}

static void connectDisconnect(const char* cs, int count)
{
    double* conn = calloc((size_t)count, sizeof *conn);
    double* disc = calloc((size_t)count, sizeof *disc);
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < count; i++) {
        SQLHDBC dbc;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        double t0 = now();
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)cs, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
            fail("connect", SQL_HANDLE_DBC, dbc);
        double t1 = now();
        SQLDisconnect(dbc);
        double t2 = now();
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        conn[i] = (t1 - t0) * 1e3;
        disc[i] = (t2 - t1) * 1e3;
    }
    const double cpu = cpuSeconds() - cpu0;
    const double connMed = median(conn, count), discMed = median(disc, count);
    printf("mode=connect count=%d connect_ms=%.3f connect_max_ms=%.3f disconnect_ms=%.3f disconnect_max_ms=%.3f "
           "cpu_seconds=%.3f peak_rss_mb=%.1f\n",
           count, connMed, conn[count - 1], discMed, disc[count - 1], cpu, peakRssMb());
    free(conn);
    free(disc);
}

/* A Zelvar QUERY request for "SELECT 1" at Force priority, framed. */
static size_t floorRequest(unsigned char* out)
{
    static const unsigned char query[] = {0x08, 0x00, 0x12, 0x08, 'S',  'E',  'L',  'E',
                                          'C',  'T',  ' ',  '1',  0x22, 0x02, 0x08, 0x01};
    unsigned char body[64];
    size_t n = 0;
    body[n++] = 0x08; /* type QUERY */
    body[n++] = 0x00;
    body[n++] = 0x12; /* query */
    body[n++] = (unsigned char)sizeof query;
    memcpy(body + n, query, sizeof query);
    n += sizeof query;
    body[n++] = 0x1a; /* sessionId "s1" */
    body[n++] = 2;
    body[n++] = 's';
    body[n++] = '1';
    uint32_t header[3] = {htonl((uint32_t)n), htonl(2), 0};
    memcpy(out, header, sizeof header);
    memcpy(out + sizeof header, body, n);
    return sizeof header + n;
}

static int readAll(int fd, unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t k = recv(fd, p, n, 0);
        if (k <= 0) return 0;
        p += k;
        n -= (size_t)k;
    }
    return 1;
}

static void protocolFloor(const char* host, int port, int count)
{
    unsigned char request[128];
    const size_t requestLen = floorRequest(request);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        fprintf(stderr, "bad address %s\n", host);
        exit(2);
    }
    static unsigned char body[1 << 16];
    const double cpu0 = cpuSeconds();
    const double t0 = now();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < count; i++) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) fail("floor connect", 0, NULL);
        if (send(fd, request, requestLen, MSG_NOSIGNAL) != (ssize_t)requestLen) fail("floor send", 0, NULL);
        for (;;) {
            uint32_t header[3];
            if (!readAll(fd, (unsigned char*)header, sizeof header)) fail("floor reply", 0, NULL);
            uint32_t len = ntohl(header[0]);
            if (len > sizeof body || !readAll(fd, body, len)) fail("floor reply", 0, NULL);
            if (ntohl(header[1]) & 2) break;
        }
        close(fd);
    }
    CALLGRIND_TOGGLE_COLLECT;
    const double secs = now() - t0;
    printf("mode=floor statements=%d seconds=%.4f statements_per_second=%.0f us_per_statement=%.1f cpu_seconds=%.3f "
           "peak_rss_mb=%.1f\n",
           count, secs, count / secs, secs * 1e6 / count, cpuSeconds() - cpu0, peakRssMb());
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr,
                "usage: %s getdata|bindcol|textpieces|textbound CONNECTION-STRING QUERY\n"
                "       %s parallel|processes CONNECTION-STRING QUERY CONNECTIONS\n"
                "       %s select1|connect CONNECTION-STRING COUNT\n"
                "       %s floor HOST PORT COUNT\n",
                argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    if (strcmp(mode, "floor") == 0) {
        if (argc < 5) return 2;
        protocolFloor(argv[2], atoi(argv[3]), atoi(argv[4]));
        return 0;
    }
    if (strcmp(mode, "processes") == 0 && argc > 4) {
        fetchProcesses(argv[2], argv[3], atoi(argv[4])); /* forks before any handle exists */
        return 0;
    }
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    if (strcmp(mode, "getdata") == 0 || strcmp(mode, "bindcol") == 0)
        fetchRows(mode, argv[2], argv[3]);
    else if (strcmp(mode, "textpieces") == 0 || strcmp(mode, "textbound") == 0)
        fetchText(mode, argv[2], argv[3]);
    else if (strcmp(mode, "parallel") == 0 && argc > 4)
        fetchParallel(argv[2], argv[3], atoi(argv[4]));
    else if (strcmp(mode, "select1") == 0)
        selectOne(argv[2], atoi(argv[3]));
    else if (strcmp(mode, "connect") == 0)
        connectDisconnect(argv[2], atoi(argv[3]));
    else {
        fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
