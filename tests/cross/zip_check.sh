#!/usr/bin/env bash
# The Windows .zip as a Windows user gets it: unpacked into a folder of its
# own, its files listed and checked, then talpo.exe run from that folder
# under Wine: --version, --help, a table compared byte for byte with the
# native build's, and --check of that table. Prints what each run showed.
#
#   zip_check.sh ZIP REFERENCE_TALPO WORK_DIR
set -euo pipefail
zip=$(realpath "$1")
reference=$(realpath "$2")
work=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/unzipped" "$work/reference" "$work/run"
work=$(realpath "$work")
(cd "$work/unzipped" && unzip -q "$zip")
folder=$(echo "$work"/unzipped/*/)
folder=${folder%/}
echo "zip: $(basename "$zip") unpacks to $(basename "$folder")/:"
(cd "$folder" && ls -l | tail -n +2)

failed=0
fail() {
    echo "zip: FAILED: $*"
    failed=1
}

expected="LICENSE.txt README.txt talpo-probe.exe talpo-probe.html talpo.exe talpo.html"
found=$(cd "$folder" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | paste -sd ' ')
[[ $found == "$expected" ]] || fail "the folder holds '$found', not '$expected'"
for text in README.txt LICENSE.txt; do
    # Windows' own line ends, so that every editor there shows the lines.
    [[ $(grep -c $'\r$' "$folder/$text") -eq $(wc -l <"$folder/$text") ]] || fail "$text has lines without CR LF"
done
grep -q 'MIT License' "$folder/LICENSE.txt" || fail "LICENSE.txt is not the MIT License"
for page in talpo talpo-probe; do
    grep -qi '<html' "$folder/$page.html" || fail "$page.html is not HTML"
done
grep -q 'talpo --check' "$folder/talpo.html" || fail "talpo.html lacks the manual's text"
version=$(sed -n 's/^talpo \([^ ]*\) for Windows\r$/\1/p' "$folder/README.txt")
[[ -n $version ]] || fail "README.txt does not name the version"
for program in talpo talpo-probe; do
    resource=$(strings -n 3 -e l "$folder/$program.exe" | grep -x -A1 -E 'FileVersion|ProductVersion|OriginalFilename' | paste -sd ' ')
    echo "zip: $program.exe version resource: $resource"
    [[ $resource == *"FileVersion $version"* && $resource == *"ProductVersion $version"* &&
        $resource == *"OriginalFilename $program.exe"* ]] || fail "$program.exe has no version resource of $version"
done

# Wine in a prefix of its own, from the folder as unpacked.
prefix=$work/wine-prefix
bash "$here/wine_prefix.sh" start "$prefix"
trap 'bash "$here/wine_prefix.sh" stop "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cd "$work/run"

echo "zip: talpo.exe --version"
shown=$(wine "$folder/talpo.exe" --version)
printf '%s\n' "$shown" | sed 's/^/    /'
[[ $(head -n 1 <<<"$shown") == "talpo $version" ]] || fail "--version does not start with 'talpo $version'"
[[ $(tail -n 1 <<<"$shown") == License:* ]] || fail "--version does not end with the licence"

echo "zip: talpo.exe --help, its last line"
manual=$(wine "$folder/talpo.exe" --help | tail -n 1)
echo "    $manual"
[[ $manual == "The whole story: talpo.html, beside talpo.exe." ]] || fail "--help does not point at talpo.html"

answers=$'1000\n1\n'
(cd "$work/reference" && printf '%s' "$answers" | "$reference" >/dev/null)
echo "zip: printf '1000\\n1\\n' | talpo.exe"
printf '%s' "$answers" | wine "$folder/talpo.exe" | sed 's/^/    /'
if cmp "$work/reference/TALPO.OUT" TALPO.OUT; then
    echo "    TALPO.OUT: $(wc -c <TALPO.OUT) bytes, the same as the native build's"
else
    fail "TALPO.OUT differs from the native build's"
fi

echo "zip: talpo.exe --check TALPO.OUT"
status=0
verdict=$(wine "$folder/talpo.exe" --check TALPO.OUT) || status=$?
echo "    $verdict (exit status $status)"
[[ $status == 0 && $verdict == "TALPO.OUT: a whole table of 1000 points"* ]] || fail "--check does not find the whole table"

((failed == 0)) && echo "zip: all checks passed"
exit $failed
