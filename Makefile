# Thin wrapper around CMake. `make run` and `make test` set everything up on a fresh Debian 12 machine.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX     ?= /usr/local

.PHONY: all deps configure build run demo app test test-asan bench install package clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

CLI = $(BUILD)/TolvaneCLI/tolvane-cli

# Index this machine's Claude Code, Codex and Gemini CLI logs, then print the usage.
run: build
	@$(CLI) scan && $(CLI) stats && \
	if ! $(CLI) stats --json | grep -q '"calls"'; then \
	  echo "No usage found in this machine's Claude Code, Codex or Gemini CLI logs. Try 'make demo' to see Tolvane on made-up data."; \
	fi

# A made-up sandbox in a fresh temporary folder, indexed, with its usage and largest sessions.
demo: build
	@root=$$(mktemp -d /tmp/tolvane-demo.XXXXXX) && \
	$(CLI) demo-seed --root "$$root" && \
	$(CLI) stats --root "$$root" --by agent && \
	$(CLI) sessions --root "$$root" --top 10 && \
	echo "Demo sandbox: $$root (try: $(CLI) stats --root $$root --by day)"

# Builds the desktop app and starts it (on the sandbox named by TOLVANE_SANDBOX_ROOT when it is set).
app: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolvane
	$(BUILD)/TolvaneApp/shell/tolvane

# The keyring-labelled tests run inside a D-Bus session of their own with a throwaway Secret Service;
# the dbus-labelled ones (fake desktop services) inside a session bus of their own, one at a time.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'keyring|dbus'
	bash scripts/with-keyring.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L keyring
	bash scripts/with-session-bus.sh ctest --test-dir $(BUILD) --output-on-failure -L dbus

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON -DTOLVANE_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS) --target core_tests cli_tests app_model_tests app_format_tests
	# Runs of a test once more under other conditions (label rerun) belong to programs not built here.
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -R '^(core|cli|app)\.' -LE rerun

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# Installs tolvane, tolvane-cli, the desktop entry and the icon under PREFIX (staged under DESTDIR when set).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package in $(BUILD): tolvane_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
