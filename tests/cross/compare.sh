#!/usr/bin/env bash
# One case, run by the reference build and by the build under test, each in a
# directory of its own made the same way and with the same answers on a pipe;
# then everything each left is compared byte for byte: standard output,
# standard error, exit status, and every file of its directory with its
# read-only mark. A check of the reference's own result keeps the comparison
# from passing on two equal failures.
#
#   compare.sh CASE      run one case
#   compare.sh --list [windows]   name the cases (of a Windows build)
#
# TALPO_REFERENCE_BIN  the native program
# TALPO_BIN            the program under test
# TALPO_RUNNER         what runs it (qemu-aarch64, wine); may be empty
# TALPO_TARGET_SYSTEM  "windows" for a Windows build
# TALPO_HOLDER         for a Windows build: a program of that build that holds
#                      a file open without sharing (else flock does, natively)
# TALPO_WITH_ENVIRONMENT  for a Windows build: a program of that build that sets
#                      variables inside Windows, where Wine drops names such as
#                      "TALPO.OUT" coming from outside
# TALPO_THROUGH_WINDOWS_PIPE  for a Windows build: a program of that build that
#                      hands the answers over on a pipe of Windows' own
set -uo pipefail

points=(1 3 7 22 1000 100000)

list_cases() {
    local n
    for n in "${points[@]}"; do
        echo "table_${n}_scaled"
        echo "table_${n}_unscaled"
    done
    printf '%s\n' report_bad_answer report_zero_points report_no_input \
        file_cut_at_first_record file_replaced file_kept_on_bad_answer file_read_only file_held \
        env_file_name env_console_output name_with_wildcard name_of_a_device long_path_missing long_path_existing
    # The end of the answers as a broken pipe, which only a Windows pipe gives.
    [[ ${1:-} == windows ]] && printf '%s\n' windows_pipe_answers windows_pipe_end_of_input
    return 0
}

# A name whose full path has more than 258 characters, in either system.
long_directory=$(printf 'd%.0s' $(seq 60))
long_name="$long_directory/$long_directory/$long_directory/$long_directory/TALPO.TAB"

prompts=$' ENTER THE NUMBER OF POINTS BEYOND -6\r\n enter 1 to produce Talpo(z), 0 to produce AiGauss\r\n'

# --- what each case sets up, and what its reference result must show ---

answers=""
env_vars=()
hold=""
target_differs=""

define_case() {
    case $1 in
    table_*_scaled | table_*_unscaled)
        local n=${1#table_}
        n=${n%_*}
        answers="$n"$'\n'"$([[ $1 == *_scaled ]] && echo 1 || echo 0)"$'\n'
        ;;
    report_bad_answer) answers=$'x\n' ;;
    report_zero_points) answers=$'0\n1\n' ;;
    report_no_input) answers="" ;;
    file_cut_at_first_record) answers=$'0\n1\n' ;;
    file_replaced | file_read_only) answers=$'3\n1\n' ;;
    file_held)
        answers=$'3\n1\n'
        hold=TALPO.OUT
        ;;
    file_kept_on_bad_answer) answers=$'x\n' ;;
    env_file_name)
        answers=$'3\n1\n'
        env_vars=("talpo.out=other.out")
        ;;
    env_console_output)
        answers=$'3\n1\n'
        env_vars=("-3=console.txt")
        ;;
    name_with_wildcard)
        answers=$'3\n1\n'
        env_vars=("TALPO.OUT=a*b.out")
        # Windows accepts no wildcard in a file name.
        target_differs=windows
        ;;
    name_of_a_device)
        answers=$'3\n1\n'
        env_vars=("TALPO.OUT=NUL")
        # On Windows the name is the null device, and the table goes nowhere.
        target_differs=windows
        ;;
    windows_pipe_answers) answers=$'7\n1\n' ;;
    windows_pipe_end_of_input) answers=$'3\n' ;;
    long_path_missing | long_path_existing)
        answers=$'3\n1\n'
        env_vars=("TALPO.OUT=$long_name")
        ;;
    *)
        echo "no case named $1" >&2
        exit 2
        ;;
    esac
}

prepare() {
    local dir=$1
    case $case_name in
    file_*) cp "$work/old_table" "$dir/TALPO.OUT" ;;
    esac
    case $case_name in
    file_read_only) chmod a-w "$dir/TALPO.OUT" ;;
    long_path_*) mkdir -p "$dir/$(dirname "$long_name")" ;;
    esac
    case $case_name in
    long_path_existing) cp "$work/old_table" "$dir/$long_name" ;;
    esac
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

