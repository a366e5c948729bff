# A thin front over CMake: `make run` and `make test` are all a newcomer needs.
BUILD ?= build
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all build run test clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel

run: build
	./$(BUILD)/survey

test: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $$(nproc)

clean:
	rm -rf $(BUILD)
