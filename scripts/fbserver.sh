#!/usr/bin/env bash
# Starts or stops a private Firebird server for the tests, on loopback only.
#
#   scripts/fbserver.sh start STATE_DIR   prints "export ..." lines naming the server for the tests
#   scripts/fbserver.sh stop STATE_DIR    stops that server by its process id and removes STATE_DIR
#
# The server runs from STATE_DIR with its own configuration, lock folder and a copy of the security
# database whose SYSDBA password is set to the program's default (or TZ_FB_PASSWORD). Nothing of the
# system's Firebird installation is changed and no service is started.
set -euo pipefail

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_SERVER=/usr/sbin/firebird
SYSTEM_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
PASSWORD="${TZ_FB_PASSWORD:-sqlpwd741}"

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
    local state="$1"
    if [ ! -x "$FB_SERVER" ] || [ ! -f "$SYSTEM_SECURITY_DB" ]; then
        echo "fbserver.sh: the Firebird server is not installed (WITH_SERVER=1 scripts/setup-deps.sh installs it)" >&2
        return 1
    fi
    mkdir -p "$state/root" "$state/lock" "$state/data"
    chmod 0777 "$state/data"
    for item in firebird.msg intl lib plugins plugins.conf UDF fbtrace.conf; do
        [ -e "$FB_LIB/$item" ] && ln -sfn "$FB_LIB/$item" "$state/root/$item"
    done
    local port="${TZ_FB_PORT:-}"
    if [ -z "$port" ]; then
        for candidate in $(seq 30550 30650); do
            if ! port_in_use "$candidate"; then port=$candidate; break; fi
        done
    fi
    [ -n "$port" ] || { echo "fbserver.sh: no free port on 127.0.0.1" >&2; return 1; }
    cat > "$state/root/firebird.conf" <<CONF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
ServerMode = Super
UdfAccess = None
CONF
    cat > "$state/root/databases.conf" <<CONF
security.db = $state/security3.fdb
{
    RemoteAccess = false
}
CONF
    cp "$SYSTEM_SECURITY_DB" "$state/security3.fdb"
    chmod 0600 "$state/security3.fdb"

    # The password is set while the server is stopped, through the embedded engine.
    local sql="$state/password.sql"
    printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "${PASSWORD//\'/\'\'}" > "$sql"
    FIREBIRD="$state/root" FIREBIRD_LOCK="$state/lock" \
        isql-fb -q -user SYSDBA -i "$sql" "$state/security3.fdb" >"$state/isql.log" 2>&1 || {
        cat "$state/isql.log" >&2
        echo "fbserver.sh: could not set the SYSDBA password" >&2
        return 1
    }
    rm -f "$sql"

    FIREBIRD="$state/root" FIREBIRD_LOCK="$state/lock" "$FB_SERVER" >"$state/server.log" 2>&1 </dev/null &
    local pid=$!
    echo "$pid" > "$state/server.pid"
    for _ in $(seq 1 100); do
        if port_in_use "$port"; then
            echo "export TZ_TEST_FB_SERVER=127.0.0.1/$port"
            echo "export TZ_TEST_FB_DIR=$state/data"
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.2
    done
    cat "$state/server.log" >&2
    echo "fbserver.sh: the Firebird server did not start on 127.0.0.1:$port" >&2
    stop "$state"
    return 1
}

stop() {
    local state="$1"
    if [ -f "$state/server.pid" ]; then
        local pid
        pid="$(cat "$state/server.pid")"
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            for _ in $(seq 1 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.2
            done
            kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
        fi
        rm -f "$state/server.pid"
    fi
    case "$state" in
        /tmp/*) rm -rf "$state" ;;
    esac
}

case "${1:-}" in
    start) start "${2:?state folder}" ;;
    stop) stop "${2:?state folder}" ;;
    *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
