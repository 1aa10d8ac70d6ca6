#!/usr/bin/env bash
# Registers a desktop entry that opens orbvane:// links with this checkout's build, so a link
# opened in the desktop reaches it as its argument. It is the installed game's entry
# (packaging/orbvane.desktop.in) pointed at the build and hidden from the menu; its own name
# keeps it from hiding or doubling an installed game's menu entry. Safe to run again and in
# CI: without a desktop database or xdg-mime it only writes the entry and says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${ORBVANE_BINARY:-$root/build/release/app/orbvane}"
app_id=$(sed -n 's/^set(ORBVANE_APP_ID "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt")
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$apps/orbvane-url.desktop"
mkdir -p "$apps"
case "$binary" in
  *$'\n'* | *$'\r'*) echo "register-url-scheme: the program's path has a line break; a desktop entry cannot hold it" >&2; exit 1 ;;
esac
# The Exec value: a percent sign is doubled (it starts field codes); the path is quoted only
# when it holds a character the desktop entry format reserves, since simpler launchers (the
# xdg-open of Debian 12) run a quoted path with its quotes. Inside quotes \ " ` $ take a
# backslash, and every backslash is then doubled by the format's string escapes.
exec_path=${binary//%/%%}
reserved=$' \t"\'\\><~|&;$*?#`()'
if [[ "$exec_path" == *["$reserved"]* ]]; then
  quoted=$(printf '%s' "$exec_path" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
  exec_path="\"$quoted\""
fi
tmp="$(mktemp "$apps/.orbvane-url.XXXXXX")"
template=$(<"$root/packaging/orbvane.desktop.in")
template=${template//@ORBVANE_EXEC@/"$exec_path"}
template=${template//@ORBVANE_APP_ID@/"$app_id"}
printf '%s\nNoDisplay=true\n' "$template" >"$tmp"
mv -f "$tmp" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database "$apps" >/dev/null 2>&1 || true; fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default orbvane-url.desktop x-scheme-handler/orbvane >/dev/null 2>&1 || echo "register-url-scheme: xdg-mime could not set the handler; the entry is at $entry"
else
  echo "register-url-scheme: no xdg-mime here; wrote $entry only"
fi
