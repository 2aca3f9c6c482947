# The driver through the unixODBC Driver Manager with pyodbc, against
# test-server clusters.
import datetime
import os
import subprocess

import pyodbc
import pytest

from conftest import DRIVER, INSTANCE, ROOT, WORK, cluster, conn_str


def connect(hosts, **extra):
    return pyodbc.connect(conn_str(hosts, **extra), autocommit=True, timeout=30)


def sqlstate(exc):
    return exc.args[0] if exc.args else ""


# --- connecting -------------------------------------------------------------

def test_connect_with_dsn_and_with_connection_string(main_cluster):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER,
                    "--dsn", "zv_e2e", "--server", main_cluster.hosts, "--database", INSTANCE],
                   check=True, stdout=subprocess.DEVNULL)
    with pyodbc.connect("DSN=zv_e2e;UID=demo;PWD=demo", autocommit=True) as cn:
        assert cn.execute("select count(*) from customers").fetchone()[0] == 4
    with connect(main_cluster.hosts) as cn:
        assert cn.execute("select name from customers where id = 2").fetchone()[0] == "Alan Turing"


def test_connect_strips_server_prefix_from_dbms_version(main_cluster):
    with connect(main_cluster.hosts) as cn:
        assert cn.getinfo(pyodbc.SQL_DBMS_NAME) == "Zelvar"
        assert cn.getinfo(pyodbc.SQL_DBMS_VER) == "3.4.2 - rev 1"
        assert cn.getinfo(pyodbc.SQL_DRIVER_VER) == "3.9.2.0"
        assert cn.getinfo(pyodbc.SQL_SPECIAL_CHARACTERS) == "0123456789"
        assert cn.getinfo(pyodbc.SQL_IDENTIFIER_CASE) == 2   # lower case
        assert cn.getinfo(pyodbc.SQL_SQL92_PREDICATES) & 0x200 == 0   # no LIKE


@pytest.mark.parametrize("extra, state, text", [
    ({"UID": None}, "28000", "Login ID name or Password are missing"),
    ({"PWD": ""}, "28000", "Login ID name or Password are missing"),
    ({"SERVER": "127.0.0.2:80"}, "28000", "Port number should be between 1024 and 65536"),
    ({"SERVER": "127.0.0.2:abc"}, "28000", "port value isn't number"),
    ({"SERVER": "127.0.0.2", "Port": ""}, "28000", "Port number"),
    ({"SERVER": "127.0.0.2"}, "28000",
     "Port number should be between 1024 and 65536. The SERVER (or Host) value must name every server as host:port"),
    ({"SERVER": "127.0.0.9:1999"}, "28000", "check that the servers named in SERVER (or Host) are running"),
    ({"SERVER": "127.0.0.9:1999"}, "28000", "Could not connect to server"),
    ({"PWD": "wrong"}, "28000", "Could not connect to server"),
])
def test_connect_errors(main_cluster, extra, state, text):
    with pytest.raises(pyodbc.Error) as err:
        connect(main_cluster.hosts, **extra)
    assert sqlstate(err.value) == state, err.value
    assert text in str(err.value)


def test_connect_refused_login_fault():
    with cluster(1, common_options=["--fault", "refuse-login", "--fault-on", "connect"]) as c:
        with pytest.raises(pyodbc.Error) as err:
            connect(c.hosts)
        assert sqlstate(err.value) == "28000"
        assert "Login refused by server" in str(err.value)


def test_second_catalog_in_one_process_is_refused(main_cluster):
    with connect(main_cluster.hosts):
        pass
    with cluster(1, instance=None) as other:
        with pytest.raises(pyodbc.Error) as err:
            connect(other.hosts, DATABASE="elsewhere")
        assert sqlstate(err.value) == "3D000"
        with connect(other.hosts) as cn:   # the same catalog is fine
            assert cn.execute("select 1").fetchone()[0] == 1


# --- fetching -----------------------------------------------------------------