records_of() {
    if [[ -f $1 ]]; then grep -c $'\r$' "$1"; else echo 0; fi
}

# The last line written on standard output, without its CR LF.
last_line() { tail -n 1 "$1/stdout" | tr -d '\r\n'; }

expect_records() { # file count
    local got
    got=$(records_of "$1")
    [[ $got == "$2" ]] || fail "$(basename "$1") holds $got records, not $2"
    if [[ -f $1 ]]; then
        local size
        size=$(stat -c %s "$1")
        [[ $size == $((77 * $2)) ]] || fail "$(basename "$1") holds $size bytes, not $((77 * $2))"
    fi
}

expect_report() { # result code [text at the end]
    local line
    line=$(last_line "$1")
    [[ $line == "*ERR* $2 "* ]] || fail "last line is '$line', not the report of $2"
    [[ -z ${3:-} || $line == *"$3" ]] || fail "report '$line' does not end in '$3'"
}

expect_unchanged() { # file
    cmp -s "$1" "$work/old_table" || fail "$(basename "$1") was changed"
}

check_reference() {
    local r=$1 d=$2
    [[ $(cat "$r/status") == 0 ]] || fail "exit status $(cat "$r/status")"
    [[ ! -s $r/stderr ]] || fail "standard error is not empty"
    case $case_name in
    table_*)
        local n=${case_name#table_}
        cmp -s "$r/stdout" "$work/prompts" || fail "standard output is not the two prompts"
        expect_records "$d/TALPO.OUT" $((${n%_*} + 1))
        # The last point lies at 0 or beside it: the scaled table's third
        # column is exp(0) there, the unscaled one's the error estimate.
        local third
        third=$(tail -n 1 "$d/TALPO.OUT" | cut -c 51-75)
        if [[ $case_name == *_scaled ]]; then
            [[ $third == "       1.0000000000000000" ]] || fail "scaled table ends in '$third'"
        else
            [[ $third != "       1.0000000000000000" ]] || fail "unscaled table ends in exp(0)"
        fi
        ;;
    report_bad_answer)
        expect_report "$r" IO-07
        [[ ! -e $d/TALPO.OUT ]] || fail "TALPO.OUT made"
        ;;
    report_zero_points | file_cut_at_first_record)
        expect_report "$r" KO-01
        expect_records "$d/TALPO.OUT" 1
        ;;
    report_no_input) expect_report "$r" IO-09 "end of file" ;;
    file_replaced) expect_records "$d/TALPO.OUT" 4 ;;
    file_kept_on_bad_answer)
        expect_report "$r" IO-07
        expect_unchanged "$d/TALPO.OUT"
        ;;
    file_read_only)
        expect_report "$r" IO-30
        expect_unchanged "$d/TALPO.OUT"
        ;;
    file_held)
        expect_report "$r" IO-09 "Permission denied"
        expect_unchanged "$d/TALPO.OUT"
        ;;
    env_file_name)
        expect_records "$d/other.out" 4
        [[ ! -e $d/TALPO.OUT ]] || fail "TALPO.OUT made"
        ;;
    env_console_output)
        [[ ! -s $r/stdout ]] || fail "prompts on standard output"
        cmp -s "$d/console.txt" "$work/prompts" || fail "console.txt does not hold the prompts"
        expect_records "$d/TALPO.OUT" 4
        ;;
    name_with_wildcard) expect_records "$d/a*b.out" 4 ;;
    name_of_a_device) expect_records "$d/NUL" 4 ;;
    windows_pipe_answers) expect_records "$d/TALPO.OUT" 8 ;;
    windows_pipe_end_of_input) expect_report "$r" IO-09 "end of file" ;;
    # A missing file is made under its name as given; an existing one must be expanded.
    long_path_missing) expect_records "$d/$long_name" 4 ;;
    long_path_existing)
        expect_report "$r" IO-09 "Invalid argument"
        expect_unchanged "$d/$long_name"
        ;;
    esac
}

# Where the target's own system gives another outcome, that outcome instead of
# the reference's.
check_target_differing() {
    local r=$1 d=$2
    [[ $(cat "$r/status") == 0 ]] || fail "exit status $(cat "$r/status")"
    [[ ! -s $r/stderr ]] || fail "standard error is not empty"
    [[ -z "$(ls -A "$d")" ]] || fail "files made: $(ls -A "$d")"
    case $case_name in
    name_with_wildcard) expect_report "$r" IO-09 "No such file or directory" ;;
    name_of_a_device) cmp -s "$r/stdout" "$work/prompts" || fail "standard output is not the two prompts" ;;
    esac
}

# --- running ---

if [[ ${1:-} == --list ]]; then
    list_cases "${2:-}"
    exit 0
