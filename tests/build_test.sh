#!/usr/bin/env bash
# The build as a newcomer meets it, through the Makefile, in build folders of
# the test's own.
#
#   build_test.sh without_googletest|after_failed_configure|jobs|package_list SOURCE_DIR
set -euo pipefail

check=$1
source=$(realpath "$2")
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

worked_example=$(cat "$source/tests/cases/worked_example.out")

case $check in
without_googletest)
    # `make run` with the test framework out of sight: the program builds and
    # runs; no test program is built.
    output=$(setsid -w make -s -C "$source" run BUILD="$scratch/build" \
        CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON < "$source/tests/cases/worked_example.in" 2>&1) ||
        fail "make run failed: $output"
    [[ $output == *"$worked_example" ]] || fail "make run gave: $output"
    [[ -z $(find "$scratch/build" -name '*_test*' -type f -perm -u+x) ]] || fail "test programs were built"
    ;;
after_failed_configure)
    # A compiler that does not exist: the configure fails, and leaves no
    # folder that passes for configured.
    if make -C "$source" build BUILD="$scratch/build" CMAKE_FLAGS=-DCMAKE_CXX_COMPILER=/nonexistent/c++ \
        > "$scratch/log" 2>&1; then
        fail "a configure with no compiler succeeded"
    fi
    [[ -e $scratch/build/CMakeCache.txt ]] || fail "the failed configure left nothing to trip over"
    make -C "$source" build BUILD="$scratch/build" CMAKE_FLAGS=-DBUILD_TESTING=OFF > "$scratch/log" 2>&1 ||
        fail "make after a failed configure: $(tail -20 "$scratch/log")"
    [[ $(setsid -w "$scratch/build/survey" < "$source/tests/cases/worked_example.in") == "$worked_example" ]] ||
        fail "the program built after the failure does not run the worked example"
    ;;
jobs)
    # Every build and test run of the targets that build, as make would run
    # them (make -n), takes as many jobs at a time as the processors it may
    # run on, or JOBS: never a build with no bound.
    targets=(build run test posix-test i386-test musl-test macos-check portable portable-test fuzz windows
        windows-test release)
    for setting in "env -u JOBS taskset -c 0,1|2" "env JOBS=3|3"; do
        IFS='|' read -r runner jobs <<< "$setting"
        $runner make -n -C "$source" "${targets[@]}" BUILD="$scratch/build" > "$scratch/dry-run.log" 2>&1 ||
            fail "make -n with $runner: $(tail -20 "$scratch/dry-run.log")"
        runs=$(grep -E '(cmake --build|ctest) ' "$scratch/dry-run.log") || fail "make -n shows no build"
        unbounded=$(grep -vE -- "--parallel $jobs( |$)" <<< "$runs") &&
            fail "with $runner, not $jobs at a time: $unbounded"
        (($(grep -c 'cmake --build' <<< "$runs") >= ${#targets[@]})) ||
            fail "with $runner, fewer builds than targets: $runs"
    done
    ;;
package_list)
    # Every tool and header the tests use comes from a package that `make
    # test` installs.
    read -ra listed <<< "$(grep '^test:' "$source/tools/packages" | cut -d: -f2)"
    for used in setsid groff man dpkg-shlibdeps lintian git /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h \
        /usr/share/i18n/locales/it_IT /usr/share/locale/it/LC_MESSAGES/libc.mo; do
        path=$used
        [[ $path == /* ]] || path=$(command -v "$used") || fail "$used is not installed"
        package=$(dpkg-query -S "$(realpath "$path")" | cut -d: -f1)
        [[ " ${listed[*]} " == *" $package "* ]] || fail "$used comes from $package, which tools/packages does not list for test"
    done
    ;;
*)
    fail "unknown check: $check"
    ;;
esac
echo "$check: ok"
