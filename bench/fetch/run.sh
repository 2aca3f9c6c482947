#!/usr/bin/env bash
# Fetch benchmark: a generated table of ROWS rows x 6 columns (BIGINT, INTEGER,
# DOUBLE, VARCHAR of about 12 characters, TIMESTAMP, SMALLINT) read through
# unixODBC, first from the Zelvar test server with this driver, then from
# PostgreSQL with its ODBC driver (the peer figure), in both fetch modes.
#   bench/fetch/run.sh [BUILD-DIR] [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-1000000}
bench=$build/bench/fetch/fetch_bench
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -f "$work/pg/postmaster.pid" ]; then runuser -u postgres -- pg_ctl -D "$work/pg" -m fast stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini

query="select id, n, x, s, t, k from fetchbench"
cat >"$work/gen.sql" <<SQL
CREATE TABLE fetchbench (id BIGINT, n INTEGER, x DOUBLE, s VARCHAR(16), t TIMESTAMP, k SMALLINT);
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < $rows)
INSERT INTO fetchbench SELECT i, i % 100000, i * 0.25, printf('name-%07d', i),
  datetime(1600000000 + i, 'unixepoch'), i % 30000 FROM seq;
SQL

echo "== Zelvar driver against zelvar_testserver ($rows rows)"
bash "$root/scripts/register-driver.sh" --lib "$build/libzelvarodbc.so" >/dev/null
"$build/testserver/zelvar_testserver" --host 127.0.0.2 --port 0 --port-file "$work/port" \
  --db "$work/bench.db" --init-sql "$work/gen.sql" --user bench --password bench --instance bench \
  --quiet --idle-timeout 0 --max-lifetime 3600 &
pids+=($!)
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
zv="DRIVER={ZelvarODBC};SERVER=127.0.0.2:$port;DATABASE=bench;UID=bench;PWD=bench"
for mode in getdata bindcol; do "$bench" "$zv" "$query" "$mode"; done

psqlodbc=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ ! -f "$psqlodbc" ] || [ -z "$pgbin" ]; then
  echo "== PostgreSQL peer skipped (needs postgresql and odbc-postgresql)"
  exit 0
fi
echo "== PostgreSQL ODBC driver against PostgreSQL ($rows rows)"
printf '[PostgreSQLBench]\nDriver=%s\n' "$psqlodbc" >"$work/pg.ini"
odbcinst -i -d -f "$work/pg.ini" >/dev/null
export PATH=$pgbin:$PATH
mkdir "$work/pg" && chown postgres "$work/pg"
runuser -u postgres -- initdb -D "$work/pg" -A trust >/dev/null
pgport=$(( 20000 + RANDOM % 20000 ))
runuser -u postgres -- pg_ctl -D "$work/pg" -w -l "$work/pg/log" \
  -o "-c listen_addresses=127.0.0.1 -p $pgport -k $work/pg" start >/dev/null
runuser -u postgres -- psql -q -h 127.0.0.1 -p "$pgport" -d postgres <<SQL
CREATE TABLE fetchbench (id BIGINT, n INTEGER, x DOUBLE PRECISION, s VARCHAR(16), t TIMESTAMP, k SMALLINT);
INSERT INTO fetchbench SELECT i, i % 100000, i * 0.25, 'name-' || lpad(i::text, 7, '0'),
  to_timestamp(1600000000 + i) AT TIME ZONE 'UTC', i % 30000 FROM generate_series(1, $rows) AS i;
SQL
pg="DRIVER={PostgreSQLBench};Servername=127.0.0.1;Port=$pgport;Database=postgres;UID=postgres"
for mode in getdata bindcol; do "$bench" "$pg" "$query" "$mode"; done
