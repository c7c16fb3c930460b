# Sourced by the scripts that drive the program in a real terminal: a
# private tmux server and a work folder, both gone when the script ends, and
# the few looks at the screen that they share. Set `poll` (seconds between
# looks) before sourcing to look more often; `pane` names the session that
# the looks read, "m" unless a script sets another.

socket=szamolas-$(basename "$0")-$$
work=$(mktemp -d)
poll=${poll:-0.1}
pane=m
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The pane's text; empty while there is no pane.
screen() { tmux_ capture-pane -p -t "$pane" 2>/dev/null || true; }
screen_has() { screen | grep -q -- "$1"; }

# Waits until TEXT shows, for SECONDS (30) at most; else the script fails
# with the last screen.
wait_for() {
  local deadline=$(( $(date +%s) + ${2:-30} ))
  until screen_has "$1"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "timed out waiting for: $1" >&2
      screen >&2
      exit 1
    fi
    sleep "$poll"
  done
}

# The value of the task on the screen's row 13, worked out as a pupil would.
task_value() {
  local line
  line=$(screen | sed -n 13p | tr -d ' ')
  line=${line%%=*}
  echo $(( ${line//[^0-9+*()-]/} ))
}
