#!/usr/bin/env bash
# The first start of the installed program on screens of several sizes, each a virtual screen of
# its own with a window manager: the main window, its frame (title bar and borders) included, must
# lie inside the work area the window manager gives (_NET_WORKAREA), so that neither its title
# bar nor its status bar is cut. One screen has a work area smaller than the screen (the window
# manager keeps margins, as a desktop panel would). A picture of each screen is kept.
#   firstwindow.sh PREFIX PICTURES
set -euo pipefail
prefix=${1:?usage: firstwindow.sh PREFIX PICTURES}
pictures=${2:?usage: firstwindow.sh PREFIX PICTURES}
mkdir -p "$pictures"
work=$(mktemp -d)
pid=
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  pid=
  stop_desktop
}
cleanup() {
  stop
  rm -rf "$work"
}
trap cleanup EXIT
unset HARVEX_PROGRAM_FOLDER
# shellcheck source=firststart.sh
. "$(dirname "$0")/firststart.sh"
# shellcheck source=windowmanager.sh
. "$(dirname "$0")/windowmanager.sh"

# The window manager's settings with the work area's margins (top right bottom left).
rc() {
  local top=$1 right=$2 bottom=$3 left=$4
  cat >"$work/rc.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>$top</top><bottom>$bottom</bottom><left>$left</left><right>$right</right></margins>
</openbox_config>
EOF
}

# left top width height of window $1 with the frame the window manager put around it, and the
# frame's top (the title bar).
frame() {
  local id=$1 info x y w h extents l r t b
  info=$(xwininfo -id "$id")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) $t"
}

fail=0
# width height margins(top right bottom left)
for screen in "1920 1080 0 0 0 0" "1366 768 0 0 0 0" "1024 700 0 0 0 0" "1366 768 24 0 32 0"; do
  read -r width height mt mr mb ml <<<"$screen"
  name="${width}x${height}"
  ((mt + mr + mb + ml > 0)) && name="$name-margins"
  rc "$mt" "$mr" "$mb" "$ml"
  # The logs of each screen's server and window manager are kept beside its picture.
  if ! start_desktop "${width}x${height}" "$pictures/firstwindow-$name" --config-file "$work/rc.xml"; then
    echo "$name: no screen with a window manager in three tries" >&2
    exit 1
  fi
  read -r ax ay aw ah <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ' ' | cut -d, -f1-4 | tr , ' ')"

  home=$(mktemp -d -p "$work")
  log=$home/harvex.log
  (cd / && HARVEX_HOME=$home PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=xcb exec harvex >"$log" 2>&1) &
  pid=$!
  language=$(window 30 "Harvex")
  sleep 0.5
  xdotool windowactivate --sync "$language" key --clearmodifiers Return
  confirm_disclaimer
  main=$(window 10 "^Harvex 4$")
  # The window has settled once its frame stays where it is.
  last= same=0
  for _ in $(seq 50); do
    now=$(frame "$main")
    if [ "$now" = "$last" ]; then ((++same)); else same=0; fi
    ((same >= 4)) && break
    last=$now
    sleep 0.2
  done
  import -window root "$pictures/firstwindow-$name.png"
  read -r fx fy fw fh ft <<<"$now"
  echo "$name: work area $ax,$ay ${aw}x$ah; window with its frame $fx,$fy ${fw}x$fh (title bar $ft px)"
  if ((ft <= 0)); then
    echo "  the window manager gave the window no frame" >&2
    fail=1
  fi
  if ((fx < ax || fy < ay || fx + fw > ax + aw || fy + fh > ay + ah)); then
    echo "  the window with its frame does not lie inside the work area" >&2
    fail=1
  fi
  # Not a small window in a corner either: it takes most of the work area.
  if ((fw * 10 < aw * 9 || fh * 10 < ah * 9)); then
    echo "  the window takes less than nine tenths of the work area" >&2
    fail=1
  fi
  xdotool key --window "$main" alt+F4 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  stop
done
exit $fail