EXPECTED_ROWS = [
    (9007199254740993, -42, 4464, 1.5, 2.25, "chr", "héllo wörld", datetime.datetime(2000, 1, 1, 12, 30, 0, 250000)),
    (None,) * 8,
    (-1, 2147483647, -7, -0.5, 1e300, "", "", datetime.datetime(1970, 1, 1, 0, 0, 1, 500000)),
]


@pytest.mark.parametrize("version", ["ZelvarServer 3.4.2 - rev 1", "ZelvarServer 3.3.0 - rev 1",
                                     "ZelvarServer 3.2.0 - rev 7"])
def test_every_wire_type_and_both_timestamp_encodings(version):
    with cluster(1, common_options=["--version", version]) as c, connect(c.hosts) as cn:
        cur = cn.execute("select b, i, s, r, d, c, v, t from alltypes order by rowid")
        assert [tuple(r) for r in cur.fetchall()] == EXPECTED_ROWS
        types = [d[1] for d in cur.description]
        assert types == [int, int, int, float, float, str, str, datetime.datetime]
        assert cur.description[6][3] == 4096 or cur.description[6][4] == 4096


def test_unrecognised_server_version_fails_timestamp_cells():
    with cluster(1, common_options=["--version", "OtherServer 1.0"]) as c, connect(c.hosts) as cn:
        assert cn.execute("select i from alltypes order by rowid").fetchone()[0] == -42
        with pytest.raises(pyodbc.Error) as err:
            cn.execute("select t from alltypes order by rowid").fetchone()
        assert "cannot be decoded" in str(err.value)


def test_rows_of_many_frames_in_order():
    with cluster(1, common_options=["--rows-per-frame", "7"]) as c, connect(c.hosts) as cn:
        rows = cn.execute("select n, label from big order by n").fetchall()
        assert [r[0] for r in rows] == list(range(1, 5001))
        assert rows[4999][1] == "row 5000"


def test_prepared_statement_runs_again_after_its_rows_were_read(main_cluster):
    with connect(main_cluster.hosts) as cn:
        cur = cn.cursor()
        sql = "select id from customers where id <= 2 order by id"
        def sent():
            return sum(1 for i in range(3) for r in main_cluster.requests(i) if "<= 2" in r.text)
        before = sent()
        for _ in range(3):
            assert [r[0] for r in cur.execute(sql).fetchall()] == [1, 2]
        after = sent()
        assert after - before == 3


def test_drop_view_reaches_server_as_written(main_cluster):
    with connect(main_cluster.hosts) as cn:
        sql = 'drop   view if exists "no_view_50%"'
        cn.execute(sql)
        texts = [r.text for i in range(3) for r in main_cluster.requests(i)]
        assert sql in texts


# --- failures of a statement ------------------------------------------------------

@pytest.mark.parametrize("options, sql, state, text", [
    ([], "select * from no_such_table", "08S01", "no such table"),
    ([], "select x from odd", "40003", "does not support"),
    ([], "select y from odd", "40003", "does not support"),
    (["--fault", "busy-always"], "select 1", "08001",
     "every server of the connection is marked unreachable or answered busy"),
    (["--fault", "busy-always"], "select 1", "08001", "tries unreachable servers again about every 20 seconds"),
])
def test_statement_failures(options, sql, state, text):
    with cluster(1, common_options=options) as c, connect(c.hosts) as cn:
        with pytest.raises(pyodbc.Error) as err:
            cn.execute(sql).fetchall()
        assert sqlstate(err.value) == state, err.value
        assert text in str(err.value)
        assert "[Zelvar]" in str(err.value)


@pytest.mark.parametrize("fault", ["close-after", "reset", "garbage", "short-frame"])
def test_reply_broken_in_the_middle_fails_the_fetch(fault):
    opts = ["--fault", fault, "--fault-frames", "3", "--rows-per-frame", "10"]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        cur = cn.execute("select n from big order by n")
        with pytest.raises(pyodbc.Error) as err:
            cur.fetchall()
        assert "Receiving the reply from the server failed" in str(err.value)


def test_busy_server_is_passed_over():
    with cluster(3, server_options=[["--fault", "busy"], [], ["--fault", "busy"]]) as c, connect(c.hosts) as cn:
        for _ in range(4):
            assert cn.execute("select count(*) from orders").fetchone()[0] == 5


