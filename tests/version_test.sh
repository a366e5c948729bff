#!/usr/bin/env bash
# The version a build is made as. A release is the commit tagged v<version>,
# or, with no such tag, the commit that made the changelog's top entry, and
# the source archive of a release; every other build names the commit it is
# built from and how many commits it lies past the tag or the entry. A
# release build refuses every other commit and a maintainer without an
# address. The release's time stamps are the changelog's date, read the same
# wherever the build runs.
#
#   version_test.sh states|program|dates SOURCE_DIR PROJECT_VERSION
set -euo pipefail

check=$1
source=$(realpath "$2")
version=$3
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

# git as on a machine of nobody's: no settings but these, a fixed author.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=Tester GIT_AUTHOR_EMAIL=tester@example.org
export GIT_COMMITTER_NAME=Tester GIT_COMMITTER_EMAIL=tester@example.org

repository=$scratch/survey
# The build folder of a source folder.
built() {
    echo "$scratch/built/$(basename "$1")"
}
build=$(built "$repository")

# A repository whose first commit holds the project and so makes the
# changelog's top entry.
new_repository() {
    copy_source "$source" "$repository"
    git -C "$repository" init -q
    git -C "$repository" add -A
    git -C "$repository" commit -qm "The project"
}

commit() {
    git -C "$repository" commit -q "$@"
}

head_commit() {
    git -C "$repository" rev-parse --short=12 HEAD
}

# The version that a configure of the folder gives; extra arguments go to
# cmake.
configured_version() {
    local folder=$1
    shift
    cmake -S "$folder" -B "$(built "$folder")" -DBUILD_TESTING=OFF -DSURVEY_RELEASE=OFF "$@" \
        > "$scratch/configure.log" 2>&1 || fail "the configure failed: $(tail -20 "$scratch/configure.log")"
    cat "$(built "$folder")/version"
}

expect_version() {
    local state=$1 expected=$2 folder=${3:-$repository}
    local actual
    actual=$(configured_version "$folder")
    [[ $actual == "$expected" ]] || fail "$state: the version is $actual, not $expected"
}

# A release configure, in a folder of its own, that must stop, saying why in
# words that include `reason`.
expect_refusal() {
    local state=$1 reason=$2
    shift 2
    rm -rf "$scratch/refused"
    if cmake -S "$repository" -B "$scratch/refused" -DBUILD_TESTING=OFF -DSURVEY_RELEASE=ON "$@" \
        > "$scratch/refused.log" 2>&1; then
        fail "$state: a release configure succeeded"
    fi
    grep -qF -- "$reason" <<< "$(tr -s ' \n' '  ' < "$scratch/refused.log")" ||
        fail "$state: the refusal does not say '$reason': $(tail -20 "$scratch/refused.log")"
}

# The changelog's date in seconds, as cmake/version.cmake reads it from a
# source folder whose changelog is signed on `date`; its failure's message
# where it gives none.
changelog_seconds() {
    local folder=$scratch/dated
    mkdir -p "$folder/doc"
    sed "s/^\( -- .*  \).*$/\1$1/" "$source/doc/changelog.in" > "$folder/doc/changelog.in"
    cmake -DSURVEY_SOURCE_DIR="$folder" -P "$source/cmake/version.cmake" 2>&1
}

