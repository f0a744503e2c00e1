#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests.
#
#   tools/pg-test-server.sh start DIR   initdb a cluster, start it on a free
#                                       port of 127.0.0.1 and write its URL to
#                                       DIR/url
#   tools/pg-test-server.sh stop DIR    stop that server and remove its data
#
# The cluster trusts the local socket and 127.0.0.1, so it is for tests only.
# PostgreSQL refuses to run as root: as root the server runs as the
# `postgres` system user. When that user cannot enter DIR (a build folder
# under /root, say) the data and the socket go to a folder under /tmp instead;
# DIR/datadir names where the data is, so `stop` finds it.
#
# VYRA_PG_BIN overrides the folder of the server's programs.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[[ $# -eq 2 ]] || usage
action=$1
[[ $action == start || $action == stop ]] || usage
mkdir -p "$2"
dir=$(cd "$2" && pwd -P)

find_bin() {
    if [[ -n ${VYRA_PG_BIN:-} ]]; then
        echo "$VYRA_PG_BIN"
    elif [[ -x /usr/lib/postgresql/15/bin/initdb ]]; then
        echo /usr/lib/postgresql/15/bin
    else
        local newest
        newest=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
        if [[ -n $newest ]]; then
            echo "$newest"
        else
            dirname "$(command -v initdb)"
        fi
    fi
}
bin=$(find_bin)
[[ -x $bin/initdb && -x $bin/pg_ctl ]] || {
    echo "pg-test-server: no PostgreSQL server programs in $bin" >&2
    exit 1
}

# Runs a command as the user the server runs as.
if [[ $(id -u) -eq 0 ]]; then
    id postgres >/dev/null 2>&1 || {
        echo "pg-test-server: running as root needs the postgres user (package postgresql)" >&2
        exit 1
    }
    as_server() { (cd / && runuser -u postgres -- "$@"); }
else
    as_server() { "$@"; }
fi

stop_server() {
    local data=""
    [[ -f $dir/datadir ]] && data=$(<"$dir/datadir")
    [[ -z $data && -d $dir/data ]] && data=$dir/data
    rm -f "$dir/url"
    [[ -n $data ]] || return 0
    if [[ -f $data/postmaster.pid ]]; then
        as_server "$bin/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null 2>&1 || true
    fi
    # Remove only what this script made: DIR/data or a folder of its own
    # under /tmp holding data/.
    local parent
    parent=$(dirname "$data")
    if [[ $data == "$dir/data" ]]; then
        rm -rf "$data"
    elif [[ $(basename "$data") == data && $(basename "$parent") == vyra-pgtest.* ]]; then
        rm -rf "$parent"
    else
        echo "pg-test-server: not removing unexpected data folder $data" >&2
    fi
    rm -f "$dir/datadir"
}

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_server() {
    stop_server

    # Where the data and the socket go.
    local base=$dir
    if [[ $(id -u) -eq 0 ]]; then
        chown postgres: "$dir"
        if ! as_server test -w "$dir" -a -x "$dir"; then
            base=$(mktemp -d /tmp/vyra-pgtest.XXXXXX)
            chown postgres: "$base"
        fi
    fi
    # A socket path longer than about 100 characters does not fit the
    # socket address.
    if [[ ${#base} -gt 90 && $base == "$dir" ]]; then
        base=$(mktemp -d /tmp/vyra-pgtest.XXXXXX)
        [[ $(id -u) -eq 0 ]] && chown postgres: "$base"
    fi
    local data=$base/data log=$base/server.log
    echo "$data" >"$dir/datadir"

    as_server "$bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=trust >"$base/initdb.log" 2>&1 || {
        cat "$base/initdb.log" >&2
        exit 1
    }
    as_server sh -c "cat >'$data/pg_hba.conf'" <<'EOF'
# Throwaway test cluster: trust the local socket and 127.0.0.1 only.
local all all              trust
host  all all 127.0.0.1/32 trust
EOF
    as_server sh -c "cat >>'$data/postgresql.conf'" <<EOF

# Test server settings
listen_addresses = '127.0.0.1'
unix_socket_directories = '$base'
max_connections = 100
shared_buffers = 16MB
fsync = off
synchronous_commit = off
full_page_writes = off
log_min_messages = warning
EOF

    local tries port started=""
    for tries in $(seq 1 20); do
        port=$((20000 + RANDOM % 40000))
        port_in_use "$port" && continue
        as_server rm -f "$log"
        # pg_ctl fails when the postmaster exits at once, as it does when
        # another process took the port in the meantime: try another one.
        if as_server "$bin/pg_ctl" -D "$data" -l "$log" -w -t 30 -o "-p $port" start \
            >/dev/null 2>&1; then
            started=yes
            break
        fi
        grep -qi "address already in use\|could not create any TCP/IP sockets" "$log" 2>/dev/null ||
            break
    done
    if [[ -z $started ]]; then
        echo "pg-test-server: the server did not start; its log:" >&2
        cat "$log" >&2 2>/dev/null || true
        stop_server
        exit 1
    fi

    local ready="" i
    for i in $(seq 1 150); do
        if "$bin/pg_isready" -q -h 127.0.0.1 -p "$port" -U postgres -d postgres; then
            ready=yes
            break
        fi
        sleep 0.2
    done
    if [[ -z $ready ]]; then
        echo "pg-test-server: the server on port $port does not accept connections" >&2
        cat "$log" >&2 2>/dev/null || true
        stop_server
        exit 1
    fi
    echo "postgresql://postgres@127.0.0.1:$port/postgres" >"$dir/url"
}

if [[ $action == start ]]; then
    start_server
else
    stop_server
fi
