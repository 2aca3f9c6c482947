#!/usr/bin/env bash
# Fetch benchmark (see run.py for the contenders, modes and options):
#   bench/fetch/run.sh [BUILD-DIR] [ROWS] [--runs N] [--big-rows N] ...
exec /usr/bin/python3 "$(dirname "$0")/run.py" "$@"
