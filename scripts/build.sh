#!/usr/bin/env bash
# Configures and builds.
#   scripts/build.sh             everything (program, tests, benchmarks) into build/
#   scripts/build.sh --program   only the program and its folder build/HVXR/
#   scripts/build.sh --sanitize  the program and the tests with address and undefined-behaviour
#                                checks into build-sanitize/ (no benchmarks)
# HV_WERROR=ON in the environment makes every compiler warning an error (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
options=()
target=()
case "${1:-}" in
  --program) target=(--target hvxr) ;;
  # Light optimisation and line tables only: the checked build compiles and runs faster, and its
  # reports still name file and line.
  --sanitize) dir=build-sanitize; options=(-DHV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1") ;;
  "") ;;
  *) echo "usage: scripts/build.sh [--program|--sanitize]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR="${HV_WERROR:-OFF}" "${options[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${target[@]}"
