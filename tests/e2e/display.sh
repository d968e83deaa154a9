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
    # Xvfb picks a free display itself and writes its number to the descriptor it is given.
    exec 3>"$state/display.fd"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    exec 3>&-
    for _ in $(seq 600); do
      [ -s "$state/display.fd" ] && break
      sleep 0.1
    done
    number=$(tr -dc 0-9 <"$state/display.fd")
    if [ -z "$number" ]; then
      echo "Xvfb did not start:" >&2
      cat "$state/xvfb.log" >&2
      exit 1
    fi
    echo ":$number" >"$state/display"
    DISPLAY=":$number" openbox --sm-disable >"$state/openbox.log" 2>&1 &
    echo $! >"$state/openbox.pid"
    # shellcheck source=windowmanager.sh
    . "$(dirname "$0")/windowmanager.sh"
    DISPLAY=":$number" wait_for_window_manager 60
    echo "display :$number"
    ;;
  run)
    shift 2
    DISPLAY=$(cat "$state/display")
    export DISPLAY QT_QPA_PLATFORM=xcb
    exec "$@"
    ;;
  stop)
    for name in openbox xvfb; do
      if [ -f "$state/$name.pid" ]; then
        kill "$(cat "$state/$name.pid")" 2>/dev/null || true
        rm -f "$state/$name.pid"
      fi
    done
    ;;
  *)
    echo "usage: display.sh start|run|stop STATE [CMD...]" >&2
    exit 2
    ;;
esac
