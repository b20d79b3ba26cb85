# Sourced by the scripts that need an X display: when none is set, starts Xvfb on a free
# display number for the rest of the calling script and stops it when that script exits.
# -noreset keeps the server up between clients (it would otherwise reset as the last one
# disconnects, and a window opened right after another closed could fail).
QV_XVFB_PID=""
qv_stop_xvfb() { [ -n "$QV_XVFB_PID" ] && kill "$QV_XVFB_PID" 2>/dev/null || true; }
if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  QV_XVFB_PID=$!
  trap qv_stop_xvfb EXIT
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo "started Xvfb on $DISPLAY"
fi
