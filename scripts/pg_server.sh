#!/usr/bin/env bash
# A throwaway PostgreSQL server for tests, benchmarks and demos: a new
# cluster in a temporary folder, listening on 127.0.0.1 at a free port and
# on a socket in that folder, with no durability (fsync off) and trusted
# local logins. Never use it for data that matters.
#
#   scripts/pg_server.sh run [--] COMMAND [ARGS...]
#       starts a server, runs COMMAND with TOLVANE_PG set, and stops the
#       server and removes its folder when COMMAND ends, whatever the
#       outcome (also on Ctrl-C). Exits with COMMAND's status, or 70 when
#       the server cannot start.
#   scripts/pg_server.sh start
#       starts a server and prints shell lines to eval (TOLVANE_PG,
#       TOLVANE_PG_DIR); stop it yourself with
#   scripts/pg_server.sh stop DIR
#   scripts/pg_server.sh env DIR
#       prints the lines of `start` again for a running server.
#
# TOLVANE_PG is the location of the server's maintenance database as the
# superuser "postgres" (postgresql://postgres@127.0.0.1:PORT/postgres); the
# tests create their own databases through it. The login "tolvane_pw" must
# give a password over TCP (scram-sha-256), so that tests can check how
# passwords travel; every other login is trusted.
#
# As root, initdb and the server run as the postgres user (initdb refuses
# root). PG_BINDIR overrides where the server programs are found.
set -euo pipefail

bindir="${PG_BINDIR:-}"
if [ -z "$bindir" ]; then
  for candidate in /usr/lib/postgresql/*/bin; do
    if [ -x "$candidate/initdb" ]; then bindir="$candidate"; fi
  done
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  if command -v pg_config >/dev/null 2>&1 && [ -x "$(pg_config --bindir)/initdb" ]; then
    bindir="$(pg_config --bindir)"
  else
    echo "pg_server: no PostgreSQL server programs (initdb) found; install postgresql" >&2
    exit 70
  fi
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

print_env() {
  local dir="$1"
  local port
  port="$(cat "$dir/port")"
  echo "export TOLVANE_PG='postgresql://postgres@127.0.0.1:$port/postgres'"
  echo "export TOLVANE_PG_DIR='$dir'"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_server() {
  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-pg-XXXXXX")"
  chmod 0755 "$dir"
  mkdir -p "$dir/data" "$dir/sock"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres: "$dir"; fi
  chmod 0700 "$dir/data"
  if ! as_owner "$bindir/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
       >"$dir/initdb.log" 2>&1; then
    echo "pg_server: initdb failed:" >&2
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    return 1
  fi
  cat >"$dir/data/pg_hba.conf" <<'EOF'
# Throwaway test server: trusted logins, except one that must give a password.
local all all trust
host all tolvane_pw 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 trust
EOF
  cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir/sock'
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  local attempt port
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if port_in_use "$port"; then continue; fi
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
         -o "-p $port" start >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir/port"; fi
      echo "$dir"
      return 0
    fi
    if ! grep -q "could not bind\|could not create listen socket\|Address already in use" \
         "$dir/server.log" 2>/dev/null; then
      break
    fi
  done
  echo "pg_server: the server did not start:" >&2
  cat "$dir/server.log" >&2 || true
  rm -rf "$dir"
  return 1
}

stop_server() {
  local dir="$1"
  [ -d "$dir/data" ] || return 0
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
  run)
    [ "${1:-}" = "--" ] && shift
    if [ $# -eq 0 ]; then echo "pg_server: run needs a command" >&2; exit 2; fi
    dir="$(start_server)" || exit 70
    trap 'stop_server "$dir"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    eval "$(print_env "$dir")"
    echo "pg_server: PostgreSQL at $TOLVANE_PG (folder $dir)" >&2
    status=0
    "$@" || status=$?
    exit "$status"
    ;;
  start)
    dir="$(start_server)" || exit 70
    print_env "$dir"
    ;;
  stop)
    [ $# -eq 1 ] || { echo "usage: pg_server.sh stop DIR" >&2; exit 2; }
    stop_server "$1"
    ;;
  env)
    [ $# -eq 1 ] || { echo "usage: pg_server.sh env DIR" >&2; exit 2; }
    print_env "$1"
    ;;
  *)
    sed -n '2,25p' "$0" >&2
    exit 2
    ;;
esac
