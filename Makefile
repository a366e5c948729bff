# A thin front over CMake: `make run` and `make test` are all a newcomer needs;
# the other targets are for development.
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
MAKEFLAGS += --no-print-directory
SHELL := bash
.SHELLFLAGS := -o pipefail -c

# Sanitized runs stop at the first fault and report leaks.
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

PROGRAM_SOURCES := $(filter-out %_test.cpp,$(wildcard survey/*.cpp console/*_posix.cpp console/*_linux.cpp))
TEST_SOURCES := $(filter-out %_win32_test.cpp,$(wildcard survey/*_test.cpp console/*_test.cpp tests/*.cpp tests/fuzz/*.cpp))
TIDY_QUIET := sed '/warnings generated\.$$/d'

WINDOWS_BUILD := build-windows

PREFIX ?= /usr/local

PORTABLE_BUILD := build-portable

# Installs the Debian packages a target needs (tools/packages) when missing.
NEED := tools/need-packages

# CMake writes this only at the end of a configure that succeeded.
CONFIGURED = $(BUILD)/CMakeFiles/configured

VERSION := $(shell sed -n 's/^    VERSION \([0-9.]*\)$$/\1/p' CMakeLists.txt)
RELEASE_BUILD := build-release

# The time stamp of every file that a build archives (the package, the
# release): the date of the changelog's entry, which a git checkout and the
# source archive both hold, so that the same source gives the same files
# from either.
ifndef SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH := $(shell date=$$(sed -n 's/^ -- .*  \(.*[^ ]\)$$/\1/p' doc/changelog.in) && [ -n "$$date" ] && \
	date -d "$$date" +%s)
endif
ifeq ($(SOURCE_DATE_EPOCH),)
$(error doc/changelog.in ends with no " -- maintainer  date" line to take SOURCE_DATE_EPOCH from)
endif
export SOURCE_DATE_EPOCH

.PHONY: all build run test test-locales install uninstall package portable portable-test bench release release-test \
	reprotest sanitize fuzz lint windows windows-test clean

all: build

# What a configure that failed left behind is no configured build folder:
# the next run starts it afresh.
$(BUILD)/CMakeFiles/configured:
	rm -rf $(BUILD)/CMakeCache.txt $(BUILD)/CMakeFiles
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(CONFIGURED)
	cmake --build $(BUILD) --parallel

run: $(CONFIGURED)
	cmake --build $(BUILD) --parallel --target survey
	$(BUILD)/survey

# The folder is configured again after the install, so that a test framework
# installed since `make run` configured it is found.
test:
	$(NEED) test
	$(MAKE) $(CONFIGURED)
	cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) --parallel
	ctest --test-dir $(BUILD) --output-on-failure --parallel $$(nproc)

# The tests built by `make test` run again with the caller's locale set
# three ways, none of which they may depend on; the locales are generated
# first where the machine lacks them.
TEST_LOCALES := LANG=it_IT.UTF-8 LC_ALL=de_DE.UTF-8 LC_ALL=C
test-locales:
	$(NEED) test
	tools/need-locales $(filter-out C,$(foreach setting,$(TEST_LOCALES),$(lastword $(subst =, ,$(setting)))))
	for setting in $(TEST_LOCALES); do \
		echo "=== the tests with $$setting ==="; \
		env -u LC_ALL -u LANG "$$setting" ctest --test-dir $(BUILD) --output-on-failure --parallel $$(nproc) || exit 1; \
	done

# The program, stripped, and its manual page under PREFIX (and DESTDIR, when
# set).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# Removes what `make install` puts under the same PREFIX and DESTDIR, as an
# install into a scratch folder lists it, and the program's own doc folder.
uninstall: build
	stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" > /dev/null && \
	(cd "$$stage" && find . ! -type d -printf '%P\n') | while read -r file; do rm -vf "$(DESTDIR)/$$file"; done && \
	if [ -d "$(DESTDIR)$(PREFIX)/share/doc/survey" ]; then rmdir -v --ignore-fail-on-non-empty "$(DESTDIR)$(PREFIX)/share/doc/survey"; fi

# A Debian package of them, in $(BUILD), which lintian must pass without an
# error or a warning.
package: build
	$(NEED) test
	cd $(BUILD) && umask 022 && cpack
	lintian --fail-on error,warning $(BUILD)/survey_*_amd64.deb

# The program linked fully statically, for any x86-64 Linux:
# build-portable/survey.
portable:
	cmake -S . -B $(PORTABLE_BUILD) -DSURVEY_PORTABLE=ON $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) --parallel --target survey

# The end-to-end cases against it, and a check that it needs no loader.
portable-test: portable
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure --parallel $$(nproc) -R '^(end_to_end|portable)\.'

# The files of a release in dist/, each built without its tests in a folder
# of its own, afresh, with CMAKE_FLAGS: the Debian package, the portable
# program, the Windows program in a zip, and, from a git checkout, the
# source archive of the commit; and their SHA256SUMS. A checkout whose
# tracked files differ from the commit makes no release.
release:
	$(NEED) test windows release
	tools/make-release check
	rm -rf $(RELEASE_BUILD) $(RELEASE_BUILD)-portable $(RELEASE_BUILD)-windows
	$(MAKE) package BUILD=$(RELEASE_BUILD) CMAKE_FLAGS="-DBUILD_TESTING=OFF $(CMAKE_FLAGS)"
	$(MAKE) portable PORTABLE_BUILD=$(RELEASE_BUILD)-portable CMAKE_FLAGS="-DBUILD_TESTING=OFF $(CMAKE_FLAGS)"
	$(MAKE) windows WINDOWS_BUILD=$(RELEASE_BUILD)-windows CMAKE_FLAGS="-DBUILD_TESTING=OFF $(CMAKE_FLAGS)"
	tools/make-release $(VERSION) $(RELEASE_BUILD) $(RELEASE_BUILD)-portable $(RELEASE_BUILD)-windows dist

# The release made from clones of the last commit and from its source
# archive, compared, and checked.
release-test:
	$(NEED) test windows release
	tests/release_test.sh . $(VERSION)

# The release as reprotest builds it twice, varying what another builder's
# machine varies, from a clean clone of the last commit (reprotest copies the
# folder it is given, .git and all). Every variation but another user and
# group, which needs a second account and a sudo that reprotest can call
# (it passes -h localhost, which sudo 1.9 refuses); host and domain names
# where a UTS namespace can be had, the order of a folder's entries where
# FUSE can be used (disorderfs).
reprotest:
	$(NEED) test windows release
	rm -rf build-reprotest && git clone -q . build-reprotest/survey
	variations=+all,-user_group; \
	unshare -r --uts true 2> /dev/null || { variations+=,-domain_host; echo "reprotest: no UTS namespace here"; }; \
	[ -w /dev/fuse ] || { variations+=,-fileordering; echo "reprotest: no FUSE here"; }; \
	cd build-reprotest/survey && timeout 1800 reprotest --variations=$$variations 'make release' 'dist/*'

# Instructions of runs that fill the table, the ordinary and the portable
# program beside a hello world built the same two ways (needs valgrind).
bench: build portable
	$(NEED) bench
	bench/startup.sh $(BUILD)/survey $(PORTABLE_BUILD)/survey

# Every test again, with the program and the tests built with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DSURVEY_SANITIZE=ON $(CMAKE_FLAGS)"

# The data entry under libFuzzer for FUZZ_SECONDS, starting from the seeds
# (and those the configure makes); what it finds is kept in build-fuzz/corpus.
fuzz:
	$(NEED) fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSURVEY_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz --parallel --target dialogue_fuzzer
	mkdir -p build-fuzz/corpus
	./build-fuzz/dialogue_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
		build-fuzz/corpus tests/fuzz/seeds build-fuzz/seeds

# clang-tidy with .clang-tidy, then cppcheck; any finding fails.
# Tests keep their expected texts in static strings (cert-err58-cpp): a throw
# there stops the test binary at start, which fails the run as it should.
# cppcheck cannot see test parameters read through GetParam() (unusedStructMember).
lint: $(CONFIGURED)
	$(NEED) lint
	printf '%s\n' $(PROGRAM_SOURCES) | xargs -P $$(nproc) -n 1 clang-tidy -p $(BUILD) --quiet 2>&1 | $(TIDY_QUIET)
	printf '%s\n' $(TEST_SOURCES) | xargs -P $$(nproc) -n 1 clang-tidy -p $(BUILD) --quiet --checks=-cert-err58-cpp 2>&1 \
		| $(TIDY_QUIET)
	cppcheck --std=c++20 --language=c++ --library=googletest --enable=warning,style,performance,portability \
		--inline-suppr --suppress=missingIncludeSystem --suppress='unusedStructMember:*_test.cpp' \
		--error-exitcode=1 --quiet -I survey -I . survey console tests

# The Windows program, cross built with MinGW-w64: build-windows/survey.exe.
windows:
	$(NEED) windows
	cmake -S . -B $(WINDOWS_BUILD) --toolchain cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) --parallel

# Its tests under Wine, in a Wine prefix of their own, made ready first so
# that no test waits for it.
windows-test: export WINEPREFIX = $(abspath $(WINDOWS_BUILD))/wine
windows-test: export WINEDEBUG = -all
windows-test: windows
	wineboot --init && wineserver --wait
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure --parallel $$(nproc)

clean:
	rm -rf build build-* dist
