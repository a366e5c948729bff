# Sourced by the test scripts: a scratch folder of the test's own, gone at
# the end, and how a check fails. A make that runs a script is not the one
# the builds inside it answer to.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset MAKEFLAGS MAKELEVEL MFLAGS

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
