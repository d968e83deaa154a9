#!/usr/bin/env bash
# A desktop for the end-to-end tests: a virtual screen on a free display with a window manager.
#   display.sh start STATE      starts both; STATE/display names the display
#   display.sh run STATE CMD..  runs CMD on that display with Qt's X11 platform
#   display.sh stop STATE       ends what start started
set -euo pipefail
action=${1:?usage: display.sh start|run|stop STATE [CMD...]}
state=${2:?usage: display.sh start|run|stop STATE [CMD...]}
case "$action" in
  start)
    "$0" stop "$state"
    mkdir -p "$state"
    # shellcheck source=windowmanager.sh
    . "$(dirname "$0")/windowmanager.sh"
    start_desktop 1600x1000 "$state"
    echo "$desktop_xvfb" >"$state/xvfb.pid"
    echo "$desktop_wm" >"$state/openbox.pid"
    echo "$DISPLAY" >"$state/display"
    echo "display $DISPLAY"
    ;;
  run)
    shift 2
    DISPLAY=$(cat "$state/display")
    export DISPLAY QT_QPA_PLATFORM=xcb
    exec "$@"
    ;;
  stop)
    # shellcheck source=windowmanager.sh
    . "$(dirname "$0")/windowmanager.sh"
    pids=()
    for name in openbox xvfb; do
      if [ -f "$state/$name.pid" ]; then
        pids+=("$(cat "$state/$name.pid")")
        rm -f "$state/$name.pid"
      fi
    done
    end_processes "${pids[@]}"
    ;;
  *)
    echo "usage: display.sh start|run|stop STATE [CMD...]" >&2
    exit 2
    ;;
esac
