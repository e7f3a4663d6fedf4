# The program folder as the program chooses it, made for its owner only.
# Sourced by run.sh; `bash scripts/program_folder.sh` makes the folder and
# prints its path.

# QL_PROGRAM_FOLDER, else the application data folder.
program_folder() {
  printf '%s\n' "${QL_PROGRAM_FOLDER:-${XDG_DATA_HOME:-$HOME/.local/share}/contractmgr}"
}

# Makes the folder when missing (parents as well) and leaves it 0700; the
# database and the copies of attachments in it are nobody else's business.
make_program_folder() {
  local folder
  folder=$(program_folder)
  (umask 077 && mkdir -p -- "$folder")
  chmod 700 -- "$folder"
  printf '%s\n' "$folder"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  make_program_folder
fi
