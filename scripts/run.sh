#!/usr/bin/env bash
# Sets up, builds and starts the program on the embedded SQLite database.
# On the first start (no embedded database yet) it creates the database and
# asks whether to add the demonstration organisation; --demo or --no-demo as
# the first argument answers beforehand. Further arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=ask
case "${1:-}" in
  --demo) demo=yes; shift ;;
  --no-demo) demo=no; shift ;;
esac
bash scripts/setup.sh
bash scripts/build.sh --target contractmgr
bin=./"${BUILD_DIR:-build}"/src/contractmgr

# The program folder as the program chooses it; its default embedded
# database is contract.db there.
source scripts/program_folder.sh
folder=$(program_folder)
database="$folder/contract.db"
if [ ! -e "$database" ]; then
  if [ "$demo" = ask ]; then
    demo=yes
    if [ -t 0 ]; then
      read -r -p "首次启动：是否建立示范组织（工号 1001 至 1004，密码 123456）？[Y/n] " answer || answer=
      case "$answer" in [nN]*) demo=no ;; esac
    fi
  fi
  make_program_folder >/dev/null
  setup=(--setup-database "Provider=SQLite;Data Source=$database")
  if [ "$demo" = yes ]; then setup+=(--demo); fi
  "$bin" "${setup[@]}"
fi
exec "$bin" "$@"
