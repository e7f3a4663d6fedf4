#!/usr/bin/env bash
# Follows the README's "A shared installation on PostgreSQL" as an installer
# would, on a fresh private cluster set up with the section's own pg_hba.conf
# line: the role and database commands in the order written, the set-up
# command over TCP with a password, a station's settings file in the
# section's layout, what a station sees with a misspelt database name, and a
# station logging in and saving as the further role the section adds (through
# the test program ql_station, built beside the program).
# The commands and lines are taken from the README itself; only the server's
# address and port are those of the private cluster.
#
#   bash scripts/check_install_guide.sh [path/to/contractmgr [path/to/ql_station]]
#
# QL_GUIDE_PG_PORT picks the cluster's port (default 55447).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pg_cluster.sh
readme=$PWD/README.md
program=$(realpath "${1:-${BUILD_DIR:-build}/src/contractmgr}")
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
station=$(realpath -m "${2:-$(dirname "$program")/../tests/ql_station}")
port=${QL_GUIDE_PG_PORT:-55447}

fail() { echo "install guide: $*" >&2; exit 1; }

# The section, and its indented lines (the README's commands and files).
section=$(awk '/^## A shared installation on PostgreSQL/{on=1; next} /^## /{on=0} on' "$readme")
[ -n "$section" ] || fail "the README has no section \"A shared installation on PostgreSQL\""
indented=$(sed -n 's/^    //p' <<<"$section")
hba=$(grep -E '^host[[:space:]]' <<<"$indented" | head -n 1)
commands=$(grep -E '^(sudo -u postgres |createuser |createdb |psql |contractmgr )' <<<"$indented")
settings=$(awk '/^    \[Quenlo2011\]/{on=1} on && !/^    /{exit} on{sub(/^    /, ""); print}' <<<"$section")
[ -n "$hba" ] || fail "no pg_hba.conf line in the section"
[ -n "$commands" ] || fail "no commands in the section"
[ -n "$settings" ] || fail "no [Quenlo2011] settings file in the section"

# The password the README's connection string gives the role.
password=$(grep -oE 'Password=[^;"]*' <<<"$commands" | head -n 1 | cut -d= -f2)
[ -n "$password" ] || fail "no Password= in the section's connection string"

work=$(mktemp -d /tmp/ql-guide.XXXXXX)
pg_cluster_guard "$work"
chmod 755 "$work"
me=$(id -un)
# The server's own administrator: the OS user postgres through the local
# socket (peer), as on a Debian server. Run as another user, the cluster is
# that user's, and peer maps it to postgres.
if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$work"
    peer="local all postgres peer"
else
    peer="local all postgres peer map=admin"
fi
as_postgres() { pg_as_server "$1"; }

as_postgres "'$PGBIN/initdb' -D '$work/data' -U postgres -A trust -E UTF8 --locale=C.UTF-8" >/dev/null
# The section's line with the stations' network made this machine.
read -r h_type h_db h_user _ h_method <<<"$hba"
{
    echo "$peer"
    echo "$h_type $h_db $h_user 127.0.0.1/32 $h_method"
} >"$work/pg_hba.conf"
echo "admin $me postgres" >"$work/pg_ident.conf"
chmod 644 "$work/pg_hba.conf" "$work/pg_ident.conf"
as_postgres "cp '$work/pg_hba.conf' '$work/pg_ident.conf' '$work/data/'"
pg_cluster_start "$port" "-c listen_addresses=127.0.0.1 -c password_encryption=scram-sha-256 -c fsync=off"

export QL_SETTINGS_FILE="$work/station/ContractManager.ini" QL_PROGRAM_FOLDER="$work/program"
mkdir -p "$work/station"
server_side="PATH='$PGBIN':\$PATH PGHOST='$work' PGPORT=$port PGUSER=postgres"
# The README's address and port become the private cluster's.
local_() { sed -e "s/dbhost/127.0.0.1/g" -e "s/\\b5432\\b/$port/g" <<<"$1"; }

while IFS= read -r line; do
    echo "install guide: $line"
    case "$line" in
    "sudo -u postgres "*)
        cmd=${line#sudo -u postgres }
        # A prompt for a password reads the terminal; without one (setsid)
        # it reads what the installer would type.
        out=$(printf '%s\n%s\n' "$password" "$password" | as_postgres "$server_side setsid -w $cmd" 2>&1) ||
            fail "the command failed on a server set up as the README shows: $line"$'\n'"$out"
        ;;
    "contractmgr "*)
        cmd=$(local_ "${line#contractmgr }")
        out=$(eval "'$program' $cmd" 2>&1) || fail "the command failed: $line"$'\n'"$out"
        ;;
    *)
        # Run by the installer as written, against the server's address.
        cmd=$(local_ "$line")
        out=$(printf '%s\n%s\n' "$password" "$password" | eval "PGPORT=$port PATH='$PGBIN':\$PATH setsid -w $cmd" 2>&1) ||
            fail "the command failed on a server set up as the README shows: $line"$'\n'"$out"
        ;;
    esac
