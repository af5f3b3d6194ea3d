#!/usr/bin/env bash
# Two workstations, one server: starts a throwaway PostgreSQL server (unless
# TOLVANE_PG names one), creates a store with the demo in a new database,
# makes the logins li and wang clerks, and has them save the same new
# barcode for two different items at the same moment. One save is stored;
# the other is refused with the message that names the barcode and the item
# that holds it. Then both look the barcode up and see the same owner.
#
#   scripts/pg_demo.sh [BARCODE]        (default 6900000000017)
#
# TOLVANE_BIN names the program (default: ./build/src/app/tolvane).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${TOLVANE_PG:-}" ]; then
  exec bash "$here/scripts/pg_server.sh" run -- bash "${BASH_SOURCE[0]}" "$@"
fi
bin="${TOLVANE_BIN:-$here/build/src/app/tolvane}"
if [ ! -x "$bin" ]; then
  echo "pg_demo: $bin is not built; run scripts/setup.sh first" >&2
  exit 2
fi
barcode="${1:-6900000000017}"
database="tolvane_demo_$$"
admin="$TOLVANE_PG"
store_as() { echo "${admin%/*}/$database" | sed "s#://[^@]*@#://$1@#"; }
store="${admin%/*}/$database"

work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-demo-XXXXXX")"
cleanup() {
  psql -q "$admin" -c "DROP DATABASE IF EXISTS $database WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the server's administrator creates the database and the store"
psql -q "$admin" -c "CREATE DATABASE $database"
"$bin" --store "$store" --lang en init --demo
for login in li wang; do
  psql -q "$store" -c "DO \$\$ BEGIN
      IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$login') THEN
        CREATE ROLE $login LOGIN;
      END IF; END \$\$;
    GRANT tolvane_clerk TO $login"
done

# li wants the barcode for item 1002, wang for item 1003 (item class 4).
for who in "li 1002" "wang 1003"; do
  set -- $who
  cat >"$work/$1.json" <<JSON
[{"Mode":"0","NO":"1","FTypeID":4,"FItemID":$2,"FBarCode":"$barcode","FRemark":"from $1","FID":""}]
JSON
done

echo
echo "== li and wang save $barcode at the same moment, each from a workstation of their own"
for login in li wang; do
  ( while [ ! -e "$work/go" ]; do sleep 0.01; done
    "$bin" --store "$(store_as "$login")" --lang en save "$work/$login.json" \
      >"$work/$login.out" 2>&1 || true ) &
done
sleep 0.5
touch "$work/go"
wait
for login in li wang; do
  echo "-- $login:"
  sed 's/^/   /' "$work/$login.out"
done

echo
echo "== both look the barcode up"
for login in li wang; do
  echo "-- $login:"
  "$bin" --store "$(store_as "$login")" --lang en lookup 4 "$barcode" | sed 's/^/   /'
done
