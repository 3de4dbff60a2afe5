#!/usr/bin/env bash
# Wine's own regsvr32 registers and unregisters SATLYXSource.ax in the build's Wine prefix; the
# class key appears and goes again. Usage: regsvr32_check.sh BUILD_DIR MODULE_PATH [BITS]
# BITS (64 or 32, default 64) picks the registry view the module registers in.
set -u
build=$1
module="Z:$(tr / '\\' <<<"$2")"
view="/reg:${3:-64}"
wine_run=$(dirname "$0")/../../../scripts/wine-run
class='HKCR\CLSID\{B0380267-8077-48E1-AAA7-ABA456C200C5}\InprocServer32'
run() { SATLYX_WINE_BUILD=$build "$wine_run" "$@"; }

fail() { echo "FAIL: $1"; echo "0 passed, 1 failed"; exit 1; }

run regsvr32 /s "$module" || fail "regsvr32 could not register the module"
run reg query "$class" /v ThreadingModel "$view" | grep -q Both || fail "no InprocServer32 after registering"
run regsvr32 /u /s "$module" || fail "regsvr32 could not unregister the module"
run reg query "$class" "$view" >/dev/null 2>&1 && fail "the class is still registered"
# Leave the module registered for the other tests of this prefix.
run regsvr32 /s "$module" || fail "registering again failed"
echo "1 passed, 0 failed"
