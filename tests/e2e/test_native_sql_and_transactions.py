# SQLNativeSql against the text a server receives, the IRD copied and records
# set through the descriptor functions, and a rollback after a change, with
# the driver through the unixODBC Driver Manager (pyodbc, and the C API
# through ctypes where pyodbc has no call).
import ctypes

import pyodbc
import pytest

from conftest import cluster, conn_str

SQL_NTS = -3
SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT, SQL_HANDLE_DESC = 1, 2, 3, 4
SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3 = 200, 3
SQL_ATTR_IMP_ROW_DESC = 10012
SQL_DRIVER_NOPROMPT = 0
SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_ERROR = 0, 1, -1

odbc = ctypes.CDLL("libodbc.so.2")
H = ctypes.c_void_p
for name, args in {
        "SQLAllocHandle": [ctypes.c_short, H, ctypes.POINTER(H)],
        "SQLFreeHandle": [ctypes.c_short, H],
        "SQLSetEnvAttr": [H, ctypes.c_int, H, ctypes.c_int],
        "SQLDriverConnect": [H, H, ctypes.c_char_p, ctypes.c_short, H, ctypes.c_short, H, ctypes.c_ushort],
        "SQLDisconnect": [H],
        "SQLNativeSql": [H, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int,
                         ctypes.POINTER(ctypes.c_int)],
        "SQLNativeSqlW": [H, H, ctypes.c_int, H, ctypes.c_int, ctypes.POINTER(ctypes.c_int)],
        "SQLGetDiagRec": [ctypes.c_short, H, ctypes.c_short, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                          ctypes.c_char_p, ctypes.c_short, ctypes.POINTER(ctypes.c_short)],
        "SQLExecDirect": [H, ctypes.c_char_p, ctypes.c_int],
        "SQLGetStmtAttr": [H, ctypes.c_int, H, ctypes.c_int, H],
        "SQLCopyDesc": [H, H],
        "SQLGetDescRec": [H, ctypes.c_short, ctypes.c_char_p, ctypes.c_short, ctypes.POINTER(ctypes.c_short),
                          ctypes.POINTER(ctypes.c_short), ctypes.POINTER(ctypes.c_short),
                          ctypes.POINTER(ctypes.c_ssize_t), ctypes.POINTER(ctypes.c_short),
                          ctypes.POINTER(ctypes.c_short), ctypes.POINTER(ctypes.c_short)],
        "SQLSetDescRec": [H, ctypes.c_short, ctypes.c_short, ctypes.c_short, ctypes.c_ssize_t, ctypes.c_short,
                          ctypes.c_short, H, H, H],
}.items():
    getattr(odbc, name).argtypes = args
    getattr(odbc, name).restype = ctypes.c_short


def diag(kind, handle):
    state, text = ctypes.create_string_buffer(6), ctypes.create_string_buffer(1024)
    native, length = ctypes.c_int(), ctypes.c_short()
    odbc.SQLGetDiagRec(kind, handle, 1, state, ctypes.byref(native), text, len(text), ctypes.byref(length))
    return state.value.decode(), text.value.decode("utf-8", "replace")


