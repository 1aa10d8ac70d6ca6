#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks what a desktop gets: the installed game
# starts from an unrelated folder with a fresh data directory and finds its own assets, the
# desktop entry and AppStream file validate, the icons are whole PNGs of their sizes, and
# missing assets end the game with one clear line.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli python3; do
  command -v "$tool" >/dev/null || { echo "install test: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*"; exit 1; }

DESTDIR="$work/root" cmake --install "$build" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
prefix="$work/root$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
app_id=$(sed -n 's/^ORBVANE_APP_ID:STRING=//p' "$build/CMakeCache.txt")
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
for f in bin/orbvane share/orbvane/scene.json share/orbvane/settings.json share/orbvane/fonts/DejaVuSans.ttf \
  share/orbvane/fonts/DejaVuSans-Bold.ttf share/orbvane/fonts/DejaVu-LICENSE share/doc/orbvane/copyright \
  share/man/man6/orbvane.6.gz; do
  [ -s "$prefix/$f" ] || fail "nothing installed at $f"
done

# The menu entry: valid, in Games, with our icon, handing orbvane:// links to the game.
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
grep -qx 'MimeType=x-scheme-handler/orbvane;' "$desktop" || fail "the entry does not handle orbvane:// links"
grep -qE '^Categories=(.*;)?Game;' "$desktop" || fail "the entry is not in the Games menu"
grep -q '^NoDisplay' "$desktop" && fail "the entry is hidden from the menu"
grep -qx "Icon=$app_id" "$desktop" || fail "the entry does not name the icon $app_id"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ "$exec_line" == /*' %u' ]] || fail "Exec is not the installed program taking the link (%u): $exec_line"
# The checkout's link handler is the same entry, hidden, pointed at a build.
HOME="$work/home" XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/config" ORBVANE_BINARY="$work/a dir/orbvane" \
  bash "$(dirname "$0")/../../scripts/register-url-scheme.sh" >/dev/null
checkout_entry="$work/xdg/applications/orbvane-url.desktop"
desktop-file-validate "$checkout_entry" || fail "desktop-file-validate rejects the checkout's link handler"
grep -qx "Exec=\"$work/a dir/orbvane\" %u" "$checkout_entry" && grep -qx 'NoDisplay=true' "$checkout_entry" &&
  grep -qx 'MimeType=x-scheme-handler/orbvane;' "$checkout_entry" || fail "the checkout's link handler is not the hidden entry for the build"

appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" || { cat "$work/appstream.log"; fail "appstreamcli rejects the metainfo"; }

# Icons: every size is a PNG whose chunks are whole and whose pixels decode to that size.
python3 - "$prefix/share/icons/hicolor" "$app_id" <<'PY'
import struct, sys, zlib
root, name = sys.argv[1], sys.argv[2]
for size in (48, 64, 128, 256, 512):
    path = f"{root}/{size}x{size}/apps/{name}.png"
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, idat, ihdr, chunks = 8, b"", None, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"{path}: {kind} chunk is damaged"
        chunks.append(kind)
        if kind == b"IHDR": ihdr = struct.unpack(">IIBBBBB", body)
        if kind == b"IDAT": idat += body
        pos += 12 + length
    assert chunks[0] == b"IHDR" and chunks[-1] == b"IEND", f"{path}: chunks out of order"
    width, height, depth, colour = ihdr[:4]
    assert (width, height) == (size, size), f"{path}: {width}x{height}, not {size}x{size}"
    assert (depth, colour) == (8, 6), f"{path}: not 8-bit RGBA"
    assert len(zlib.decompress(idat)) == height * (1 + width * 4), f"{path}: pixels missing"
PY

# The installed game, from an unrelated folder, with a fresh data directory and no checkout
# on its way: the command of the menu entry, given a link as the desktop would.
mkdir "$work/elsewhere"
(
  cd "$work/elsewhere"
  "$work/root${exec_line% %u}" --headless --frames 30 --data-dir "$work/data" \
    --screenshot "$work/shot.png" 'orbvane://play?theme=2' >/dev/null 2>"$work/run.err"
) || { cat "$work/run.err"; fail "the installed game did not run"; }
[ -s "$work/shot.png" ] || fail "the installed game wrote no screenshot"
grep -E ' (ERROR|WARNING) ' "$work/data/orbvane.log" && fail "the installed game logged problems"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z INFO Orbvane .* started$' \
  "$work/data/orbvane.log" || fail "the log lines carry no time stamp and severity"

# Without its assets: one clear line and a failing exit code, not a crash.
mkdir -p "$work/lone/bin" "$work/empty"
cp "$prefix/bin/orbvane" "$work/lone/bin/"
for args in "" "--assets $work/empty" "--assets $work/missing"; do
  set +e
  (cd "$work/elsewhere" && "$work/lone/bin/orbvane" --headless --frames 3 --data-dir "$work/data2" $args \
    >/dev/null 2>"$work/lone.err")
  status=$?
  set -e
  if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then fail "without assets ($args) the exit code is $status"; fi
  [ "$(wc -l <"$work/lone.err")" -eq 1 ] && grep -q 'ERROR Assets: ' "$work/lone.err" ||
    { cat "$work/lone.err"; fail "without assets ($args) the game does not say so in one line"; }
done
echo "install test: passed"
