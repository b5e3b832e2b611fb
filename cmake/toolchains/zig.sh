#!/bin/sh
# Runs Zig with its caches in the folder given first: zig.sh CACHE_FOLDER ZIG ARGUMENTS...
# Zig keeps them under $HOME otherwise, which a build machine need not have.
cache=$1
shift
ZIG_GLOBAL_CACHE_DIR=$cache ZIG_LOCAL_CACHE_DIR=$cache exec "$@"
