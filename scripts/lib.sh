# Shared set-up for the demo and test commands: system packages, virtual environments, display.
# Sourced, not run.

DESKWAND_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the Debian packages that are missing (as root; with sudo otherwise).
ensure_apt_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "==> installing system packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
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

# Starts Xvfb on a free display when DISPLAY is unset; exports DISPLAY.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    DESKWAND_XVFB_PID=$!
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.05
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      trap 'kill "$DESKWAND_XVFB_PID" 2>/dev/null || true' EXIT
      return 0
    fi
    kill "$DESKWAND_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}
