#!/usr/bin/env bash
# Registers the Zelvar ODBC driver (and optionally a DSN) with unixODBC's odbcinst.
#
#   register-driver.sh --lib PATH [--name NAME] [--dsn DSN --server HOSTS
#                      [--port PORT] [--database NAME] [--uid USER]] [--user]
#
# The driver entry gets Driver= and Setup= pointing at the same library and
# DontDLClose=1. A DSN is written as a system DSN (or a user DSN with --user).
# Set ODBCSYSINI / ODBCINI to register into private INI files. Passwords are
# never written into the INI files: give PWD in the connection string.
set -euo pipefail

lib= name=ZelvarODBC dsn= server= port= database= uid= scope=-l
while [ $# -gt 0 ]; do
  case "$1" in
    --lib) lib=$2; shift 2 ;;
    --name) name=$2; shift 2 ;;
    --dsn) dsn=$2; shift 2 ;;
    --server) server=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --database) database=$2; shift 2 ;;
    --uid) uid=$2; shift 2 ;;
    --user) scope=-h; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "register-driver.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$lib" ] || { echo "register-driver.sh: --lib PATH is required" >&2; exit 2; }
[ -f "$lib" ] || { echo "register-driver.sh: no driver library at $lib" >&2; exit 1; }
lib=$(readlink -f "$lib")
for v in "$name" "$dsn" "$server" "$port" "$database" "$uid"; do
  case "$v" in *[$'\n\r[]']*) echo "register-driver.sh: invalid character in '$v'" >&2; exit 2 ;; esac
done

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
cat >"$tmp" <<INI
[$name]
Description=Zelvar ODBC driver
Driver=$lib
Setup=$lib
DontDLClose=1
FileUsage=0
INI
odbcinst -i -d -r <"$tmp" >/dev/null
echo "Registered driver [$name] -> $lib"

if [ -n "$dsn" ]; then
  [ -n "$server" ] || { echo "register-driver.sh: --dsn needs --server" >&2; exit 2; }
  {
    echo "[$dsn]"
    echo "Description=Zelvar data source"
    echo "Driver=$name"
    echo "SERVER=$server"
    [ -z "$port" ] || echo "Port=$port"
    [ -z "$database" ] || echo "DATABASE=$database"
    [ -z "$uid" ] || echo "UID=$uid"
  } >"$tmp"
  # odbcinst writes only into an INI file that exists.
  ini=$(odbcinst -j | sed -n "s/^$( [ "$scope" = -l ] && echo SYSTEM || echo USER ) DATA SOURCES\.*: //p")
  [ -z "$ini" ] || [ -e "$ini" ] || touch "$ini"
  odbcinst -i -s "$scope" -r <"$tmp" >/dev/null
  echo "Registered DSN [$dsn] (SERVER=$server)"
fi
