# Sourced by the test scripts: a scratch folder of the test's own, gone at
# the end, and how a check fails. A make that runs a script is not the one
# the builds inside it answer to. The programs started run in the "C"
# locale, whatever the caller's.
scratch=$(mktemp -d)
unset MAKEFLAGS MAKELEVEL MFLAGS
export LC_ALL=C
unset LANG LANGUAGE LOCPATH

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The logs a check that failed leaves in its scratch folder (its own, and
# those of the builds, packages and test runs inside it) are kept under
# SURVEY_FAILED_LOGS, in a folder named after the script and its check, and
# the end of each is shown.
keep_logs() {
    local kept log
    kept=${SURVEY_FAILED_LOGS:-${TMPDIR:-/tmp}/survey-failed-logs}/$(basename "$0" .sh)${check:+.$check}
    rm -rf "$kept" && mkdir -p "$kept" || return 0
    (cd "$scratch" && find . -name '*.log' -type f) | while read -r log; do
        mkdir -p "$kept/$(dirname "$log")" && cp "$scratch/$log" "$kept/$log"
        echo "--- the end of $kept/${log#./}:" >&2
        tail -40 "$scratch/$log" >&2
    done
}

# What a script does last, given its exit status: the logs kept when it
# failed, then the scratch folder removed.
end_of_check() {
    (($1 == 0)) || keep_logs
    rm -rf "$scratch"
}
trap 'end_of_check $?' EXIT

# The arguments of a check of a build folder, CHECK BUILD_DIR SOURCE_DIR: as
# `check`, and the folders as the absolute paths `build` and `source`.
check_of_a_build() {
    (($# == 3)) || fail "usage: $(basename "$0") CHECK BUILD_DIR SOURCE_DIR"
    check=$1
    build=$(realpath "$2")
    source=$(realpath "$3")
}

# man as it formats a page for the terminal, with the reader's settings set
# aside: no pager, a fixed width, the C locale.
as_man() {
    env -i PATH="$PATH" LC_ALL=C MANPAGER=cat MANWIDTH=80 man "$@"
}

# The project's files as they stand in a source folder, copied into a new
# folder: no git, no build folders, no release, no version of an archive.
copy_source() {
    local from=$1 to=$2
    mkdir -p "$to"
    (cd "$from" && find . -mindepth 1 -maxdepth 1 ! -name .git ! -name 'build*' ! -name dist ! -name release-version \
        -exec cp -a {} "$to" \;)
}
