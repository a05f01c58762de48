#!/usr/bin/env bash
# Builds the Debian package of a build directory into a scratch directory and checks what it
# holds. With FNSIM and SCENARIO (a native build) it then runs the unpacked utility with the
# package's sample files against the simulated drive of the demo, answering nothing (-keep).
# Usage: deb_test.sh BUILD_DIR PACKAGE_FILE_NAME [FNSIM SCENARIO]
set -euo pipefail
build=$1 name=$2 fnsim=${3:-} scenario=${4:-}
scratch=$(mktemp -d /tmp/kx-deb-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! (cd "$build" && cpack -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log" >&2
  fail "cpack"
  exit 1
fi
deb=$scratch/out/$name
[ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no $name"; exit 1; }

want_files=(
  ./usr/bin/restore_registration
  ./usr/share/doc/restore-registration/README.md
  ./usr/share/doc/restore-registration/copyright
  ./usr/share/doc/restore-registration/changelog.gz
  ./usr/share/man/man1/restore_registration.1.gz
  ./usr/share/doc/restore-registration/fn_port.json
  ./usr/share/doc/restore-registration/hardware.json
)
listed=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in "${want_files[@]}"; do
  grep -qxF "$f" <<<"$listed" || fail "the package lacks $f"
done
echo "$listed"
dpkg-deb -f "$deb" Package Version Architecture Depends
[ "$(dpkg-deb -f "$deb" Package)" = restore-registration ] || fail "package name"
version=${name#restore_registration_}
version=${version%%_*}
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
# dpkg-shlibdeps names the packages of the shared libraries the binary links, most with the
# least version whose symbols it uses.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for lib in libc6 libstdc++6 libsqlite3-0 libfmt9 liblua5.4-0 libre2-9 libgmp10 zlib1g libuuid1; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
grep -qE "(^|, )libc6 \(>= 2\.[0-9]+\)" <<<"$depends" || fail "Depends: no version of libc6"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/restore_registration
file "$binary" | grep -qF ", stripped" || fail "the binary is not stripped"
# The manual page shows every option the utility takes (the native build asks the binary for
# its usage; a cross build's cannot run here, and its page is the same file).
page=$root/usr/share/man/man1/restore_registration.1.gz
if [ -n "$fnsim" ]; then
  options=$("$binary" -h 2>&1 | sed -n 's/^  \(-[a-z-]*\).*/\1/p' || true)
else
  options="-doc-db -table-db -keep -list -report -export -undo -no-power -port -from -capture -help"
fi
[ -n "$options" ] || fail "no options in the usage text"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>"$scratch/man.err") || fail "man -l: $(cat "$scratch/man.err")"
[ -s "$scratch/man.err" ] && fail "man -l warns: $(cat "$scratch/man.err")"
for o in $options; do
  grep -qE -- "(^|[ ,])$o( |,|\$)" <<<"$manual" || fail "the manual page does not show $o"
done
grep -qF "EXIT STATUS" <<<"$manual" || fail "the manual page has no exit statuses"

# lintian finds nothing to say but what packaging/lintian-suppressed-tags names (each explained in
# the README).
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning --suppress-tags-from-file \
    "$(dirname "$0")/../../packaging/lintian-suppressed-tags" "$deb" >"$scratch/lintian.txt" 2>&1; then
    cat "$scratch/lintian.txt" >&2
    fail "lintian"
  fi
  cat "$scratch/lintian.txt"
else
  fail "lintian is not installed (scripts/setup.sh installs it)"
fi

if [ -z "$fnsim" ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "package $name: holds the binary, its manual page, the README and the samples; lintian is content"
  exit 0
fi

# The demo, in a working directory holding the package's samples; fnsim points fn_port.json at
# its terminal and keeps the other keys.
work=$scratch/work
mkdir "$work"
cp "$root/usr/share/doc/restore-registration/hardware.json" \
  "$root/usr/share/doc/restore-registration/fn_port.json" "$work/"
status=0
(cd "$work" && "$fnsim" --scenario "$scenario" --run -- "$binary" -keep) \
  </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
# The compiled-in version.json is the package's version.
IFS=. read -r major minor build_number <<<"$version"
grep -qF "info Version: {Release:[$major $minor] Build:$build_number " "$scratch/err.txt" ||
  fail "the program's version is not $version"
grep -qF "debug Hardware configuration: {" "$scratch/err.txt" || fail "hardware.json not read"
grep -qE "debug FN port configuration: \{Name:/dev/pts/[0-9]+ Speed:115200 Timeout:600\}" \
  "$scratch/err.txt" || fail "fn_port.json not read"
grep -qF "Результат:" "$scratch/out.txt" || fail "no result"
grep -qF "Таблица 200" "$scratch/out.txt" || fail "no table 200"
grep -qF 'Ромашка' "$work/data/100_1_6.tbl" || fail "table 100, field 6 not saved"
if [ "$failures" -ne 0 ]; then
  echo "--- standard output" >&2
  cat "$scratch/out.txt" >&2
  echo "--- standard error" >&2
  tail -40 "$scratch/err.txt" >&2
  exit 1
fi
echo "package $name: unpacked and ran the demo"
