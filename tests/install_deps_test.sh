#!/usr/bin/env bash
# Which Debian packages .ci/install-deps asks for, for each use, as root and
# as anyone else, on a machine that has none of them or some: dpkg-query and
# id are stand-ins on the PATH, apt-get one that fails the test if it is
# ever called, and the dry run keeps the script from installing. Then what
# `make run` and `make install` build, with a stand-in for cmake.
#
#   tests/install_deps_test.sh path/to/.ci/install-deps
set -uo pipefail
script=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# Answers as dpkg-query -W -f='${Status}' does, for the packages named in
# $FAKE_INSTALLED.
cat >"$fake/dpkg-query" <<'EOF'
#!/bin/sh
for asked; do :; done
for pkg in $FAKE_INSTALLED; do
  [ "$pkg" = "$asked" ] && { printf 'install ok installed'; exit 0; }
done
exit 1
EOF
cat >"$fake/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
cat >"$fake/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get called: $*"
exit 99
EOF
chmod +x "$fake"/*

failures=0
# purpose, uid, installed packages, expected exit status, expected output
# (standard output and error together; empty means none).
check() {
  local out status
  out=$(PATH="$fake:$PATH" FAKE_UID=$2 FAKE_INSTALLED=$3 INSTALL_DEPS_DRY_RUN=1 bash "$script" $1 2>&1)
  status=$?
  if [ "$status" != "$4" ] || [ "$out" != "$5" ]; then
    echo "FAILED: install-deps $1 (uid $2, installed: $3)"
    echo "  exit $status, expected $4"
    echo "  output:   $out" | sed '2,$s/^/            /'
    echo "  expected: $5" | sed '2,$s/^/            /'
    failures=$((failures + 1))
  fi
}

build="cmake g++ make libgtest-dev"
bench="libbenchmark-dev time"
fuzz="clang libclang-rt-14-dev llvm"
rest="pgn-extract xboard xvfb fairymax polyglot"
all="$build $bench $fuzz $rest"
installing="Installing the Debian packages for Varnholt's"

# As root on a bare machine: each use installs its own share, no more.
check build 0 "" 0 "$installing build, with what they need: $build
(dry run: apt-get update; apt-get install -y $build)"
check bench 0 "" 0 "$installing bench, with what they need: $build $bench
(dry run: apt-get update; apt-get install -y $build $bench)"
check fuzz 0 "" 0 "$installing fuzz, with what they need: $build $fuzz
(dry run: apt-get update; apt-get install -y $build $fuzz)"
check test 0 "" 0 "$installing test, with what they need: $all
(dry run: apt-get update; apt-get install -y $all)"
check "" 0 "" 0 "$installing test, with what they need: $all
(dry run: apt-get update; apt-get install -y $all)"
# Only what is missing; nothing at all when nothing is.
check build 0 "make cmake" 0 "$installing build, with what they need: g++ libgtest-dev
(dry run: apt-get update; apt-get install -y g++ libgtest-dev)"
check test 0 "$all" 0 ""
check build 0 "$build xboard" 0 ""
# Anyone else is told what to install, and how, without sudo.
check build 1000 "cmake" 1 "Varnholt's build needs Debian packages that are not installed: g++ make libgtest-dev
Install them as root, then run the command again:
  as root: apt-get install g++ make libgtest-dev"
check build 1000 "$build" 0 ""
# A use it does not know is refused.
check play 0 "" 2 "usage: $script [build|bench|fuzz|test]"

# A newcomer's `make run` builds what the game needs and nothing more: the
# program and its book, not the unit tests (a stand-in cmake notes what it
# is asked to build and makes a program that says where it runs).
root=$(cd "$(dirname "$script")/.." && pwd)
cat >"$fake/cmake" <<'EOF'
#!/bin/sh
echo "$*" >>"$FAKE_CMAKE_LOG"
if [ "$1" = --build ]; then
  mkdir -p "$2"
  printf '#!/bin/sh\necho "playing in $(pwd)"\n' >"$2/varnholt"
  chmod +x "$2/varnholt"
fi
EOF
chmod +x "$fake/cmake"
out=$(PATH="$fake:$PATH" FAKE_UID=1000 FAKE_INSTALLED="$build" FAKE_CMAKE_LOG="$fake/cmake.log" \
      make -s --no-print-directory -C "$root" run BUILD_DIR="$fake/build" JOBS=1 </dev/null 2>&1)
# Every build asked for, by its targets; a build without --target builds all.
built=$(grep -e '^--build' "$fake/cmake.log" | sed -e 's/^.*--target //' -e t -e 's/.*/everything/' | tr '\n' ' ')
if [ "$built" != "varnholt opening_book " ] || [ "${out##*$'\n'}" != "playing in $root/run" ]; then
  echo "FAILED: make run built: ${built:-nothing} (expected: varnholt opening_book)"
  echo "  output: $out"
  failures=$((failures + 1))
fi

# `make install` builds only what it installs, the program and its book,
# then puts them under the prefix.
rm -f "$fake/cmake.log"
out=$(PATH="$fake:$PATH" FAKE_UID=1000 FAKE_INSTALLED="$build" FAKE_CMAKE_LOG="$fake/cmake.log" \
      make -s --no-print-directory -C "$root" install BUILD_DIR="$fake/build-install" PREFIX="$fake/prefix" JOBS=1 \
      </dev/null 2>&1)
status=$?
built=$(grep -e '^--build' "$fake/cmake.log" | sed -e 's/^.*--target //' -e t -e 's/.*/everything/' | tr '\n' ' ')
if [ "$status" -ne 0 ] || [ "$built" != "varnholt opening_book " ] || [ ! -x "$fake/prefix/bin/varnholt" ]; then
  echo "FAILED: make install built: ${built:-nothing} (expected: varnholt opening_book), exit $status"
  echo "  output: $out"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "install-deps: every case as expected"
