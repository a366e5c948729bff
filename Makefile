# A thin front over CMake: `make run` and `make test` are all a newcomer needs;
# install, uninstall, package, portable, windows, release, lint and clean are
# there for everyday work, and the others are the checks CI runs (.ci/run;
# doc/development.md says what each does). It needs GNU make 3.82 or later and
# bash, which run its recipes (gmake and bash where the system's make is
# another: README.md, "Other systems and processors").
ifneq ($(filter 3.7% 3.80 3.81,$(MAKE_VERSION)),)
$(error GNU make $(MAKE_VERSION) is too old: these targets need 3.82 or later (gmake from Homebrew or MacPorts))
endif
ifeq ($(shell command -v bash),)
$(error bash is missing: these targets run their commands with it)
endif
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
MAKEFLAGS += --no-print-directory
SHELL := bash
.SHELLFLAGS := -o pipefail -c
# As many compilers and tests at a time as the processors this process may
# run on (`taskset -c 0,1 make` takes two), or JOBS=n. nproc, where there is
# one (GNU, FreeBSD 13.2 and later), counts those; getconf counts every
# processor online, which is the same where nothing narrows the set (macOS).
# nproc would also take an OpenMP thread limit for a processor count.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc 2> /dev/null || \
	getconf _NPROCESSORS_ONLN 2> /dev/null || echo 2)
endif

# Sanitized runs stop at the first fault and report leaks.
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

