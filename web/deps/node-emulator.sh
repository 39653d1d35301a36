#!/bin/sh
# Runs a program built for WebAssembly under node for CMake's try_run checks. emcmake's default
# emulator passes a flag that newer node rejects; node's own fetch is off so nothing is fetched.
exec node --no-experimental-fetch "$@"
