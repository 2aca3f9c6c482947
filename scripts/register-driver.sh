#!/usr/bin/env bash
# Registers or removes the Zelvar ODBC driver (and a DSN) with unixODBC's odbcinst.
set -euo pipefail

# An installed copy of this script names the installed library here.
default_lib=

usage() {
  cat <<EOF
Usage: register-driver.sh [--lib PATH] [--name NAME] [--dsn DSN --server HOSTS
                          [--port PORT] [--database NAME] [--uid USER]] [--user]
       register-driver.sh --remove [--name NAME] [--dsn DSN] [--user]

Registers the driver entry NAME (default ZelvarODBC): Driver= and Setup= name
the library PATH${default_lib:+ (default $default_lib)}, DontDLClose=1.
With --dsn it also registers a data source: a system DSN, a user DSN with --user.
--remove --dsn DSN takes out only that data source; --remove alone takes out
the driver entry.
Set ODBCSYSINI / ODBCINI to work on private INI files. Passwords are never
written into the INI files: give PWD in the connection string.
EOF
}

die() { echo "register-driver.sh: $2" >&2; exit "$1"; }

# Runs odbcinst; on failure its message (which it prints on stdout) goes to stderr.
run_odbcinst() {
  local out
  if ! out=$(odbcinst "$@" 2>&1); then
    echo "$out" >&2
    die 1 "odbcinst $1 $2 failed; check that you may write the INI files that 'odbcinst -j' lists (as root, or set ODBCSYSINI/ODBCINI)"
  fi
}

# The data-source file odbcinst writes for the scope (-l system, -h user).
dsn_ini() {
  odbcinst -j | sed -n "s/^$( [ "$1" = -l ] && echo SYSTEM || echo USER ) DATA SOURCES\.*: //p"
}

# Takes the writers' lock of the data-source file $1 (the setup's lock) on fd 9
# until the script ends: its lock file, made as the setup makes it (the file's
# owner and group, read and write for those who may write the file, nothing for
# the others). Where no lock file can be had, the file itself, which any reader
# may lock too: only for a moment, and without it while another program holds it.
lock_ini() {
  local ini lock perm mode= d
  ini=$(readlink -m "$1")
  lock=$ini.lock
  [ -e "$lock" ] || [ -L "$lock" ] || (umask 077; set -o noclobber; : >"$lock") 2>/dev/null || true
  if [ -f "$lock" ] && [ ! -L "$lock" ] && [ -O "$lock" ] && [ -e "$ini" ]; then
    perm=$(stat -c %a "$ini")
    perm=$(printf '%03o' $((8#$perm & 8#777)))
    for d in "${perm:0:1}" "${perm:1:1}" "${perm:2:1}"; do mode=$mode$(( d & 2 ? 6 : 0 )); done
    chown --reference="$ini" "$lock" 2>/dev/null || chgrp --reference="$ini" "$lock" 2>/dev/null || true
    chmod "$mode" "$lock" 2>/dev/null || true
  fi
  if { [ -f "$lock" ] && [ ! -L "$lock" ] && exec 9<>"$lock"; } 2>/dev/null; then
    flock -w 30 9 || die 1 "another program kept $lock locked for 30 s; nothing was written"
    return 0
  fi
  { exec 9>>"$ini"; } 2>/dev/null || die 1 "cannot open $ini or its lock file $lock for writing"
  echo "register-driver.sh: cannot open the lock file $lock, though $ini may be written; locking $ini itself" >&2
  flock -w 0.05 9 ||
    echo "register-driver.sh: another program holds a lock on $ini; odbcinst writes it without the lock" >&2
}

command -v odbcinst >/dev/null || die 1 "odbcinst not found; install unixODBC (apt-get install unixodbc)"
command -v flock >/dev/null || die 1 "flock not found; install util-linux"

lib=$default_lib name=ZelvarODBC dsn= server= port= database= uid= scope=-l remove=
while [ $# -gt 0 ]; do
  case "$1" in
    --lib|--name|--dsn|--server|--port|--database|--uid)
      [ $# -ge 2 ] || die 2 "$1 needs a value"
      case "$1" in
        --lib) lib=$2 ;; --name) name=$2 ;; --dsn) dsn=$2 ;; --server) server=$2 ;;
        --port) port=$2 ;; --database) database=$2 ;; --uid) uid=$2 ;;
      esac
      shift 2 ;;
    --user) scope=-h; shift ;;
    --remove) remove=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) die 2 "unknown argument $1 (see --help)" ;;
  esac
done
for v in "$name" "$dsn" "$server" "$port" "$database" "$uid"; do
  case "$v" in *[$'\n\r[]']*) die 2 "invalid character in '$v'" ;; esac
done
[ -n "$name" ] || die 2 "--name must not be empty"
if [ -n "$port" ]; then
  case "$port" in *[!0-9]*) die 2 "--port must be a number from 1024 to 65535, not '$port'" ;; esac
  [ "${#port}" -le 5 ] && [ "$port" -ge 1024 ] && [ "$port" -le 65535 ] ||
    die 2 "--port must be a number from 1024 to 65535, not '$port'"
fi
# Everything is checked before anything is registered.
[ -n "$remove" ] || [ -z "$dsn" ] || [ -n "$server" ] || die 2 "--dsn needs --server"

if [ -n "$remove" ]; then
  if [ -n "$dsn" ]; then
    ini=$(dsn_ini "$scope")
    [ -z "$ini" ] || lock_ini "$ini"
    odbcinst -q -s "$scope" -n "$dsn" >/dev/null 2>&1 ||
      die 1 "no data source [$dsn] is registered$( [ -z "$ini" ] || echo " in $ini" ); nothing was removed"
    run_odbcinst -u -s "$scope" -n "$dsn"
    echo "Removed DSN [$dsn]"
    exit 0
  fi
  # Every registration counts one use; take them all back (bounded).
  for _ in $(seq 1 100); do
    odbcinst -q -d -n "$name" >/dev/null 2>&1 || break
    run_odbcinst -u -d -n "$name"
  done
  echo "Removed driver [$name]"
  exit 0
fi

[ -n "$lib" ] || die 2 "--lib PATH is required"
[ -f "$lib" ] || die 1 "no driver library at $lib"
lib=$(readlink -f "$lib")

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
run_odbcinst -i -d -r <"$tmp"
echo "Registered driver [$name] -> $lib"

if [ -n "$dsn" ]; then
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
  ini=$(dsn_ini "$scope")
  [ -z "$ini" ] || [ -e "$ini" ] || touch "$ini" 2>/dev/null || true
  [ -z "$ini" ] || lock_ini "$ini"
  run_odbcinst -i -s "$scope" -r <"$tmp"
  echo "Registered DSN [$dsn] (SERVER=$server)"
fi
