#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite on SQLite and on PostgreSQL.
# A private PostgreSQL cluster is started for the run and stopped after it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
PGPORT=${QL_PG_PORT:-55432}
PGDIR=$(mktemp -d /tmp/ql-pg.XXXXXX)
chmod 755 "$PGDIR"
as_pg() { if [ "$(id -u)" -eq 0 ]; then su postgres -s /bin/bash -c "$*"; else bash -c "$*"; fi; }
[ "$(id -u)" -eq 0 ] && chown postgres "$PGDIR"
as_pg "'$PGBIN/initdb' -D '$PGDIR/data' -U postgres -A trust -E UTF8 --locale=C.UTF-8" >/dev/null
as_pg "'$PGBIN/pg_ctl' -D '$PGDIR/data' -l '$PGDIR/log' -w -o \"-p $PGPORT -k $PGDIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200\" start" >/dev/null
stop_pg() { as_pg "'$PGBIN/pg_ctl' -D '$PGDIR/data' -m immediate stop" >/dev/null 2>&1 || true; rm -rf "$PGDIR"; }
trap stop_pg EXIT

export QT_QPA_PLATFORM=offscreen
export QL_TEST_PG="Data Source=127.0.0.1;Port=$PGPORT;User ID=postgres;Password="
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" "$@"
