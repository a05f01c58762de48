#!/usr/bin/env bash
# Runs the utility against the simulated fiscal drive, in a scratch working directory,
# on this terminal. Usage: scripts/demo.sh [scenario.json [utility options...]]
# (e.g. scripts/demo.sh tools/fnsim/scenarios/registrations.json -list)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scenario=$(realpath "${1:-$root/tools/fnsim/scenarios/demo.json}")
shift || true
"$root/scripts/build.sh" default >&2
work=$(mktemp -d /tmp/restore_registration-demo.XXXXXX)
echo "Working directory: $work" >&2
cat >&2 <<'TEXT'
The utility reads the simulated drive's registration report and asks about 22 parameters: Enter keeps a value, y then a new value changes it.
Then it asks "Сохранить в БД?", saves tables 100 and 200 into data/ of the working directory when you answer y, and prints both tables.
TEXT
cd "$work"
exec "$root/build/default/tools/fnsim/fnsim" --scenario "$scenario" --power-file "$work/fn_power" \
  --run -- "$root/build/default/src/utils/restore_registration/restore_registration" "$@"