fi
[[ $# == 1 ]] || {
    echo "usage: compare.sh CASE | --list" >&2
    exit 2
}

work=$(mktemp -d -t talpo-cross-XXXXXX)
holder_pid=""
cleanup() {
    exec 9>&- 2>/dev/null
    [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for i in $(seq 1000); do printf 'old record %04d\r\n' "$i"; done >"$work/old_table"
printf '%s' "$prompts" >"$work/prompts"

start_holder() { # side dir
    local side=$1 dir=$2 control=$work/$1.control held=$work/$1.held
    mkfifo "$control"
    if [[ $side == target && -n ${TALPO_HOLDER:-} ]]; then
        (cd "$dir" && exec ${TALPO_RUNNER:-} "$TALPO_HOLDER" "$hold" <"$control" >"$held") &
    else
        (cd "$dir" && exec flock -x -n "$hold" sh -c 'echo held; cat >/dev/null' <"$control" >"$held") &
    fi
    holder_pid=$!
    exec 9>"$control"
    local i
    for i in $(seq 300); do
        grep -q held "$held" 2>/dev/null && return 0
        kill -0 "$holder_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "$side: the holder did not take $hold"
}

stop_holder() {
    exec 9>&-
    wait "$holder_pid"
    holder_pid=""
}

run_side() { # side
    local side=$1 dir=$work/$1 result=$work/$1.result
    mkdir -p "$dir" "$result"
    prepare "$dir"
    local -a program variables=("${env_vars[@]}")
    # For a program of the build that starts it; Wine's drive Z: is the root.
    local windows_path="Z:${TALPO_BIN//\//\\}"
    if [[ $side == reference ]]; then
        program=("$TALPO_REFERENCE_BIN")
    elif [[ $case_name == windows_pipe_* ]]; then
        # shellcheck disable=SC2206 # the runner may be a command with arguments
        program=(${TALPO_RUNNER:-} "$TALPO_THROUGH_WINDOWS_PIPE" "$windows_path")
    elif [[ ${#variables[@]} -gt 0 && -n ${TALPO_WITH_ENVIRONMENT:-} ]]; then
        # Set inside Windows, where Wine lets no such name in.
        # shellcheck disable=SC2206
        program=(${TALPO_RUNNER:-} "$TALPO_WITH_ENVIRONMENT" "${variables[@]}" -- "$windows_path")
        variables=()
    else
        # shellcheck disable=SC2206
        program=(${TALPO_RUNNER:-} "$TALPO_BIN")
    fi
    [[ -n $hold ]] && start_holder "$side" "$dir"
    (
        cd "$dir" || exit 1
        printf '%s' "$answers" | env -- "${variables[@]}" "${program[@]}" 2>"$result/stderr" | cat >"$result/stdout"
        echo "${PIPESTATUS[1]}" >"$result/status"
    )
    [[ -n $hold ]] && stop_holder
    # The directory as the program left it: each file's name and read-only mark.
    (cd "$dir" && find . -type f \( -perm /222 -printf '%P writable\n' -o -printf '%P read-only\n' \) | sort) \
        >"$result/listing"
}

show_difference() { # what reference target
    fail "$1 differs"
    cmp "$2" "$3" | head -n 1
    diff -a "$2" "$3" | head -n 12
}

compare_sides() {
    local r=$work/reference.result t=$work/target.result f
    for f in status stdout stderr listing; do
        cmp -s "$r/$f" "$t/$f" || show_difference "$f" "$r/$f" "$t/$f"
    done
    while read -r f _; do
        [[ -f $work/target/$f ]] || continue
        cmp -s "$work/reference/$f" "$work/target/$f" ||
            show_difference "file $f" "$work/reference/$f" "$work/target/$f"
    done <"$r/listing"
}

case_name=$1
define_case "$case_name"
: "${TALPO_REFERENCE_BIN:?}" "${TALPO_BIN:?}"

run_side reference
check_reference "$work/reference.result" "$work/reference"
run_side target
if [[ -n $target_differs && $target_differs == "${TALPO_TARGET_SYSTEM:-}" ]]; then
    check_target_differing "$work/target.result" "$work/target"
    verdict="as $TALPO_TARGET_SYSTEM has it"
else
    compare_sides
    verdict="the same bytes"
fi

if ((failures > 0)); then
    echo "--- reference standard output:"
    head -c 2000 "$work/reference.result/stdout" | cat -A | head -n 8
    echo "--- target standard output:"
    head -c 2000 "$work/target.result/stdout" | cat -A | head -n 8
    exit 1
fi
echo "$case_name: $verdict"
