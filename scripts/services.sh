# Sourced by scripts/test and scripts/bench: starts a throw-away PostgreSQL server and a CUPS daemon with a
# default PDF printer, exports where the tests find them, and stops both when the calling script ends.
# Works as root (CI) and as a user with sudo.

VARO_RUN_DIR=${VARO_RUN_DIR:-$(mktemp -d /tmp/varo-run.XXXXXX)}
# The PostgreSQL server runs as its own user and must reach its folder below this one.
chmod 755 "$VARO_RUN_DIR"
export VARO_RUN_DIR
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

varo_start_postgres() {
    local bin pgdir
    bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
    pgdir=$VARO_RUN_DIR/pg
    $sudo mkdir -p "$pgdir"
    $sudo chown postgres:postgres "$pgdir"
    $sudo runuser -u postgres -- "$bin/initdb" -D "$pgdir/data" -U postgres --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$VARO_RUN_DIR/initdb.log" 2>&1
    $sudo runuser -u postgres -- "$bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 30 \
        -o "-p ${VARO_TEST_PG_PORT:-55432} -k $pgdir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
    export VARO_TEST_PG_HOST=127.0.0.1 VARO_TEST_PG_PORT=${VARO_TEST_PG_PORT:-55432} VARO_TEST_PG_USER=postgres
    VARO_PG_STOP="$sudo runuser -u postgres -- $bin/pg_ctl -D $pgdir/data -m fast -w stop"
    echo "services: PostgreSQL on 127.0.0.1:$VARO_TEST_PG_PORT"
}

# "lpstat -r" exits 0 whether the scheduler runs or not: only its text tells.
varo_cups_running() {
    lpstat -r 2>/dev/null | grep -q "is running"
}

varo_start_cups() {
    if ! varo_cups_running; then
        # In the foreground, as a job of this shell: its process id is known, and the stop ends this one and
        # no other scheduler of the machine.
        $sudo /usr/sbin/cupsd -f >"$VARO_RUN_DIR/cupsd.log" 2>&1 &
        VARO_CUPS_PID=$!
        local i
        for i in $(seq 1 100); do varo_cups_running && break; sleep 0.1; done
        varo_cups_running || { echo "services: CUPS did not start" >&2; varo_stop_cups; return 1; }
    fi
    if ! lpstat -p PDF >/dev/null 2>&1; then
        $sudo lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
    fi
    $sudo lpadmin -d PDF
    export VARO_TEST_PRINTER=PDF
    echo "services: CUPS with default printer PDF"
}

# Ends the scheduler started above (with sudo, its process id is sudo's, which hands the signal on).
varo_stop_cups() {
    [ -n "${VARO_CUPS_PID:-}" ] || return 0
    $sudo kill -TERM "$VARO_CUPS_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 50); do $sudo kill -0 "$VARO_CUPS_PID" 2>/dev/null || break; sleep 0.1; done
    $sudo kill -0 "$VARO_CUPS_PID" 2>/dev/null && $sudo kill -KILL "$VARO_CUPS_PID" 2>/dev/null
    wait "$VARO_CUPS_PID" 2>/dev/null || true
    VARO_CUPS_PID=""
}

varo_stop_services() {
    [ -n "${VARO_PG_STOP:-}" ] && $VARO_PG_STOP >/dev/null 2>&1 || true
    varo_stop_cups
}
