# Sourced by tools/test.sh and tools/run.sh after they set the array
# `packages`: installs the missing ones with apt-get, as root or through
# sudo, and otherwise names them and exits. Only this step needs root: when
# the script was started with sudo by a user who owns the checkout, it then
# starts itself again as that user (with the same arguments), so that no
# folder of the checkout ends up owned by root.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  elif command -v sudo >/dev/null; then
    echo "Installing ${missing[*]} with sudo"
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
if [[ $(id -u) -eq 0 && -n ${SUDO_USER:-} && $SUDO_USER != root &&
      $(stat -c %U "$here") == "$SUDO_USER" ]]; then
  echo "== Going on as $SUDO_USER, who owns the checkout"
  exec sudo -u "$SUDO_USER" env TOLVEX_QUICK="${TOLVEX_QUICK:-}" TOLVEX_CAPTURE_DIR="${TOLVEX_CAPTURE_DIR:-}" \
       BUILD_DIR="${BUILD_DIR:-}" TOLVEX_DEMO_PREFIX="${TOLVEX_DEMO_PREFIX:-}" FUZZ_SECONDS="${FUZZ_SECONDS:-}" \
       "$0" "$@"
fi
