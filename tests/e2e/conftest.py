# Shared set-up of the end-to-end tests: private unixODBC INI files with the
# built driver registered, and test-server clusters on 127.0.0.x.
import contextlib
import os
import subprocess
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "testserver"))
from zvcluster import Cluster  # noqa: E402

DRIVER = os.environ["ZV_DRIVER"]
WORK = tempfile.mkdtemp(prefix="zv-e2e-", dir=os.environ.get("ZV_WORKDIR"))
os.environ["ODBCSYSINI"] = WORK
os.environ["ODBCINI"] = os.path.join(WORK, "odbc.ini")
os.environ["ZELVARODBC_LOGPATH"] = WORK
subprocess.run(["bash", os.path.join(ROOT, "scripts", "register-driver.sh"), "--lib", DRIVER],
               check=True, stdout=subprocess.DEVNULL)

SAMPLE = os.path.join(ROOT, "testserver", "sample.sql")
TYPES_SQL = os.path.join(WORK, "types.sql")
with open(TYPES_SQL, "w") as f:
    f.write("""
CREATE TABLE alltypes (b BIGINT, i INTEGER, s SMALLINT, r REAL, d DOUBLE, c CHAR(8),
                       v VARCHAR(40), t TIMESTAMP);
INSERT INTO alltypes VALUES (9007199254740993, -42, 70000, 1.5, 2.25, 'chr', 'héllo wörld',
                             '2000-01-01 12:30:00.25');
INSERT INTO alltypes VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO alltypes VALUES (-1, 2147483647, -7, -0.5, 1e300, '', '', '1970-01-01 00:00:01.5');
CREATE TABLE odd (x WIRE_DECIMAL, y WIRE_DATE);
INSERT INTO odd VALUES ('1.5', '2020-01-01');
CREATE TABLE big (n INTEGER, label VARCHAR(20));
WITH RECURSIVE seq(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM seq WHERE k < 5000)
  INSERT INTO big SELECT k, 'row ' || k FROM seq;
""")

INSTANCE = "shop"


@contextlib.contextmanager
def cluster(count=3, **kw):
    kw.setdefault("init_sql", SAMPLE)
    kw["common_options"] = ["--init-sql", TYPES_SQL] + list(kw.get("common_options") or [])
    kw.setdefault("user", "demo")
    kw.setdefault("password", "demo")
    kw.setdefault("instance", INSTANCE)
    with Cluster(count, workdir=tempfile.mkdtemp(prefix="cluster-", dir=WORK), **kw) as c:
        yield c


def conn_str(hosts, **extra):
    keys = {"DRIVER": "{ZelvarODBC}", "SERVER": hosts, "DATABASE": INSTANCE, "UID": "demo", "PWD": "demo"}
    keys.update(extra)

    def value(v):
        # A value holding ';' (a host list) must be braced, or only its first part is kept.
        v = str(v)
        return "{%s}" % v if ";" in v and not v.startswith("{") else v
    return ";".join("%s=%s" % (k, value(v)) for k, v in keys.items() if v is not None)


@pytest.fixture(scope="session")
def main_cluster():
    with cluster() as c:
        yield c
