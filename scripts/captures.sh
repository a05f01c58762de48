#!/usr/bin/env bash
# The regression suite of captures (tests/captures, run by the e2e test CapturesTest):
#   scripts/captures.sh update   after a reviewed change of the utility's behaviour, writes every
#                                NAME.expected's results (exit status, output, fatal line, cells)
#                                anew from today's build, keeping each run's options, answers
#                                and files; review the diff before committing it.
#   scripts/captures.sh record   records the starting set of captures again: each run below
#                                against the simulated drive with -capture, then `update`.
# A capture from the field is added by hand: NAME.json as -capture wrote it, and NAME.expected
# holding {"args": [...], "stdin": "...", "files": {...}}; then `update`.
# Needs the normal build (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
utility=$build/src/utils/restore_registration/restore_registration
fnsim=$build/tools/fnsim/fnsim
out=tests/captures

update() {
  KX_CAPTURES_UPDATE=1 "$build/tests/e2e/e2e_test" --gtest_filter='CapturesTest.*'
}

# record NAME SCENARIO FAULTS FILES STDIN ARGS...: one run with -capture; FAULTS and FILES are
# JSON ("" for none), STDIN the answers.
record() {
  local name=$1 scenario=$2 faults=$3 files=$4 stdin=$5
  shift 5
  local dir
  dir=$(mktemp -d)
  python3 - "$scenario" "$faults" "$files" "$dir" <<'EOF'
import json, os, sys
scenario, faults, files, dir = sys.argv[1:5]
s = json.load(open(scenario))
if faults:
    s["faults"] = json.loads(faults)
json.dump(s, open(os.path.join(dir, "scenario.json"), "w"), ensure_ascii=False)
for name, text in (json.loads(files) if files else {}).items():
    os.makedirs(os.path.dirname(os.path.join(dir, name)) or dir, exist_ok=True)
    open(os.path.join(dir, name), "w").write(text)
EOF
  (cd "$dir" && printf '%s' "$stdin" | KX_FN_RESET_PAUSE_MS=0 "$OLDPWD/$fnsim" \
    --scenario scenario.json --run -- "$OLDPWD/$utility" "$@" -capture capture.json \
    >/dev/null 2>&1) || true
  cp "$dir/capture.json" "$out/$name.json"
  python3 - "$out/$name.expected" "$files" "$stdin" "$@" <<'EOF'
import json, sys
path, files, stdin, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
doc = {"args": args, "stdin": stdin, "files": json.loads(files) if files else {}}
open(path, "w").write(json.dumps(doc, ensure_ascii=False, indent=1) + "\n")
EOF
  rm -rf "$dir"
}

record_all() {
  local demo=tools/fnsim/scenarios/demo.json
  # 22 answers that keep the report's values, then yes to the save.
  local keep22=""
  for _ in {1..22}; do keep22+=$'\n'; done
  keep22+=$'y\n'
  local quick='{"hardware.json": "{\"RestoreRegistration\": {\"StatusTimeout\": 1, \"ArchiveTimeout\": 1}}"}'
  local shortPort='{"fn_port.json": "{\"Timeout\": 2}"}'
  # The shipped drives.
  record demo-dialog "$demo" "" "" "$keep22"
  record demo-keep "$demo" "" "" "" -keep
  record registrations-list tools/fnsim/scenarios/registrations.json "" "" "" -list
  record registrations-export tools/fnsim/scenarios/registrations.json "" "" "" -export -
  record registrations-report-2 tools/fnsim/scenarios/registrations.json "" "" "" -report 2 -keep
  record ffd11-keep tools/fnsim/scenarios/ffd11.json "" "" "" -keep
  record ffd12-dialog tools/fnsim/scenarios/ffd12.json "" "" "$keep22"
  record phase1 tools/fnsim/scenarios/phase1.json "" "" "" -keep
  # One capture per fault kind of the link.
  record fault-silence "$demo" '[{"kind": "silence", "command": "0x30", "at": 1, "repeat": true}]' "$quick" "" -keep
  record fault-silence-in-report "$demo" '[{"kind": "silence", "command": "0x47", "at": 6, "repeat": true}]' "$quick" "" -keep
  record fault-bad-crc "$demo" '[{"kind": "bad_crc", "command": "0x31", "at": 1}]' "" "" -keep
  record fault-bad-crc-retried "$demo" '[{"kind": "bad_crc", "command": "0x30", "at": 1}]' "" "" -keep
  record fault-stray "$demo" '[{"kind": "stray", "command": "0x31", "at": 1, "byte": 6}]' "" "" -keep
  record fault-stray-five "$demo" '[{"kind": "stray", "command": "0x31", "at": 1, "byte": 6, "strays": 5}]' "" "" -keep
  record fault-code-only "$demo" '[{"kind": "code_only", "command": "0x32", "at": 1}]' "" "" -keep
  record fault-short "$demo" '[{"kind": "short", "command": "0x47", "at": 4, "bytes": 2}]' "" "" -keep
  record fault-code "$demo" '[{"kind": "code", "command": "0x47", "at": 6, "code": 3}]' "" "" -keep
  record fault-length "$demo" '[{"kind": "length", "command": "0x31", "at": 1, "length": 2000}]' "" "" -keep
  record fault-truncated "$demo" '[{"kind": "truncated", "command": "0x31", "at": 1, "bytes": 6}]' "$shortPort" "" -keep
  record fault-empty "$demo" '[{"kind": "empty", "command": "0x30", "at": 1}]' "" "" -keep
  record fault-double "$demo" '[{"kind": "double", "command": "0x30", "at": 1}]' "" "" -keep
  record fault-delay "$demo" '[{"kind": "delay", "command": "0x31", "at": 1, "ms": 1500}]' "" "" -keep
}

case "${1:-}" in
  update) update ;;
  record)
    record_all
    update
    ;;
  *)
    echo "usage: scripts/captures.sh update|record" >&2
    exit 2
    ;;
esac
