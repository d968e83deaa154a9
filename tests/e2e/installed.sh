#!/usr/bin/env bash
# The installed program started as the desktop's menu starts it, from its installed place, on the
# display of the e2e tests with a fresh HARVEX_HOME: it must find its program folder beside itself
# (no HARVEX_PROGRAM_FOLDER), ask the language, install the world base chart with the installed
# chart installer and show its main window; it ends when its window is closed.
#   installed.sh PREFIX PICTURES
set -euo pipefail
prefix=${1:?usage: installed.sh PREFIX PICTURES}
pictures=${2:?usage: installed.sh PREFIX PICTURES}
mkdir -p "$pictures"
home=$(mktemp -d)
log="$home/harvex.log"
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$home"
}
trap cleanup EXIT
unset HARVEX_PROGRAM_FOLDER
# Started by its name on the path, from another folder, as the menu entry's Exec line does.
cd /
HARVEX_HOME=$home PATH="$prefix/bin:$PATH" harvex >"$log" 2>&1 &
pid=$!
# shellcheck source=firststart.sh
. "$(dirname "$0")/firststart.sh"

# The first start asks the language: English is chosen and OK is the default button.
language=$(window 30 "Harvex")
sleep 0.5
import -window root "$pictures/installed-1-language.png"
xdotool windowactivate --sync "$language" key --clearmodifiers Return

confirm_disclaimer

# The world base chart, installed from the installed program folder by the installed chart
# installer, is recorded in the settings store and shown.
charts="$prefix/share/harvex/Charts/World/"
deadline=$((SECONDS + 60))
until grep -aqF "$charts" "$home"/config/registry.sqlite* 2>/dev/null; do
  ((SECONDS < deadline)) || { echo "the world base chart was not installed from $charts" >&2; cat "$log" >&2; exit 1; }
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.2
done
sleep 2
# The main window has the focus once the disclaimer is gone: Alt+F4 goes to the window manager.
main=$(xdotool getactivewindow)
name=$(xdotool getwindowname "$main" 2>/dev/null || true)
[ "$name" = "Harvex 4" ] || { echo "the active window is '$name', not the main window" >&2; import -window root "$pictures/installed-2-main.png"; exit 1; }
import -window root "$pictures/installed-2-main.png"
xdotool key alt+F4
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end when its window was closed" >&2
  exit 1
fi
wait "$pid" || { echo "the program ended with an error:" >&2; cat "$log" >&2; exit 1; }
pid=
# The chart installer that ran is the installed one, beside the program.
grep -aqF "$prefix/bin" "$home"/config/registry.sqlite* || { echo "the chart installer beside the program did not run" >&2; exit 1; }
echo "the installed program found its folder, installed the world chart and ended"
