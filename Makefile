# The two commands of the README. Both install what a fresh Debian 12 machine lacks.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(WERROR),1)
CMAKE_FLAGS += -DSYXBOX_WERROR=ON
endif
DEBIAN_PACKAGES := cmake make g++ clang pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev librtmidi-dev tmux

.PHONY: run test build deps clean bench

run: build
	./$(BUILD)/syxbox --midi sim

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	./$(BUILD)/syxbox_bench

deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

clean:
	rm -rf $(BUILD)
