# A private PostgreSQL cluster for one run of a script, sourced by the
# scripts that need one: made in a folder of its own and stopped, the folder
# removed, however the script ends (its last line, an error, Ctrl-C, a
# closed terminal, a kill), so that its port is free for the next run.
#
#   source scripts/pg_cluster.sh
#   pg_cluster_guard "$folder"               # before anything is made in it
#   pg_as_server "'$PGBIN/initdb' -D '$folder/data' ..."
#   pg_cluster_start "$port" "-c fsync=off ..."
#
# QL_PGBIN names the folder of the server's programs (default: that of the
# newest PostgreSQL installed).

PGBIN=${QL_PGBIN:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)}
pg_cluster_dir=

# Run as root, the server is the OS user postgres's, as on a Debian server.
pg_as_server() {
    if [ "$(id -u)" -eq 0 ]; then su postgres -s /bin/bash -c "$1"; else bash -c "$1"; fi
}

pg_cluster_stop() {
    # A second signal must not cut the stop short.
    trap '' HUP INT TERM
    if [ -n "$pg_cluster_dir" ]; then
        local dir=$pg_cluster_dir
        pg_cluster_dir=
        pg_as_server "'$PGBIN/pg_ctl' -D '$dir/data' -m immediate stop" >/dev/null 2>&1 || true
        rm -rf "$dir"
    fi
}

# The server takes a SIGHUP for a reload, not an end, and runs on after the
# script unless the script stops it: each way the script can end leads to
# its exit, and its exit to the stop.
pg_cluster_guard() {
    pg_cluster_dir=$1
    trap pg_cluster_stop EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Starts the cluster of the guarded folder on `port` with the server
# settings given; when it does not start, the end of its log goes to stderr
# before the folder is removed. pg_ctl's own wait (a minute unless told) is
# a net for a server that never comes up, set far above what a start takes
# on a loaded machine.
pg_cluster_start() {
    local port=$1 settings=$2 dir=$pg_cluster_dir
    if ! pg_as_server "'$PGBIN/pg_ctl' -D '$dir/data' -l '$dir/log' -w -t 600 -o \"-p $port -k $dir $settings\" start" >/dev/null; then
        echo "PostgreSQL did not start on port $port; the end of its log ($dir/log):" >&2
        tail -n 20 "$dir/log" >&2 || true
        return 1
    fi
}
