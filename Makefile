# The two entry points for a new user: `make run` and `make test`.
BUILD      ?= build
JOBS       ?= $(shell nproc)
EXAMPLE    ?= examples/woodmouse.phy
# The example's own tree goes with the example alignment only; another alignment without TREES
# has its quartet puzzling tree evaluated alone.
TREES      ?= $(if $(filter examples/woodmouse.phy,$(EXAMPLE)),examples/woodmouse.tre,)
PREFIX     ?= /usr/local

# The nested makes of the build stay quiet about the directories they enter and leave.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test install clean

all: build

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Quartet puzzling of the example alignment with its report, then the evaluation of the trees
# in TREES (if any) together with the quartet puzzling tree; results under example-output/.
run: build
	scripts/run-example.sh $(BUILD)/zandel $(EXAMPLE) $(TREES)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the program, its manual page and the example data under PREFIX (DESTDIR is honoured).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD)
