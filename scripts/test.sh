#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite on SQLite and on PostgreSQL.
# A private PostgreSQL cluster is started for the run and stopped when the
# run ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
bash scripts/build.sh

source scripts/pg_cluster.sh
PGPORT=${QL_PG_PORT:-55432}
PGDIR=$(mktemp -d /tmp/ql-pg.XXXXXX)
pg_cluster_guard "$PGDIR"
chmod 755 "$PGDIR"
[ "$(id -u)" -eq 0 ] && chown postgres "$PGDIR"
pg_as_server "'$PGBIN/initdb' -D '$PGDIR/data' -U postgres -A trust -E UTF8 --locale=C.UTF-8" >/dev/null
pg_cluster_start "$PGPORT" "-c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"

export QT_QPA_PLATFORM=offscreen
# The tests spend much of their time faulting in fresh memory (large
# workbooks, a new database per test); malloc's huge pages take far fewer
# faults. Glibc that does not know the setting ignores it.
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
# Freed memory is filled at once, so that a pointer or reference kept into
# a temporary past its statement reads garbage and fails every run, not
# only the rare run in which the block was handed out again meanwhile. The
# sanitizers' run below has its own fill.
export MALLOC_PERTURB_=85
export QL_TEST_PG="Data Source=127.0.0.1;Port=$PGPORT;User ID=postgres;Password="
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" "$@"

# The set-up command as an installer runs it on a shared server: a second
# run changes nothing; an older database (a table and a column missing)
# gets them and keeps its rows. Its settings stay in the private folder.
echo "Set-up command on PostgreSQL"
export QL_SETTINGS_FILE="$PGDIR/settings.ini" QL_PROGRAM_FOLDER="$PGDIR/program"
psql_() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PGPORT" -U postgres "$@"; }
# Without the random key newer pg_dump versions wrap around the dump. The
# commit marks' rows are each session's own bookkeeping (every COMMIT on the
# server writes one); the table itself is compared.
dump() { "$PGBIN/pg_dump" -h 127.0.0.1 -p "$PGPORT" -U postgres --exclude-table-data=提交标记 ql_setup | grep -v '^\\\(un\)\?restrict '; }
psql_ -d postgres -c "CREATE DATABASE ql_setup"
cs="Provider=PostgreSQL;Data Source=127.0.0.1;Port=$PGPORT;Initial Catalog=ql_setup;User ID=postgres;Password="
./src/contractmgr --setup-database "$cs" --demo
first=$(dump)
# Asked for the demonstration again, it refuses (exit 1) and changes nothing.
code=0
out=$(./src/contractmgr --setup-database "$cs" --demo 2>&1) || code=$?
[ "$code" = 1 ] || { echo "$out"$'\n'"a second --demo exited with $code, not 1" >&2; exit 1; }
grep -q "表结构已是最新，没有改动。" <<<"$out" || { echo "$out" >&2; exit 1; }
grep -q "未加入示范组织" <<<"$out" || { echo "$out" >&2; exit 1; }
[ "$(dump)" = "$first" ] || { echo "the second set-up changed the database" >&2; exit 1; }
psql_ -d ql_setup -c "DROP TABLE 票据共用设置" -c "ALTER TABLE 银行卡设置 DROP COLUMN 卡号"
cards=$(psql_ -d ql_setup -tAc "SELECT COUNT(*) FROM 银行卡设置")
out=$(./src/contractmgr --setup-database "$cs")
grep -q "补充列 1 个：银行卡设置.卡号" <<<"$out" || { echo "$out" >&2; exit 1; }
[ "$(psql_ -d ql_setup -tAc "SELECT COUNT(*) FROM 银行卡设置 WHERE 卡号 IS NULL")" = "$cards" ] \
  || { echo "the upgrade lost bank cards or their new column" >&2; exit 1; }
psql_ -d ql_setup -tAc "SELECT COUNT(*) FROM 票据共用设置" >/dev/null
echo "Set-up command on PostgreSQL: passed"

# The README's PostgreSQL installation followed as written, on a cluster of
# its own configured with the README's pg_hba.conf line.
echo "Installation guide on PostgreSQL"
bash "$root/scripts/check_install_guide.sh" "$PWD/src/contractmgr"

# The rule tests once more, built with the address and undefined-behaviour
# sanitizers, on both back ends (the server above is still up).
echo "Rule tests under the sanitizers"
unset QL_SETTINGS_FILE QL_PROGRAM_FOLDER
bash "$root/scripts/sanitize.sh"
