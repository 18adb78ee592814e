#!/usr/bin/env bash
# Installs the Debian packages that Morvel's build, tests and benchmarks need.
# Idempotent: does nothing when every package is present; runs `apt-get update`
# only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libtbb-dev
  libocct-visualization-dev libgl1-mesa-dri xvfb xauth
  nlohmann-json3-dev zlib1g-dev libpng-dev libcurl4-openssl-dev libqrencode-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 qpdf poppler-utils python3-ezdxf python3-pil pngcheck zbar-tools csvkit assimp-utils
  python3-jsonschema
  # node runs the test readers from the npm registry (tests/node); npm itself
  # is added below when no npm is on PATH.
  nodejs
  # LinuxCNC's stand-alone G-code interpreter rs274, which reads
  # every posted program in the tests (about 130 packages with its own).
  linuxcnc-uspace
  # The render command's key store (the Secret Service through libsecret) and
  # its tests: a private session bus, a keyring daemon, secret-tool to read
  # the key back, openssl for the loopback stand-in's test certificate.
  libsecret-1-dev libsecret-tools gnome-keyring dbus openssl
  # The render client reads back every image it is answered with.
  libjpeg62-turbo-dev libwebp-dev
)
# The fuzz targets (cmake -DMORVEL_FUZZ=ON, docs/fuzzing.md) need clang and
# its libFuzzer and sanitizer runtimes: only when asked for, with MORVEL_FUZZ=1
# in the environment or --fuzz.
if [ "${MORVEL_FUZZ:-0}" = "1" ] || [ "${MORVEL_FUZZ:-}" = "ON" ] || [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
# Debian's nodejs only suggests npm, so --no-install-recommends leaves it out.
# A nodejs that carries its own npm (NodeSource's) conflicts with Debian's npm
# package: then the npm on PATH is the one to use.
if ! command -v npm >/dev/null 2>&1 && ! installed npm; then
  missing+=(npm)
fi

# The test readers from the npm registry, pinned in tests/node/package.json.
READERS=(gltf-validator gcode-toolpath)

# Installs the npm readers into tests/node/node_modules when one is absent.
# Every test that reads an output with one of them fails without it, so a
# reader that cannot be installed fails this script, naming it.
install_test_readers() {
  local dir r absent=()
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/node"
  for r in "${READERS[@]}"; do
    [ -d "$dir/node_modules/$r" ] || absent+=("$r")
  done
  [ ${#absent[@]} -eq 0 ] && return 0
  if ! command -v npm >/dev/null 2>&1; then
    echo "Cannot install the test readers ${absent[*]} (tests/node): npm is not on PATH" >&2
    return 1
  fi
  # npm keeps its cache and logs beside the readers, not in the home folder.
  if ! (cd "$dir" && NPM_CONFIG_CACHE="$dir/node_modules/.npm-cache" NPM_CONFIG_UPDATE_NOTIFIER=false \
        npm install --no-audit --no-fund --silent); then
    echo "Cannot install the test readers ${absent[*]} (tests/node): npm install failed" >&2
    return 1
  fi
  absent=()
  for r in "${READERS[@]}"; do
    [ -d "$dir/node_modules/$r" ] || absent+=("$r")
  done
  if [ ${#absent[@]} -ne 0 ]; then
    echo "Cannot install the test readers ${absent[*]} (tests/node): npm install left them out" >&2
    return 1
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_test_readers || exit 1
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_test_readers || exit 1