class Connection:
    """A connection through the C API of the Driver Manager."""

    def __init__(self, hosts):
        self.env, self.dbc = H(), H()
        assert odbc.SQLAllocHandle(SQL_HANDLE_ENV, None, ctypes.byref(self.env)) == SQL_SUCCESS
        assert odbc.SQLSetEnvAttr(self.env, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0) == SQL_SUCCESS
        assert odbc.SQLAllocHandle(SQL_HANDLE_DBC, self.env, ctypes.byref(self.dbc)) == SQL_SUCCESS
        rc = odbc.SQLDriverConnect(self.dbc, None, conn_str(hosts).encode(), SQL_NTS, None, 0, None,
                                   SQL_DRIVER_NOPROMPT)
        assert rc in (SQL_SUCCESS, SQL_SUCCESS_WITH_INFO), diag(SQL_HANDLE_DBC, self.dbc)

    def close(self):
        odbc.SQLDisconnect(self.dbc)
        odbc.SQLFreeHandle(SQL_HANDLE_DBC, self.dbc)
        odbc.SQLFreeHandle(SQL_HANDLE_ENV, self.env)

    def native(self, sql, cap=4096):
        out, length = ctypes.create_string_buffer(cap), ctypes.c_int(-1)
        rc = odbc.SQLNativeSql(self.dbc, sql.encode(), SQL_NTS, out, cap, ctypes.byref(length))
        return rc, out.value.decode(), length.value

    def native_w(self, sql, cap):
        """The wide form: SQLWCHAR is UTF-16; cap and the length count its units."""
        text = ctypes.create_string_buffer((sql + "\0").encode("utf-16-le"))
        out, length = ctypes.create_string_buffer(2 * cap), ctypes.c_int(-1)
        rc = odbc.SQLNativeSqlW(self.dbc, ctypes.cast(text, H), SQL_NTS, ctypes.cast(out, H), cap,
                                ctypes.byref(length))
        units = out.raw.decode("utf-16-le")
        return rc, units[:units.index("\0")], length.value


@pytest.fixture(scope="module")
def one_server():
    with cluster(1) as c:
        yield c


@pytest.fixture
def api(one_server):
    cn = Connection(one_server.hosts)
    yield cn
    cn.close()


def queries(c):
    return [r.text for r in c.requests(0) if r.type == "QUERY"]


NATIVE_CASES = [
    "select 1",
    "select count(*) from orders",
    "select {d '2024-01-02'}",
    "select {t '10:20:30'}",
    "select {ts '2024-01-02 10:20:30'}",
    "select {fn ucase(name)}, {fn concat(name, city)} from customers",
    "select {fn current_timestamp()}, {fn char(65)}",
    "select o.order_id, c.name from {oj orders o left outer join customers c on o.customer_id = c.id}",
    "select name from customers where name like 'A\\_%' {escape '\\'}",
    "{call no_such_procedure(1, 'x')}",
    "select top 2 name from customers order by name",
    "select name from customers where id in (1, 2) and city is not null;  ",
    # Sent as written: a syntax error, and a DROP VIEW.
    "selec 1 frm nowhere",
    "drop view if exists no_view",
]


@pytest.mark.parametrize("sql", NATIVE_CASES)
def test_native_sql_is_the_text_the_server_receives(one_server, api, sql):
    before = len(queries(one_server))
    rc, native, length = api.native(sql)
    assert rc == SQL_SUCCESS, diag(SQL_HANDLE_DBC, api.dbc)
    assert length == len(native.encode())
    # Nothing was sent.
    assert len(queries(one_server)) == before
    with pyodbc.connect(conn_str(one_server.hosts), autocommit=True, timeout=30) as cn:
        try:
            cn.execute(sql).fetchall()
        except pyodbc.Error:
            pass  # the server may refuse it; what it received counts
    sent = queries(one_server)[before:]
    assert sent == [native]


def test_native_sql_rewrites_escapes_and_keeps_odbcs_buffer_rules(api):
    assert api.native("select {d '2024-01-02'}")[1:] == ("SELECT DATE '2024-01-02'", 24)
    assert api.native("select count(*) from orders")[1] == 'SELECT COUNT(* ) FROM "orders"'
    assert api.native("select {ts '2024-01-02 10:20:30'}")[1] == "SELECT '2024-01-02 10:20:30'"
    # Cut to the buffer (bytes narrow, characters wide), with the whole length.
    rc, cut, length = api.native("select {d '2024-01-02'}", cap=8)
    assert (rc, cut, length) == (SQL_SUCCESS_WITH_INFO, "SELECT ", 24)
    assert diag(SQL_HANDLE_DBC, api.dbc)[0] == "01004"
    rc, whole, length = api.native_w("select 'd\u00e9j\u00e0 vu'", 64)
    assert (rc, whole, length) == (SQL_SUCCESS, "SELECT 'd\u00e9j\u00e0 vu'", 16)
    rc, cut, length = api.native_w("select 'd\u00e9j\u00e0 vu'", 11)
    assert (rc, cut, length) == (SQL_SUCCESS_WITH_INFO, "SELECT 'd\u00e9", 16)
    # What the driver refuses before sending it is refused here too.
    assert api.native("select * from orders where order_id = ?")[0] == SQL_ERROR
    assert diag(SQL_HANDLE_DBC, api.dbc)[0] == "HYC00"
    assert api.native(" ;; ")[0] == SQL_ERROR
    assert diag(SQL_HANDLE_DBC, api.dbc)[0] == "42000"


