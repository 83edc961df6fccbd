# The CMake options of build/, the folder that run.sh and test.sh share;
# both source this file and configure build/ with this one list.
# scripts/configure.sh runs CMake again whenever the options differ from the
# last ones, so two lists that drifted apart would configure build/ anew at
# every switch between the two commands. test.sh's SANITIZE, TSAN and
# COVERAGE builds add to it, each in a folder of its own.
build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONOVAR_APP=ON -DSONOVAR_TESTS=ON -DSONOVAR_BENCH=ON
               -DSANITIZE=OFF -DTSAN=OFF -DCOVERAGE=OFF)
