# The recorded conversion table (tests/kit_odbc/ConversionTable.txt) through the Driver Manager
# and the driver library as built: each cell the servers can send, in a column named by its
# label, converted into every target of the table, bound and through SQLGetData.
import os
import subprocess

import pytest

from conftest import DRIVER, WORK, cluster, conn_str

PROGRAM = os.environ.get("ZV_CONVERSION_TABLE")
TABLE = os.path.join(os.environ.get("ZV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                     "tests", "kit_odbc", "ConversionTable.txt")

# The table's cells as server columns: label, declared type (the wire type), SQLite value.
CELLS = [
    ("bigint_0", "BIGINT", "0"), ("bigint_neg", "BIGINT", "-1"), ("bigint_max", "BIGINT", "9223372036854775807"),
    ("bigint_min", "BIGINT", "-9223372036854775807 - 1"), ("bigint_mid", "BIGINT", "1234567890123"),
    ("int_42", "INTEGER", "42"), ("int_min", "INTEGER", "-2147483648"), ("int_300", "INTEGER", "300"),
    ("small_neg", "SMALLINT", "-7"), ("small_max", "SMALLINT", "32767"),
    ("real_1_5", "REAL", "1.5"), ("real_big", "REAL", "3.4e38"), ("real_0_1", "REAL", "0.1"),
    ("real_third", "REAL", "1.0 / 3"),
    ("double_quarter", "DOUBLE", "0.25"), ("double_1e300", "DOUBLE", "1e300"),
    ("double_neg_max", "DOUBLE", "-1.7976931348623157e308"), ("double_frac", "DOUBLE", "123456.789"),
    ("double_0_1", "DOUBLE", "0.1"), ("double_2_5", "DOUBLE", "2.5"), ("double_inf", "DOUBLE", "9e999"),
    ("double_subnormal", "DOUBLE", "1e-310"), ("double_third", "DOUBLE", "1.0 / 3"),
    ("text_empty", "VARCHAR", "''"), ("text_abc", "VARCHAR", "'abc'"), ("text_12", "VARCHAR", "'12'"),
    ("text_spaced", "VARCHAR", "' -12.50 '"), ("text_exp", "VARCHAR", "'1e3'"),
    ("text_ts", "VARCHAR", "'2020-02-29 12:34:56.789'"), ("text_time", "VARCHAR", "'12:30:00'"),
    ("text_date", "VARCHAR", "'2021-03-04'"), ("text_bad_date", "VARCHAR", "'2021-13-01'"),
    ("text_huge", "VARCHAR", "'99999999999999999999'"), ("text_half", "VARCHAR", "'0.5'"),
    ("text_one", "VARCHAR", "'1'"), ("text_mixed", "VARCHAR", "'été € 😀!'"),
    ("text_long", "VARCHAR", "'%s€'" % ("x" * 70)), ("text_u64_exact", "VARCHAR", "'10000000000000000001'"),
    ("text_exact_frac", "VARCHAR", "'123.0000000000000000001'"),
    ("text_bad_utf8", "VARCHAR", "CAST(X'61FF62' AS TEXT)"), ("char_text", "CHAR(8)", "'char text'"),
    ("ts_frac", "TIMESTAMP", "'2020-02-29 12:34:56.789'"), ("ts_epoch", "TIMESTAMP", "'1970-01-01 00:00:00'"),
    ("ts_10000", "TIMESTAMP", "253402300800"),
    ("null_int", "INTEGER", "NULL"), ("null_text", "VARCHAR", "NULL"),
]
# A C type nobody knows is refused by the call (HY003) before any cell is read, also a NULL one,
# which the table's converters alone pass as NULL.
REFUSED_BY_THE_CALL = {("null_int", "unknown"), ("null_text", "unknown")}


def outcomes(lines):
    """The outcome lines by case ("label target size way"), comment lines left out."""
    out = {}
    for line in lines:
        if line.startswith("#") or " = " not in line:
            continue
        key, outcome = line.split(" = ", 1)
        out[key] = outcome
    return out


@pytest.mark.skipif(not PROGRAM, reason="conversion table program not built")
def test_recorded_conversions_through_the_built_driver():
    script = os.path.join(WORK, "cells.sql")
    with open(script, "w", encoding="utf-8") as f:
        f.write("CREATE TABLE cells (%s);\n" % ", ".join("%s %s" % (label, t) for label, t, _ in CELLS))
        f.write("INSERT INTO cells VALUES (%s);\n" % ", ".join(v for _, _, v in CELLS))
        f.write("CREATE TABLE cell_rows (k INTEGER);\n"
                "WITH RECURSIVE seq(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM seq WHERE k < 3000)\n"
                "  INSERT INTO cell_rows SELECT k FROM seq;\n")
    with cluster(1, common_options=["--init-sql", script]) as c:
        r = subprocess.run([PROGRAM, DRIVER, conn_str(c.hosts), "select cells.* from cells, cell_rows"],
                           capture_output=True, text=True, timeout=240)
    assert r.returncode == 0, r.stdout + r.stderr
    with open(TABLE, encoding="utf-8") as f:
        table = outcomes(f.read().splitlines())
    late = [line for line in r.stdout.splitlines() if line.startswith("today ")]
    assert not late, "a time alone did not take today's date: %s" % late
    got = outcomes(r.stdout.splitlines())
    labels = {label for label, _, _ in CELLS}
    assert {key.split()[0] for key in got} == labels, r.stdout[-2000:]
    wanted = {key for key in table if key.split()[0] in labels}
    missing = sorted(wanted - set(got))
    assert not missing, "recorded, not made through the driver: %s" % missing[:20]
    differ = ["%s\n  recorded: %s\n  driver:   %s" % (key, table.get(key, "(none)"), outcome)
              for key, outcome in sorted(got.items())
              if outcome != table.get(key) and tuple(key.split()[:2]) not in REFUSED_BY_THE_CALL]
    assert not differ, "%d lines differ:\n%s" % (len(differ), "\n".join(differ[:40]))
