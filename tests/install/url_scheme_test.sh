#!/usr/bin/env bash
# scripts/register-url-scheme.sh as the desktop uses it: a link opened with xdg-open itself
# reaches the registered program (a stub that writes down its arguments; the display is only
# named, nothing draws), and a path the entry
# format must quote is written quoted and escaped as the format asks.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v xdg-open >/dev/null || ! command -v xdg-mime >/dev/null; then
  echo "SKIP: xdg-utils is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Registers $1 as the program in a desktop of its own; prints the entry's Exec line.
register() {
  local home="$work/home-$2"
  mkdir -p "$home"
  env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ORBVANE_BINARY="$1" \
    bash "$root/scripts/register-url-scheme.sh" >/dev/null
  grep '^Exec=' "$home/data/applications/orbvane-url.desktop"
}

fail=0
bin="$work/plain/bin"
mkdir -p "$bin"
cat >"$bin/orbvane" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >"$ORBVANE_STUB_OUT"
STUB
chmod +x "$bin/orbvane"
exec_line=$(register "$bin/orbvane" plain)
[ "$exec_line" = "Exec=$bin/orbvane %u" ] || { echo "FAIL: a plain path is written as it is: $exec_line"; fail=1; }
home="$work/home-plain"
env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  DISPLAY=:99 ORBVANE_STUB_OUT="$work/args" xdg-open 'orbvane://play?theme=2' || { echo "FAIL: xdg-open exited $?"; fail=1; }
for _ in $(seq 50); do [ -s "$work/args" ] && break; sleep 0.1; done
got=$(cat "$work/args" 2>/dev/null || true)
[ "$got" = "orbvane://play?theme=2" ] || { echo "FAIL: xdg-open gave the program '$got'"; fail=1; }

# Reserved characters: quoted, with \ " ` $ escaped and every backslash doubled again; % doubled.
exec_line=$(register '/opt/my games/a$b`c"d\e%f/orbvane' odd)
want='Exec="/opt/my games/a\\$b\\`c\\"d\\\\e%%f/orbvane" %u'
[ "$exec_line" = "$want" ] || { echo "FAIL: a reserved path is written $exec_line, not $want"; fail=1; }
[ $fail -eq 0 ] && echo "url scheme: ok"
exit $fail
