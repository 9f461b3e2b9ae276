#!/usr/bin/env bash
# Load figures on this machine: starts tidemarrow-server on a loopback port
# for SQLite and, when TIDEMARROW_TEST_PG is set (tools/with-postgres), for
# PostgreSQL; runs tidemarrow-load a few times against each.
# Usage: server/tools/measure.sh BUILD_DIR [runs] [load options...]
set -euo pipefail
bin="${1:?build directory}/bin"
runs="${2:-3}"
shift 2 || shift $#
load_args=("$@")
[ ${#load_args[@]} -eq 0 ] && load_args=(--players 200 --heartbeats 20 --concurrency 16)
work=$(mktemp -d /tmp/tidemarrow-measure.XXXXXX)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

measure() {
  local label=$1 db=$2
  "$bin/tidemarrow-server" --listen 127.0.0.1:0 --db "$db" --log-level warn >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$work/out" && break; sleep 0.05; done
  local port
  port=$(sed -n 's/^listening on http:\/\/127.0.0.1:\([0-9]*\)$/\1/p' "$work/out")
  for r in $(seq "$runs"); do
    "$bin/tidemarrow-load" --target "127.0.0.1:$port" --label "$label run $r" "${load_args[@]}" || echo "($label run $r reported failures)"
  done
  kill "$pid"; wait "$pid" || true; pid=
}

measure sqlite "sqlite:$work/load.db"
if [ -n "${TIDEMARROW_TEST_PG:-}" ]; then
  measure postgresql "$TIDEMARROW_TEST_PG"
fi