done <<<"$commands"

# The station's settings file as the section shows it names the server;
# the time-out keys the README shows go into the same section.
timeouts=$(sed -n 's/^    \(DBTimeouts\\[A-Za-z]*=[0-9]*\)$/\1/p' "$readme")
[ "$(wc -l <<<"$timeouts")" -eq 5 ] || fail "the README does not show the five DBTimeouts keys in the settings layout"
{ local_ "$settings"; echo "$timeouts"; } >"$QL_SETTINGS_FILE"
out=$("$program" --setup-database 2>&1) || fail "a station's settings file as the README shows it does not log in:"$'\n'"$out"
grep -q "表结构已是最新，没有改动。" <<<"$out" || fail "the station's set-up did not find the tables:"$'\n'"$out"

# A misspelt database name meets the pg_hba.conf line, which names the
# database, before the server looks for the database.
sed -e 's/^\(DBConfig\\DBname=\).*/\1contrakts/' "$QL_SETTINGS_FILE" >"$work/misspelt.ini"
out=$(QL_SETTINGS_FILE="$work/misspelt.ini" "$program" --setup-database 2>&1) && fail "a misspelt database name was accepted"
grep -q "没有本机的登录规则" <<<"$out" && ! grep -q "上没有数据库" <<<"$out" ||
    fail "a misspelt database name did not get the pg_hba.conf message alone:"$'\n'"$out"
expected=$(awk '/^\*\*When the server cannot be reached\.\*\*/{on=1} on && /^$/{exit} on' <<<"$section" | tr '\n' ' ')
grep -q "misspelt" <<<"$expected" && grep -q "pg_hba.conf" <<<"$expected" ||
    fail "the README's \"When the server cannot be reached\" does not say what a misspelt database name shows"
# The further role, added as the section says (its commands ran above, in
# their order): a member of the group the pg_hba.conf line admits, with the
# rights the section gives the group. A table a later set-up adds is the
# group's too: one the station writes and the login reads is made again by
# the set-up as the program's role before the station uses it.
[ -x "$station" ] || fail "no test program at $station (build it first)"
owner=$(grep -oE 'User ID=[^;"]*' <<<"$commands" | head -n 1 | cut -d= -f2)
database=$(grep -oE 'Initial Catalog=[^;"]*' <<<"$commands" | head -n 1 | cut -d= -f2)
second=$(grep -E '^sudo -u postgres createuser .*--role=' <<<"$commands" | awk '{print $NF}' | grep -vxF "$owner" | tail -n 1)
[ -n "$second" ] || fail "the section adds no further role (createuser --role=…) for other stations"
grep -qF "DBConfig\UID=$second" <<<"$section" || fail "the section does not show the settings of a station logging in as $second"
on_server() { as_postgres "$server_side psql -X -q -tA -v ON_ERROR_STOP=1 -d '$database' -c \"$1\""; }
sed -e "s/^DBConfig\\\\UID=.*/DBConfig\\\\UID=$second/" "$QL_SETTINGS_FILE" >"$work/second.ini"
grep -qxF "DBConfig\UID=$second" "$work/second.ini" || fail "the station's settings name no user to replace"
on_server "DROP TABLE 员工档案" || fail "could not drop a table to be made again"
# The set-up as the further role, which does not own the tables, changes
# nothing and names the role that does.
out=$(QL_SETTINGS_FILE="$work/second.ini" "$program" --setup-database 2>&1) &&
    fail "the set-up as $second, which does not own the tables, succeeded:"$'\n'"$out"
grep -qF "数据库用户“$second”不是数据表" <<<"$out" && grep -qF "数据库用户“$owner”（数据表的所有者）" <<<"$out" ||
    fail "the set-up as $second did not name $owner as the tables' owner:"$'\n'"$out"
[ "$(on_server "SELECT COUNT(*) FROM pg_tables WHERE tablename = '员工档案'")" -eq 0 ] ||
    fail "the set-up as $second changed the tables"
out=$("$program" --setup-database 2>&1) || fail "the set-up as $owner did not make a dropped table again:"$'\n'"$out"
marks=$(on_server "SELECT COUNT(*) FROM 提交标记")
out=$(QL_SETTINGS_FILE="$work/second.ini" "$station" 2>&1) ||
    fail "a station logging in as $second, added as the README says, could not log in and save:"$'\n'"$out"
[ "$(on_server "SELECT COUNT(*) FROM 员工档案")" -gt 0 ] || fail "the save as $second left no rows"
# The station's COMMIT carried its mark: the role may write the marks.
[ "$(on_server "SELECT COUNT(*) FROM 提交标记")" -gt "$marks" ] ||
    fail "the save as $second carried no commit mark: the role lacks the rights on 提交标记"
echo "install guide: passed"