PROGRAM_SOURCES := $(filter-out %_test.cpp,$(wildcard survey/*.cpp console/*_posix.cpp console/*_linux.cpp))
TEST_SOURCES := $(filter-out %_win32_test.cpp,$(wildcard survey/*_test.cpp console/*_test.cpp tests/*.cpp tests/fuzz/*.cpp))
TIDY_QUIET := sed '/warnings generated\.$$/d'
# Every C++ source and header, as clang-format lays them out (.clang-format).
FORMATTED := $(wildcard survey/*.cpp survey/*.h console/*.cpp console/*.h tests/*.cpp tests/*.h tests/fuzz/*.cpp \
	bench/*.cpp cmake/macos-include/*.h)

WINDOWS_BUILD := build-windows

PREFIX ?= /usr/local

PORTABLE_BUILD := build-portable

# Installs the Debian packages a target needs (tools/packages) when missing.
NEED := tools/need-packages

# CMake writes this only at the end of a configure that succeeded.
CONFIGURED = $(BUILD)/CMakeFiles/configured

# The version that a release of this source is made as (the project's, in
# CMakeLists.txt); what a build is made as, release or not, the configure
# works out (cmake/version.cmake).
VERSION := $(shell sed -n 's/^    VERSION \([0-9.]*\)$$/\1/p' CMakeLists.txt)
RELEASE_BUILD := build-release

.PHONY: all build run test install uninstall package portable windows release lint clean
.PHONY: test-locales posix-test i386-test musl-test cross-test macos-check portable-test sanitize fuzz bench windows-test \
	release-test reprotest

all: build

# What a configure that failed left behind is no configured build folder:
# the next run starts it afresh.
$(BUILD)/CMakeFiles/configured:
	rm -rf $(BUILD)/CMakeCache.txt $(BUILD)/CMakeFiles
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(CONFIGURED)
	cmake --build $(BUILD) --parallel $(JOBS)

run: $(CONFIGURED)
	cmake --build $(BUILD) --parallel $(JOBS) --target survey
	$(BUILD)/survey

# The folder is configured again after the install, so that a test framework
# installed since `make run` configured it is found.
test:
	$(NEED) test
	$(MAKE) $(CONFIGURED)
	cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) --parallel $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)

# The tests built by `make test` run again with the caller's locale set
# three ways, none of which they may depend on; the locales are generated
# first where the machine lacks them.
TEST_LOCALES := LANG=it_IT.UTF-8 LC_ALL=de_DE.UTF-8 LC_ALL=C
test-locales:
	$(NEED) test
	tools/need-locales $(filter-out C,$(foreach setting,$(TEST_LOCALES),$(lastword $(subst =, ,$(setting)))))
	for setting in $(TEST_LOCALES); do \
		echo "=== the tests with $$setting ==="; \
		env -u LC_ALL -u LANG "$$setting" ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS) || exit 1; \
	done

# The program with the key wait's signal mask in the form other systems
# take (the C library's sigset_t and sigprocmask, its masked poll by
# pselect, macOS's too), through the tests of the built program (the
# end-to-end cases and the terminal suite among them) and of the console:
# in build-posix.
posix-test:
	$(NEED) test
	cmake -S . -B build-posix -DSURVEY_SIGNAL_MASK=posix $(CMAKE_FLAGS)
	cmake --build build-posix --parallel $(JOBS) --target program_tests console_posix_tests
	ctest --test-dir build-posix --output-on-failure --parallel $(JOBS) -L '^(program|console)$$'

# Every test again with the program and the tests built for 32-bit x86
# (g++ -m32), GoogleTest too, from its sources: in build-i386.
I386_BUILD := build-i386
i386-test:
	$(NEED) i386
	$(MAKE) test BUILD=$(I386_BUILD) \
		CMAKE_FLAGS="-DCMAKE_CXX_FLAGS=-m32 -DSURVEY_GOOGLETEST_FROM_SOURCES=ON $(CMAKE_FLAGS)"

# Zig's toolchain, pinned and checked by tools/need-zig, builds for another
# system, the Zig target $(1), in build-zig-$(1) (cmake/zig.cmake), with the
# CMake settings $(2) beside CMAKE_FLAGS and the build options $(3).
ZIG_BUILD = cmake -S . -B build-zig-$(1) --toolchain cmake/zig.cmake -DSURVEY_ZIG_TARGET=$(1) $(2) $(CMAKE_FLAGS) && \
	cmake --build build-zig-$(1) --parallel $(JOBS) $(3)

# The program compiled and linked for macOS on x86-64, every test program
# with it, and on arm64, with warnings as errors, each checked to be a
# Mach-O program for its processor (nothing here can run them).
macos-check:
	tools/need-zig x86_64-macos aarch64-macos
	$(call ZIG_BUILD,x86_64-macos,-DSURVEY_WERROR=ON -DBUILD_TESTING=ON)
	$(call ZIG_BUILD,aarch64-macos,-DSURVEY_WERROR=ON -DBUILD_TESTING=OFF,--target survey)
	tests/mach_o_test.sh build-zig-x86_64-macos/survey x86_64
	tests/mach_o_test.sh build-zig-x86_64-macos/objects/tests/terminal_test x86_64
	tests/mach_o_test.sh build-zig-aarch64-macos/survey arm64

# The program built statically with musl, driven by the end-to-end cases and
# the tests of the built program, which are built as `make test` builds
# them, in build-musl.
MUSL_TARGET := x86_64-linux-musl
musl-test:
	$(NEED) test
	tools/need-zig $(MUSL_TARGET)
	$(call ZIG_BUILD,$(MUSL_TARGET),-DBUILD_TESTING=OFF,--target survey)
	cmake -S . -B build-musl -DSURVEY_PROGRAM_UNDER_TEST=$(abspath build-zig-$(MUSL_TARGET))/survey \
		-DSURVEY_PROGRAM_C_LIBRARY=musl $(CMAKE_FLAGS)
	cmake --build build-musl --parallel $(JOBS) --target program_tests
	ctest --test-dir build-musl --output-on-failure --parallel $(JOBS) -L '^program$$'

# The program and the console's unit tests (the signal mask, the default
# actions) built statically with Zig for other processors, warnings as
# errors, in build-zig-TARGET, and run under qemu-user: the unit tests
# directly, and the tests of the built program, built for this machine in
# build-cross-TARGET, through a launcher that starts the program under qemu.
# Every processor runs the end-to-end cases; the terminal tables, the
# hostile input and the streams run on those of CROSS_FULL, a 32-bit
# big-endian one and a 64-bit little-endian one (doc/development.md,
# "Other processors"). Each entry is a Zig target and qemu's name of the
# processor.
CROSS_TARGETS := aarch64-linux-musl:aarch64 arm-linux-musleabihf:arm riscv64-linux-musl:riscv64 \
	powerpc64le-linux-musl:ppc64le s390x-linux-musl:s390x powerpc-linux-musleabihf:ppc mips-linux-musleabihf:mips
CROSS_FULL := powerpc-linux-musleabihf aarch64-linux-musl
CROSS_ZIG_TARGETS := $(foreach entry,$(CROSS_TARGETS),$(firstword $(subst :, ,$(entry))))
cross-test:
	$(NEED) test cross
	tools/need-zig $(CROSS_ZIG_TARGETS)
	for entry in $(CROSS_TARGETS); do \
		target=$${entry%%:*} emulator=$$(command -v qemu-$${entry#*:}-static) && \
		echo "=== $$target under $$emulator ===" && \
		$(call ZIG_BUILD,$$target,-DSURVEY_WERROR=ON -DBUILD_TESTING=ON -DCMAKE_CROSSCOMPILING_EMULATOR=$$emulator,\
			--target survey console_posix_tests) && \
		ctest --test-dir build-zig-$$target --output-on-failure --parallel $(JOBS) -L '^console$$' && \
		if [[ " $(CROSS_FULL) " == *" $$target "* ]]; then built=program_tests tests=.; \
		else built=without_terminal tests='^end_to_end\.'; fi && \
		cmake -S . -B build-cross-$$target -DSURVEY_PROGRAM_UNDER_TEST=$(abspath .)/build-zig-$$target/survey \
			-DSURVEY_PROGRAM_EMULATOR=$$emulator -DSURVEY_PROGRAM_C_LIBRARY=musl $(CMAKE_FLAGS) && \
		cmake --build build-cross-$$target --parallel $(JOBS) --target $$built && \
		ctest --test-dir build-cross-$$target --output-on-failure --parallel $(JOBS) -L '^program$$' -R "$$tests" \
			|| exit 1; \
	done

# As root (`sudo make install`), what an install takes is built as the
# owner of the build folder, and the install leaves no list of its files
# there: no file in the folder becomes root's.
BUILD_AS_OWNER = tools/as-owner $(BUILD) $(MAKE) build
FORGET_INSTALL = rm -f $(BUILD)/install_manifest.txt

# What an install under PREFIX puts, installed into a scratch folder,
# "$$stage", which is gone at the end of the recipe.
STAGE_INSTALL = stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" > /dev/null && $(FORGET_INSTALL)
# The folders an install made, each below DESTDIR, one a line, which the
# uninstall removes (when empty), and no other.
MADE_FOLDERS = $(DESTDIR)$(PREFIX)/share/doc/survey/installed-folders

# The program, stripped, and its manual page under PREFIX (and DESTDIR, when
# set), and the list of the folders that did not exist before: those of an
# earlier install are kept on it.
install:
	$(BUILD_AS_OWNER)
	$(STAGE_INSTALL) && \
	made=$$(cd "$$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | \
		while read -r folder; do [ -d "$(DESTDIR)/$$folder" ] || echo "$$folder"; done) && \
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip && $(FORGET_INSTALL) && \
	{ cat "$(MADE_FOLDERS)" 2> /dev/null || true; echo "$$made"; } | sed '/^$$/d' | sort -u > "$$stage/made" && \
	install -m 644 "$$stage/made" "$(MADE_FOLDERS)"

# Removes what `make install` puts under the same PREFIX and DESTDIR, as an
# install into a scratch folder lists it, then the folders the install made
# that are empty, and the program's own doc folder.
uninstall:
	$(BUILD_AS_OWNER)
	$(STAGE_INSTALL) && \
	(cd "$$stage" && find . ! -type d | sed 's|^\./||') | while read -r file; do rm -vf "$(DESTDIR)/$$file"; done && \
	{ cat "$(MADE_FOLDERS)" 2> /dev/null || true; echo "$(patsubst /%,%,$(PREFIX))/share/doc/survey"; } > "$$stage/made" && \
	rm -vf "$(MADE_FOLDERS)" && \
	sort -ru "$$stage/made" | while read -r folder; do \
		if [ -d "$(DESTDIR)/$$folder" ] && [ -z "$$(ls -A "$(DESTDIR)/$$folder")" ]; then \
			rmdir "$(DESTDIR)/$$folder" && echo "removed $(DESTDIR)/$$folder"; \
		fi; \
	done

# A Debian package of them, in $(BUILD), which lintian must pass without a
# finding of any kind, the pedantic ones and the notes included.
LINTIAN := lintian --pedantic --display-info --fail-on error,warning,info,pedantic
package: build
	$(NEED) test
	cd $(BUILD) && umask 022 && cpack
	$(LINTIAN) $(BUILD)/survey_*_amd64.deb

# The program linked fully statically, for any x86-64 Linux:
# build-portable/survey.
portable:
	cmake -S . -B $(PORTABLE_BUILD) -DSURVEY_PORTABLE=ON $(PORTABLE_CROSS) $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) --parallel $(JOBS) --target survey

# The end-to-end cases against it (run by their launcher, built too), and a
# check that it needs no loader.
portable-test: portable
	cmake --build $(PORTABLE_BUILD) --parallel $(JOBS) --target without_terminal
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure --parallel $(JOBS) -R '^(end_to_end|portable)\.'

# The files of a release in dist/, each built without its tests in a folder
# of its own, afresh, with CMAKE_FLAGS: the Debian package, the portable
# program, for x86-64 and, by Zig's toolchain on musl, for aarch64 and
# 32-bit ARM (hard float: a Raspberry Pi), the Windows program in a zip,
# and, from a git checkout, the source archive of the commit; and their
# SHA256SUMS. A checkout whose
# tracked files differ from the commit makes no release, nor does a commit
# that is not the release's, nor a maintainer without an address
# (SURVEY_RELEASE in CMakeLists.txt).
RELEASE_FLAGS = CMAKE_FLAGS="-DBUILD_TESTING=OFF -DSURVEY_RELEASE=ON $(CMAKE_FLAGS)"
# The portable programs of a release, each NAME or NAME:TARGET: built by
# this machine's compiler, or by Zig's for the Zig target TARGET
# (cmake/zig.cmake), in $(RELEASE_BUILD)-portable-NAME.
RELEASE_PORTABLE := x86_64 aarch64:aarch64-linux-musl armhf:arm-linux-musleabihf
RELEASE_ZIG_TARGETS := $(foreach program,$(RELEASE_PORTABLE),$(word 2,$(subst :, ,$(program))))
release:
	$(NEED) test windows release
	tools/make-release check
	tools/need-zig $(RELEASE_ZIG_TARGETS)
	rm -rf $(RELEASE_BUILD) $(RELEASE_BUILD)-portable-* $(RELEASE_BUILD)-windows
	$(MAKE) package BUILD=$(RELEASE_BUILD) $(RELEASE_FLAGS)
	for program in $(RELEASE_PORTABLE); do \
		name=$${program%%:*} target=$${program#*:}; [[ $$program == *:* ]] || target=; \
		$(MAKE) portable PORTABLE_BUILD=$(RELEASE_BUILD)-portable-$$name $(RELEASE_FLAGS) \
			PORTABLE_CROSS="$${target:+--toolchain cmake/zig.cmake -DSURVEY_ZIG_TARGET=$$target}" || exit 1; \
	done
	$(MAKE) windows WINDOWS_BUILD=$(RELEASE_BUILD)-windows $(RELEASE_FLAGS)
	tools/make-release $(RELEASE_BUILD) $(RELEASE_BUILD)-windows dist \
		$(foreach program,$(RELEASE_PORTABLE),$(firstword $(subst :, ,$(program)))=$(RELEASE_BUILD)-portable-$(firstword \
		$(subst :, ,$(program))))

# The release made from clones of the last commit, tagged as the release
# there, and from its source archive, compared, and checked; the logs of
# every step are kept in build-release-test.
release-test:
	$(NEED) test windows release cross
	tests/release_test.sh . $(VERSION) build-release-test

# The release as reprotest builds it twice, varying what another builder's
# machine varies, from a clean clone of the last commit (reprotest copies the
# folder it is given, .git and all), tagged as the release in the clone
# where it is not the release's already. Every variation but another user and
# group, which needs a second account and a sudo that reprotest can call
# (it passes -h localhost, which sudo 1.9 refuses); host and domain names
# where a UTS namespace can be had, the order of a folder's entries where
# FUSE can be used (disorderfs). Zig's cache, where it builds the C and C++
# libraries of the release's programs for other processors, is kept outside
# the folder that reprotest copies: under disorderfs, which has a limit of
# its own on open files, its build of musl runs out of them.
reprotest: export SURVEY_ZIG_CACHE = $(abspath build-reprotest/zig-cache)
reprotest:
	$(NEED) test windows release
	rm -rf build-reprotest && git clone -q . build-reprotest/survey
	git -C build-reprotest/survey tag -f v$(VERSION) > /dev/null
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
	cmake --build build-fuzz --parallel $(JOBS) --target dialogue_fuzzer
	mkdir -p build-fuzz/corpus
	./build-fuzz/dialogue_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
		build-fuzz/corpus tests/fuzz/seeds build-fuzz/seeds

# The layout of every source checked by clang-format (`clang-format -i FILE`
# mends one), then clang-tidy with .clang-tidy, then cppcheck; any finding
# fails.
# Tests keep their expected texts in static strings (cert-err58-cpp): a throw
# there stops the test binary at start, which fails the run as it should.
# cppcheck cannot see test parameters read through GetParam() (unusedStructMember).
lint: $(CONFIGURED)
	$(NEED) lint
	clang-format --dry-run --Werror $(FORMATTED)
	printf '%s\n' $(PROGRAM_SOURCES) | xargs -P $(JOBS) -n 1 clang-tidy -p $(BUILD) --quiet 2>&1 | $(TIDY_QUIET)
	printf '%s\n' $(TEST_SOURCES) | xargs -P $(JOBS) -n 1 clang-tidy -p $(BUILD) --quiet --checks=-cert-err58-cpp 2>&1 \
		| $(TIDY_QUIET)
	cppcheck --std=c++20 --language=c++ --library=googletest --enable=warning,style,performance,portability \
		--inline-suppr --suppress=missingIncludeSystem --suppress='unusedStructMember:*_test.cpp' \
		--error-exitcode=1 --quiet -I survey -I . survey console tests

# The Windows program, cross built with MinGW-w64: build-windows/survey.exe.
windows:
	$(NEED) windows
	cmake -S . -B $(WINDOWS_BUILD) --toolchain cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) --parallel $(JOBS)

# Its tests under Wine, in a Wine prefix of their own, made ready first so
# that no test waits for it.
windows-test: export WINEPREFIX = $(abspath $(WINDOWS_BUILD))/wine
windows-test: export WINEDEBUG = -all
windows-test: windows
	wineboot --init && wineserver --wait
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure --parallel $(JOBS)

clean:
	rm -rf build build-* dist