def test_slow_server_dribble_and_delay():
    opts = ["--fault", "dribble", "--dribble-us", "0", "--fault", "delay", "--delay-ms", "20"]
    with cluster(1, common_options=opts) as c, connect(c.hosts) as cn:
        assert cn.execute("select count(*) from customers").fetchone()[0] == 4


# --- catalog ---------------------------------------------------------------------

def catalog_commands(c):
    return [r.text for i in range(len(c.servers)) for r in c.requests(i) if r.text.lower().startswith("show ")]


@pytest.mark.parametrize("version, call, expected", [
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(table="orders", schema="main"), "show full tables main.orders"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(table="orders"), "show full tables *.orders"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(schema="main"), "show full tables  in main"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.tables(), "show full tables "),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.columns(table="ord%"), "show full columns *.ord%"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.columns(schema="main"), "show full columns in main"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.primaryKeys("orders", schema="main"), "show primary keys main.orders"),
    ("ZelvarServer 3.4.2 - rev 1", lambda cur: cur.primaryKeys("orders"), "show primary keys *.orders"),
    ("ZelvarServer 3.3.0 - rev 1", lambda cur: cur.tables(table="orders", schema="main"), "show full tables "),
    ("ZelvarServer 3.2.0 - rev 7", lambda cur: cur.columns(table="orders"), "show full columns "),
    ("ZelvarServer 3.2.0 - rev 7", lambda cur: cur.primaryKeys("orders"), "show primary keys "),
])
def test_catalog_commands_by_release(version, call, expected):
    with cluster(1, common_options=["--version", version]) as c, connect(c.hosts) as cn:
        call(cn.cursor()).fetchall()
        assert catalog_commands(c) == [expected]


@pytest.mark.parametrize("bad", ["a b", "x'y", "t;drop", "back\\slash", "tab\tx"])
def test_catalog_arguments_that_would_change_the_command_are_refused(bad):
    with cluster(1) as c, connect(c.hosts) as cn:
        with pytest.raises(pyodbc.Error) as err:
            cn.cursor().tables(table=bad).fetchall()
        assert sqlstate(err.value) == "HY090", err.value
        assert catalog_commands(c) == []


def test_catalog_rows(main_cluster):
    with connect(main_cluster.hosts) as cn:
        cur = cn.cursor()
        tables = {(r.table_cat, r.table_schem, r.table_name, r.table_type) for r in cur.tables(table="%")}
        assert ("shop", "main", "orders", "TABLE") in tables
        assert ("shop", "main", "customer_totals", "VIEW") in tables
        cols = {r.column_name: r for r in cur.columns(table="orders")}
        assert cols["order_id"].data_type == -5 and cols["order_id"].num_prec_radix == 10
        assert cols["amount"].data_type == 8 and cols["amount"].num_prec_radix == 10
        assert cols["placed"].num_prec_radix is None and cols["placed"].column_def is None
        assert cols["quantity"].ordinal_position == 4
        assert cols["customer_id"].nullable == 0 and cols["amount"].nullable == 1
        pks = [(r.table_name, r.column_name, r.key_seq) for r in cur.primaryKeys("customers")]
        assert pks == [("customers", "id", 1)]
        assert [r.table_type for r in cur.tables(tableType="%", catalog="", schema="", table="")] == \
            ["TABLE", "SYSTEM TABLE", "VIEW"]


def test_type_info():
    with cluster(1) as c, connect(c.hosts) as cn:
        rows = cn.cursor().getTypeInfo().fetchall()
        assert [r.type_name for r in rows] == ["INTEGER", "BIGINT", "FLOAT", "DOUBLE", "STRING", "VARCHAR",
                                               "TYPE_TIMESTAMP", "TIMESTAMP", "TIMESTAMP32"]
        assert [r.data_type for r in rows][-3:] == [93, 93, 93]
        assert [r.user_data_type for r in rows] == [0, 0, 0, 0, 0, 1, 0, 1, 2]
        assert [r.num_prec_radix for r in rows] == [2, 2, 2, 2, None, None, None, None, None]
        assert catalog_commands(c) == []
