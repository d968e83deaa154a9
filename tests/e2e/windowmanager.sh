# shellcheck shell=bash
# Shared by the end-to-end scripts that start a virtual screen with a window manager; sourced, not
# run.

desktop_xvfb=${desktop_xvfb:-} desktop_wm=${desktop_wm:-}

# Waits up to $1 seconds until the window manager on $DISPLAY has started: it announces in
# _NET_SUPPORTED what the scripts use (activating windows, the work area, frame extents) and has
# set the work area. Before that, xdotool's windowactivate fails and the script ends. With $2, the
# window manager's process: its end is a failure at once, not after the wait.
wait_for_window_manager() {
  local deadline=$((SECONDS + $1)) wm=${2:-} supported
  while ((SECONDS < deadline)); do
    supported=$(timeout 10 xprop -root _NET_SUPPORTED 2>/dev/null || true)
    if [[ $supported == *_NET_ACTIVE_WINDOW* && $supported == *_NET_WORKAREA* &&
      $supported == *_NET_FRAME_EXTENTS* ]] &&
      timeout 10 xprop -root _NET_WORKAREA 2>/dev/null | grep -q =; then
      return 0
    fi
    if [ -n "$wm" ] && ! kill -0 "$wm" 2>/dev/null; then
      echo "the window manager on $DISPLAY ended before it started" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "the window manager on $DISPLAY did not start within $1 s" >&2
  return 1
}

# Ends the processes $@ (not necessarily this shell's children) and waits until they are gone: an
# Xvfb that is still ending holds its display and its sockets, which the next screen must not meet.
end_processes() {
  local p
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  wait_for_end 300 "$@" && return 0
  for p in "$@"; do kill -9 "$p" 2>/dev/null || true; done
  wait_for_end 100 "$@" || true
}

# Waits up to $1 tenths of a second until none of the processes $2... runs; 1 when some still does.
wait_for_end() {
  local tenths=$1 p alive
  shift
  for _ in $(seq "$tenths"); do
    alive=0
    for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
    ((alive)) || return 0
    sleep 0.1
  done
  return 1
}

# Starts a virtual screen of $1 (WIDTHxHEIGHT) and openbox on it, with openbox's extra arguments
# after $2, the folder for the logs. Sets DISPLAY (exported), desktop_xvfb and desktop_wm (the
# processes). Tries three times: a screen whose server or window manager does not come up (a
# display number another test's server still held while ending) is ended, its logs printed, and a
# new one started. Returns 1 when all three failed.
start_desktop() {
  local size=$1 logs=$2 try number geometry
  shift 2
  mkdir -p "$logs"
  for try in 1 2 3; do
    desktop_xvfb='' desktop_wm=''
    : >"$logs/display.fd"
    # Xvfb picks a free display itself and writes its number to the descriptor it is given once
    # it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$logs/display.fd" >"$logs/xvfb.log" 2>&1 &
    desktop_xvfb=$!
    for _ in $(seq 600); do
      [ -s "$logs/display.fd" ] && break
      kill -0 "$desktop_xvfb" 2>/dev/null || break
      sleep 0.1
    done
    number=$(tr -dc 0-9 <"$logs/display.fd")
    if [ -n "$number" ]; then
      export DISPLAY=":$number"
      # The server on that display is ours: it has our screen's size.
      geometry=$(timeout 10 xwininfo -root 2>/dev/null | sed -n 's/^ *-geometry \([0-9]*x[0-9]*\).*/\1/p')
      if [ "$geometry" = "$size" ]; then
        openbox --sm-disable "$@" >"$logs/openbox.log" 2>&1 &
        desktop_wm=$!
        if wait_for_window_manager 60 "$desktop_wm"; then
          echo "$try" >"$logs/tries"
          return 0
        fi
      else
        echo "the server on $DISPLAY is not the ${size} screen just started (it is '${geometry}')" >&2
      fi
    else
      echo "Xvfb gave no display number" >&2
    fi
    echo "-- try $try: Xvfb (process $desktop_xvfb, $(kill -0 "$desktop_xvfb" 2>/dev/null && echo running || echo ended)) said:" >&2
    cat "$logs/xvfb.log" >&2
    if [ -n "$desktop_wm" ]; then
      echo "-- openbox (process $desktop_wm, $(kill -0 "$desktop_wm" 2>/dev/null && echo running || echo ended)) said:" >&2
      cat "$logs/openbox.log" >&2
    fi
    echo "-- load: $(cat /proc/loadavg); X servers: $(pgrep -a Xvfb | tr '\n' ';')" >&2
    end_processes $desktop_wm $desktop_xvfb
    cp "$logs/xvfb.log" "$logs/xvfb-try$try.log"
    [ -n "$desktop_wm" ] && cp "$logs/openbox.log" "$logs/openbox-try$try.log"
  done
  return 1
}

# Ends what start_desktop started and waits for it.
stop_desktop() {
  end_processes $desktop_wm $desktop_xvfb
  desktop_wm='' desktop_xvfb=''
}
