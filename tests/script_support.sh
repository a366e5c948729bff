# Sourced by the test scripts: a scratch folder of the test's own, gone at
# the end, and how a check fails. A make that runs a script is not the one
# the builds inside it answer to. The programs started run in the "C"
# locale, whatever the caller's.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset MAKEFLAGS MAKELEVEL MFLAGS
export LC_ALL=C
unset LANG LANGUAGE LOCPATH

fail() {
    echo "FAILED: $*" >&2
    exit 1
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
