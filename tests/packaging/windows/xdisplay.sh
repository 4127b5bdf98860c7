# Sourced: starts Xvfb and openbox on a free display for Wine's windows;
# stop_display ends them. Sets DISPLAY.
start_display() {
  command -v Xvfb >/dev/null && command -v openbox >/dev/null || return 77
  local n
  for n in $(seq 91 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  openbox_pid=$!
  sleep 1
}
stop_display() {
  [ -n "${openbox_pid:-}" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  openbox_pid= xvfb_pid=
  return 0
}
