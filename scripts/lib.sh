# Shared set-up for the demo and test commands: system packages, virtual environments, display.
# Sourced, not run.

DESKWAND_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the Debian packages that are missing (as root; with sudo otherwise), each apt step
# with a time limit.
ensure_apt_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "==> installing system packages: ${missing[*]}"
  timeout 600 $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive timeout 900 $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Finds an interpreter of the given minor version (pyenv's first, then PATH).
find_python() {
  local want="$1" candidate
  for candidate in /root/.pyenv/versions/"$want".*/bin/python "$HOME"/.pyenv/versions/"$want".*/bin/python \
                   "$(command -v "python$want" 2>/dev/null)"; do
    if [ -x "$candidate" ] && "$candidate" -c 'import tkinter' 2>/dev/null; then
      echo "$candidate"; return 0
    fi
  done
  return 1
}

# Creates (or reuses) .venv-<version> and installs the project with the given extras into it.
# Prints the venv's python path on the last line.
ensure_venv() {
  local version="$1" extras="$2" python venv
  python="$(find_python "$version")" || { echo "no Python $version with tkinter found" >&2; return 1; }
  venv="$DESKWAND_ROOT/.venv-$version"
  [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
  "$venv/bin/python" -m pip install -q --upgrade pip >/dev/null 2>&1 || true
  echo "==> building and installing deskwand for Python $version" >&2
  "$venv/bin/python" -m pip install -q "$DESKWAND_ROOT$extras" >&2
  echo "$venv/bin/python"
}

# Starts a private Xvfb (1920x1080x24, no TCP) and waits at most $1 seconds (default 10) until it
# accepts connections; exports DISPLAY and sets DESKWAND_XVFB_PID (the caller stops it). With
# -displayfd the server itself takes the first free display number (under its own lock file) and
# writes it once it is ready, so concurrent runs never start on the same number.
# The Python scripts and the test suite use scripts/xvfb.py, which does the same.
start_xvfb() {
  local limit="${1:-10}" numbers tries
  numbers="$(mktemp)" || return 1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
  DESKWAND_XVFB_PID=$!
  for ((tries = limit * 20; tries > 0; tries--)); do
    if [ "$(wc -l <"$numbers")" -ge 1 ]; then
      export DISPLAY=":$(head -n 1 "$numbers")"
      rm -f "$numbers"
      return 0
    fi
    kill -0 "$DESKWAND_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$numbers"
  kill "$DESKWAND_XVFB_PID" 2>/dev/null || true
  wait "$DESKWAND_XVFB_PID" 2>/dev/null || true
  DESKWAND_XVFB_PID=""
  echo "could not start Xvfb" >&2
  return 1
}

# Starts Xvfb when there is no working display (stopped when the shell exits); exports DISPLAY.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  start_xvfb 5 || return 1
  trap 'kill "$DESKWAND_XVFB_PID" 2>/dev/null || true' EXIT
}

# Runs one named step of a run and times it. With DESKWAND_STEP_TIMES naming a file, the step's
# nesting depth, name, exit status, wall seconds and path (the names of the steps it runs in,
# joined by "/") are appended to it, for print_step_times; steps run inside a step (a script's
# own steps) are recorded one level deeper.
timed_step() {  # timed_step NAME command...
  local name="$1" started=$SECONDS rc=0 depth="${DESKWAND_STEP_DEPTH:-0}"
  local path="${DESKWAND_STEP_PATH:+$DESKWAND_STEP_PATH/}$1"
  shift
  DESKWAND_STEP_DEPTH=$((depth + 1)) DESKWAND_STEP_PATH="$path" "$@" || rc=$?
  if [ -n "${DESKWAND_STEP_TIMES:-}" ]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$depth" "$name" "$rc" $((SECONDS - started)) "$path" >>"$DESKWAND_STEP_TIMES"
  fi
  return "$rc"
}

# Prints the table of the steps recorded in $1 (see timed_step): each top-level step after the
# steps it ran, indented under it, whichever order steps running side by side ended in.
print_step_times() {  # print_step_times FILE
  [ -s "$1" ] || return 0
  echo "==> wall time of each step"
  awk -F'\t' '{ line[NR] = $0; depth[NR] = $1; path[NR] = $5 }
    END {
      for (i = 1; i <= NR; i++) {
        if (depth[i] != 0) continue
        for (j = 1; j <= NR; j++)
          if (depth[j] != 0 && index(path[j], path[i] "/") == 1) show(line[j])
        show(line[i])
      }
    }
    function show(text,   f, indent, k) {
      split(text, f, "\t"); indent = ""
      for (k = 0; k < f[1]; k++) indent = indent "  "
      printf "  %-58s %-5s %6d s\n", indent f[2], (f[3] == 0 ? "ok" : "rc=" f[3]), f[4]
    }' "$1"
}