case $check in
states)
    new_repository
    expect_version "the commit that makes the changelog's entry" "$version"
    [[ $(configured_version "$repository" -DSURVEY_RELEASE=ON) == "$version" ]] || fail "the release configure failed"
    expect_refusal "the placeholder maintainer" "No release with the maintainer" \
        "-DSURVEY_PACKAGE_MAINTAINER=Survey maintainers <maintainers@survey.invalid>"
    expect_refusal "a maintainer without an address" "No release with the maintainer" \
        "-DSURVEY_PACKAGE_MAINTAINER=Survey maintainers"

    echo "a change" >> "$repository/README.md"
    commit -am "A change after the entry"
    expect_version "one commit after the entry" "$version+git.1.$(head_commit)"
    expect_refusal "one commit after the entry" "commits made since the commit that made the changelog's top entry: 1"
    # A clone too shallow to hold the entry's commit cannot tell.
    git clone -q --depth 1 "file://$repository" "$scratch/shallow"
    expect_version "a shallow clone" "$version+git.0.$(head_commit)" "$scratch/shallow"
    commit --allow-empty -m "A commit that changes nothing"
    expect_version "an empty commit after that" "$version+git.2.$(head_commit)"
    echo "another change" >> "$repository/README.md"
    expect_version "a tracked file changed" "$version+git.2.$(head_commit).dirty"
    expect_refusal "a tracked file changed" "tracked files differ from the commit"
    git -C "$repository" checkout -q README.md

    git -C "$repository" tag "v$version"
    expect_version "the tagged commit" "$version"
    [[ $(configured_version "$repository" -DSURVEY_RELEASE=ON) == "$version" ]] || fail "the release configure failed"
    commit --allow-empty -m "A commit after the tag"
    expect_version "one commit after the tag" "$version+git.1.$(head_commit)"
    sed -i 's/^\( -- .*  \).*$/\1Fri, 01 Jan 2027 12:00:00 +0000/' "$repository/doc/changelog.in"
    commit -am "A new changelog date after the tag"
    expect_version "a new changelog entry with the tag on an older commit" "$version+git.2.$(head_commit)"
    expect_refusal "a new changelog entry with the tag on an older commit" "the tag v$version is on another commit"
    git -C "$repository" tag -d "v$version" > /dev/null
    expect_version "the same without the tag" "$version"

    sed -i '1s/([^)]*)/(9.9.9)/' "$repository/doc/changelog.in"
    commit -am "A changelog entry for another version"
    expect_version "an entry for another version" "$version+git.0.$(head_commit)"
    expect_refusal "an entry for another version" "the changelog's top entry is for 9.9.9"

    # Without git: the source archive of a release says its version, any
    # other copy cannot.
    git -C "$repository" checkout -q HEAD~1
    archive=$scratch/archive
    copy_source "$source" "$archive"
    rm -rf "$archive/.git"
    expect_version "a copy without git" "$version+unknown" "$archive"
    echo "$version" > "$archive/release-version"
    expect_version "the source archive of a release" "$version" "$archive"
    ;;
program)
    # The program itself says what it was built from, and a new commit, a
    # tracked file changed, a new file staged, and each undone, rebuild it
    # with that, no configure asked for.
    new_repository
    commits=0
    for step in "commit|" "commit|" "edit|.dirty" "undo|" "stage|.dirty" "unstage|"; do
        IFS='|' read -r change suffix <<< "$step"
        case $change in
        commit)
            commits=$((commits + 1))
            echo "change $commits" >> "$repository/README.md"
            commit -am "Change $commits"
            ;;
        edit) echo "an edit" >> "$repository/README.md" ;;
        undo) git -C "$repository" checkout -q README.md ;;
        stage) echo "a new file" > "$repository/new" && git -C "$repository" add new ;;
        unstage) git -C "$repository" rm -q --cached new ;;
        esac
        if [[ ! -e $build ]]; then
            configured_version "$repository" > /dev/null
        fi
        cmake --build "$build" --parallel 4 --target survey > "$scratch/build.log" 2>&1 ||
            fail "the build failed: $(tail -20 "$scratch/build.log")"
        first_line=$("$build/survey" --version | sed -n 1p)
        [[ $first_line == "survey $version+git.$commits.$(head_commit)$suffix" ]] ||
            fail "after the $change of change $commits --version says: $first_line"
    done
    ;;
dates)
    # Each date against GNU date's reading of it: the zone's offset either
    # way, leap days, the turn of a century that is no leap year and of one
    # that is.
    for date in "Thu, 01 Jan 1970 00:00:00 +0000" "Tue, 22 Dec 2026 12:00:00 +0000" \
        "Thu, 29 Feb 2024 23:59:59 -0130" "Fri, 01 Mar 2024 00:00:00 +1400" "Mon, 28 Feb 2000 08:09:07 +0100" \
        "Tue, 29 Feb 2000 00:00:01 -1200" "Mon, 01 Mar 2100 12:00:00 +0545" "Fri, 31 Dec 2100 23:59:59 +0000" \
        "Sun, 1 Jan 2051 00:00:00 +0000"; do
        expected=$(date -d "$date" +%s)
        actual=$(changelog_seconds "$date")
        [[ $actual == "$expected" ]] || fail "$date: $actual seconds, not $expected"
    done
    # A date that is not one: a wrong weekday, a month misspelt, no zone.
    for date in "Wed, 22 Dec 2026 12:00:00 +0000" "Tue, 22 Dez 2026 12:00:00 +0000" "Tue, 22 Dec 2026 12:00:00"; do
        if actual=$(changelog_seconds "$date"); then
            fail "$date gave $actual seconds"
        fi
        [[ $(tr -s ' \n' '  ' <<< "$actual") == *"the top entry has no"* ]] || fail "$date: the failure says: $actual"
    done
    ;;
*)
    fail "unknown check: $check"
    ;;
esac
echo "$check: ok"