def desc_rec(desc, i):
    name = ctypes.create_string_buffer(128)
    fields = [ctypes.c_short() for _ in range(3)] + [ctypes.c_ssize_t()] + [ctypes.c_short() for _ in range(3)]
    name_len, type_, sub, length, prec, scale, nullable = fields
    rc = odbc.SQLGetDescRec(desc, i, name, len(name), ctypes.byref(name_len), ctypes.byref(type_),
                            ctypes.byref(sub), ctypes.byref(length), ctypes.byref(prec), ctypes.byref(scale),
                            ctypes.byref(nullable))
    assert rc == SQL_SUCCESS, diag(SQL_HANDLE_DESC, desc)
    return (name.value.decode(), type_.value, sub.value, length.value, prec.value, scale.value, nullable.value)


def test_copy_desc_copies_the_ird_and_set_desc_rec_reads_back(api):
    stmt, ird, copy = H(), H(), H()
    assert odbc.SQLAllocHandle(SQL_HANDLE_STMT, api.dbc, ctypes.byref(stmt)) == SQL_SUCCESS
    assert odbc.SQLAllocHandle(SQL_HANDLE_DESC, api.dbc, ctypes.byref(copy)) == SQL_SUCCESS
    try:
        assert odbc.SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, ctypes.byref(ird), 0, None) == SQL_SUCCESS
        assert odbc.SQLCopyDesc(ird, copy) == SQL_ERROR
        assert diag(SQL_HANDLE_DESC, copy)[0] == "HY007"
        sql = b"select b, i, s, r, d, c, v, t from alltypes"
        assert odbc.SQLExecDirect(stmt, sql, SQL_NTS) == SQL_SUCCESS, diag(SQL_HANDLE_STMT, stmt)
        assert odbc.SQLCopyDesc(ird, copy) == SQL_SUCCESS, diag(SQL_HANDLE_DESC, copy)
        recs = [desc_rec(ird, i) for i in range(1, 9)]
        assert [desc_rec(copy, i) for i in range(1, 9)] == recs
        assert len({r[1] for r in recs}) >= 5
        assert [r[0] for r in recs] == list("bisrdcvt")
        # An IRD is never a target; SQLSetDescRec refuses it too.
        assert odbc.SQLCopyDesc(copy, ird) == SQL_ERROR
        assert diag(SQL_HANDLE_DESC, ird)[0] == "HY016"
        buf, ind = ctypes.create_string_buffer(16), ctypes.c_ssize_t()
        assert odbc.SQLSetDescRec(ird, 1, 1, 0, 16, 0, 0, ctypes.cast(buf, H), None,
                                  ctypes.cast(ctypes.byref(ind), H)) == SQL_ERROR
        assert diag(SQL_HANDLE_DESC, ird)[0] == "HY016"
        # A record set whole reads back (SQL_C_CHAR, 16 bytes; a timestamp).
        assert odbc.SQLSetDescRec(copy, 2, 1, 0, 16, 0, 0, ctypes.cast(buf, H), None,
                                  ctypes.cast(ctypes.byref(ind), H)) == SQL_SUCCESS, diag(SQL_HANDLE_DESC, copy)
        assert desc_rec(copy, 2)[1:4] == (1, 0, 16)
        assert odbc.SQLSetDescRec(copy, 8, 9, 3, 16, 3, 0, ctypes.cast(buf, H), None, None) == SQL_SUCCESS
        assert desc_rec(copy, 8)[1:5] == (9, 3, 16, 3)
    finally:
        odbc.SQLFreeHandle(SQL_HANDLE_DESC, copy)
        odbc.SQLFreeHandle(SQL_HANDLE_STMT, stmt)


