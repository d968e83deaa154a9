# Shared by the end-to-end scripts that start a window manager; sourced, not run.

# Waits up to $1 seconds until the window manager on $DISPLAY has started: it announces in
# _NET_SUPPORTED what the scripts use (activating windows, the work area, frame extents) and has
# set the work area. Before that, xdotool's windowactivate fails and the script ends.
wait_for_window_manager() {
  local deadline=$((SECONDS + $1)) supported
  while ((SECONDS < deadline)); do
    supported=$(xprop -root _NET_SUPPORTED 2>/dev/null || true)
    if [[ $supported == *_NET_ACTIVE_WINDOW* && $supported == *_NET_WORKAREA* &&
      $supported == *_NET_FRAME_EXTENTS* ]] &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q =; then
      return 0
    fi
    sleep 0.1
  done
  echo "the window manager on $DISPLAY did not start within $1 s" >&2
  return 1
}
