#!/usr/bin/env bash
# `make build` and the sanitizer builds compile without a warning: a
# newcomer reads any as a fault. The sources where GCC once warned, each
# compiled as the build type that warned compiles it (its optimisation and
# instrumentation), with warnings as errors.
#
#   tests/warnings_test.sh path/to/g++ path/to/source
set -uo pipefail
cxx=$1
src=$2
failures=0

# source, then the build type's flags
compile() {
  local source=$1 out
  shift
  if ! out=$("$cxx" -std=c++20 -Wall -Wextra -Werror "$@" -I"$src" -I"$src/tests" -c "$src/$source" -o /dev/null 2>&1); then
    echo "FAILED: $source warns with $*"
    echo "$out" | grep -e 'error' | head -5
    failures=$((failures + 1))
  fi
}

release=(-O3 -DNDEBUG)
sanitize=(-O2 -g -DNDEBUG -fsanitize=address,undefined -fno-omit-frame-pointer -fPIC)
tsan=(-O2 -g -DNDEBUG -fsanitize=thread -fno-omit-frame-pointer)
for flags in release sanitize tsan; do
  declare -n set=$flags
  compile tests/notation_test.cpp "${set[@]}"
  compile search/deeptable.cpp "${set[@]}"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures compilation(s) warned"
  exit 1
fi
echo "no warnings"