def test_rollback_after_a_change_is_refused_and_the_rows_stay(one_server):
    hosts = one_server.hosts
    with pyodbc.connect(conn_str(hosts), autocommit=True, timeout=30) as setup:
        setup.execute("drop table if exists notes")
        setup.execute("create table notes (n integer)")
    cn = pyodbc.connect(conn_str(hosts), timeout=30)  # manual commit, pyodbc's default
    try:
        assert cn.autocommit is False
        # A query changes nothing: the rollback succeeds.
        assert cn.execute("select count(*) from notes").fetchone()[0] == 0
        cn.rollback()
        cn.execute("insert into notes values (1)")
        with pytest.raises(pyodbc.Error) as err:
            cn.rollback()
        assert err.value.args[0] == "HYC00"
        assert "applied already; this data source has no transactions" in str(err.value)
        assert cn.execute("select count(*) from notes").fetchone()[0] == 1
        with pytest.raises(pyodbc.Error):
            cn.rollback()
        # A commit ends it: rollbacks after queries succeed again.
        cn.commit()
        cn.rollback()
        assert cn.execute("select n from notes").fetchall()[0][0] == 1
        cn.rollback()
        # A statement the driver cannot read counts as a change.
        with pytest.raises(pyodbc.Error):
            cn.execute("delet from notes").fetchall()
        with pytest.raises(pyodbc.Error):
            cn.rollback()
        cn.commit()
        cn.execute("delete from notes")
        with pytest.raises(pyodbc.Error):
            cn.rollback()
        cn.commit()
        assert cn.execute("select count(*) from notes").fetchone()[0] == 0
    finally:
        cn.close()


# What counts as a change: anything but a query or a catalog call, also a
# statement the driver cannot parse or the server refuses; a statement the
# driver refuses before sending it changes nothing.
ROLLBACK_CASES = [
    ("select count(*) from orders", None),
    ("select name from customers union select city from customers order by 1", None),
    ("(select 1) except (select 2)", None),
    ("select top 1 name from customers -- a comment", None),
    ("select * from no_such_table", None),
    ("values (1)", None),
    ("select * from orders where order_id = ?", None),
    (";", None),
    ("insert into notes2 values (1)", "HYC00"),
    ("update notes2 set n = 2", "HYC00"),
    ("delete from notes2 where n = 5", "HYC00"),
    ("create table notes3 (n integer)", "HYC00"),
    ("drop table notes3", "HYC00"),
    ("drop view if exists no_view", "HYC00"),
    ("{call no_such_procedure(1)}", "HYC00"),
    ("select n into notes4 from notes2", "HYC00"),
    ("selec 1", "HYC00"),
    ("select 1; delete from notes2", "HYC00"),
]


@pytest.mark.parametrize("sql, state", ROLLBACK_CASES)
def test_rollback_answers_by_what_ran(one_server, sql, state):
    with pyodbc.connect(conn_str(one_server.hosts), autocommit=True, timeout=30) as setup:
        setup.execute("create table if not exists notes2 (n integer)")
    cn = pyodbc.connect(conn_str(one_server.hosts), timeout=30)
    try:
        try:
            cn.execute(sql).fetchall()
        except pyodbc.Error:
            pass
        if state is None:
            cn.rollback()
        else:
            with pytest.raises(pyodbc.Error) as err:
                cn.rollback()
            assert err.value.args[0] == state
        # A catalog call changes nothing.
        cn.commit()
        cn.cursor().tables(table="notes%").fetchall()
        cn.cursor().columns(table="notes2").fetchall()
        cn.rollback()
    finally:
        cn.close()
