#!/usr/bin/env bash
# Brings the native reference build up to date and links its program where
# the cross comparisons look for it.
#   reference.sh SOURCE_DIR BUILD_DIR LINK
set -euo pipefail
source_dir=$1 build_dir=$2 link=$3

# Several cross builds may be tested at once: one of them at a time does this.
mkdir -p "$build_dir"
exec 8>"$build_dir/.reference.lock"
flock 8
[[ -f $build_dir/CMakeCache.txt ]] || cmake -S "$source_dir" -B "$build_dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --target talpo -j 4
for program in "$build_dir/talpo" "$build_dir/src/talpo"; do
    if [[ -f $program && -x $program ]]; then
        mkdir -p "$(dirname "$link")"
        ln -sf "$program" "$link"
        exit 0
    fi
done
echo "no talpo in $build_dir" >&2
exit 1
