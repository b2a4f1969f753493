#!/usr/bin/env bash
# A build whose doubles are not each rounded to binary64 must stop, and say
# why, instead of writing wrong tables: configuring the project with x87
# arithmetic fails, and so does compiling the check that every library
# carries; the same without those flags succeeds.
#   binary64_guard.sh SOURCE_DIR CXX_COMPILER "FLAGS" "X87_FLAGS" [TOOLCHAIN_FILE]
# FLAGS are the build's own, X87_FLAGS those that ask for the x87. With a
# toolchain file, the project is configured with it, and the x87 flags take
# the place of the toolchain's own.
set -uo pipefail
source_dir=$1 compiler=$2 flags=$3 x87_flags=$4 toolchain=${5:-}
work=$(mktemp -d -t talpo-guard-XXXXXX)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

check=$source_dir/src/extended/binary64_check.cpp
# shellcheck disable=SC2086 # the flags are several words
if ! "$compiler" -std=c++20 -fsyntax-only $flags "$check" 2>"$work/plain.log"; then
    fail "the check fails without x87 flags: $(cat "$work/plain.log")"
fi
# shellcheck disable=SC2086
if "$compiler" -std=c++20 -fsyntax-only $flags $x87_flags "$check" 2>"$work/x87.log"; then
    fail "the check compiles with $x87_flags"
elif ! grep -q "rounded to binary64" "$work/x87.log"; then
    fail "the check fails with $x87_flags, but not with its message: $(head -c 600 "$work/x87.log")"
fi

configure() { # build-dir flags...
    local dir=$1
    shift
    local chosen=("-DCMAKE_CXX_COMPILER=$compiler")
    [[ -n $toolchain ]] && chosen=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
    cmake -S "$source_dir" -B "$dir" -G "Unix Makefiles" "${chosen[@]}" "$@" >"$dir.log" 2>&1
}
if configure "$work/x87" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$x87_flags"; then
    fail "a build with $x87_flags configures"
elif ! grep -q "FLT_EVAL_METHOD is not 0" "$work/x87.log"; then
    fail "configuring with $x87_flags fails, but not for the doubles: $(tail -n 20 "$work/x87.log")"
fi
# Flags of one configuration only are checked as well.
if configure "$work/x87-release" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 $x87_flags"; then
    fail "a build with $x87_flags for Release only configures"
fi

((failed == 0)) && echo "stopped: $(grep -m 1 -o 'FLT_EVAL_METHOD is not 0[^.]*' "$work/x87.log")"
exit $failed
