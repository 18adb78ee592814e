# The two commands of the README.
#   make demo   installs what is missing, builds the programs the demo runs, runs the main job on the bundled example
#   make test   installs what is missing, builds everything, runs every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# WERROR=ON turns every compiler warning into an error (CI builds so).
WERROR ?= OFF

.PHONY: demo test deps configure build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEL_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the driver: the demo runs nothing else of the build.
demo: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target morvel-host
	bash scripts/demo.sh $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
