# Shared by the end-to-end scripts that start the installed program for the first time; sourced,
# not run. They set $pid (the program) and $log (its output) before calling these.

# Waits up to $1 seconds for a visible window of the program whose name matches $2; prints its id.
window() {
  local deadline=$((SECONDS + $1)) id
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --pid "$pid" --name "$2" 2>/dev/null | tail -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$log" >&2; return 1; }
    sleep 0.2
  done
  echo "no window '$2' within $1 s" >&2
  return 1
}

# The disclaimer over the main window, confirmed with its OK. Its OK takes a key only after a
# while: Return is pressed until the disclaimer is gone.
confirm_disclaimer() {
  local disclaimer pressed=0 active
  disclaimer=$(window 30 "^Disclaimer")
  for _ in $(seq 60); do
    active=$(xdotool getactivewindow getwindowname 2>/dev/null || true)
    if [ "$active" = "Harvex 4" ] && ((pressed)); then break; fi
    if [[ "$active" == Disclaimer* ]]; then
      xdotool key --clearmodifiers Return
      pressed=1
    else
      xdotool windowactivate "$disclaimer" 2>/dev/null || true
    fi
    sleep 0.5
  done
}
