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

# Runs odbcinst (under the data file's write lock once lock_ini took the
# setup's lock); on failure its message (which it prints on stdout) goes to stderr.
run_odbcinst() {
  local out status=0
  if [ -n "$data_lock" ]; then
    out=$(with_data_lock "$data_lock" odbcinst "$@" 2>&1) || status=$?
  else
    out=$(odbcinst "$@" 2>&1) || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "$out" >&2
    case "$out" in register-driver.sh:*) exit 1 ;; esac
    die 1 "odbcinst $1 $2 failed; check that you may write the INI files that 'odbcinst -j' lists (as root, or set ODBCSYSINI/ODBCINI)"
  fi
}

# Runs a command holding the write lock the setup takes on the data file $1
# itself, beside its lock file: an fcntl write lock (flock(1) cannot take one;
# perl, which Debian always has, holds it while the command runs), which only a
# writer can take and a reader's flock never meets. Taken, the name must still
# show the inode locked (a save renames a new file over it), else it is taken
# again. The file must not stand empty or cut at a 4 KB boundary just written
# (another writer half-way through; odbcinst takes no lock): waited for, or
# refused (not the empty file this script made itself). Every wait is bounded
# (30 s for the lock, 5 s to settle).
with_data_lock() {
  ZV_MADE_EMPTY=$made_ini perl -MFcntl=:DEFAULT,:mode,SEEK_SET -MTime::HiRes=time,sleep,stat,lstat -e '
    my ($ini, @cmd) = @ARGV;
    my $me = "register-driver.sh";
    my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
    my $end = time + 30;
    my $fh;
    for (;;) {
      sysopen($fh, $ini, O_WRONLY | O_NOFOLLOW | O_NONBLOCK)
        or die "$me: cannot open $ini for writing: $!; nothing was written\n";
      my @f = stat($fh);
      S_ISREG($f[2]) or die "$me: $ini is not a plain file; nothing was written\n";
      until (fcntl($fh, F_SETLK, $lock)) {
        time < $end or die "$me: another program kept $ini locked for 30 s; nothing was written\n";
        sleep 0.01;
      }
      my @n = lstat($ini);
      last if @n && $n[0] == $f[0] && $n[1] == $f[1];
      close $fh;
      time < $end or die "$me: $ini kept being replaced for 30 s; nothing was written\n";
    }
    my $settle = time + 5;
    for (;;) {
      my @f = stat($fh);
      last if $f[7] % 4096 != 0 || time - $f[9] >= 2 || ($ENV{ZV_MADE_EMPTY} && $f[7] == 0);
      time < $settle or die "$me: $ini stands " . ($f[7] ? "cut at a 4 KB boundary" : "empty") .
        ", just written, maybe by another program half-way through its write; nothing was written\n";
      sleep 0.02;
    }
    exit(system { $cmd[0] } @cmd) == 0 ? 0 : 1;
  ' "$@"
}

# The data-source file odbcinst writes for the scope (-l system, -h user).
dsn_ini() {
  odbcinst -j | sed -n "s/^$( [ "$1" = -l ] && echo SYSTEM || echo USER ) DATA SOURCES\.*: //p"
}

# Takes the writers' lock of the data-source file $1 (the setup's lock) until the
# script ends: flock on its lock file (fd 9), made as the setup makes it (the
# file's owner and group, read and write for those who may write the file,
# nothing for the others), where it can be had; and, for each odbcinst run,
# the data file's own write lock (with_data_lock), which every save takes too,
# so that a writer who cannot open the lock file still excludes every other.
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
  data_lock=$ini
  if { [ -f "$lock" ] && [ ! -L "$lock" ] && exec 9<>"$lock"; } 2>/dev/null; then
    flock -w 30 9 || die 1 "another program kept $lock locked for 30 s; nothing was written"
    return 0
  fi
  echo "register-driver.sh: cannot open the lock file $lock; holding the write lock of $ini alone" >&2
}

command -v odbcinst >/dev/null || die 1 "odbcinst not found; install unixODBC (apt-get install unixodbc)"
command -v flock >/dev/null || die 1 "flock not found; install util-linux"
command -v perl >/dev/null || die 1 "perl not found; install perl-base"
data_lock= made_ini=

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
  if [ -n "$ini" ] && [ ! -e "$ini" ] && touch "$ini" 2>/dev/null; then made_ini=1; fi
  [ -z "$ini" ] || lock_ini "$ini"
  run_odbcinst -i -s "$scope" -r <"$tmp"
  echo "Registered DSN [$dsn] (SERVER=$server)"
fi
