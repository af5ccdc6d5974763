#!/bin/sh
# Host instruction counts (callgrind) for the speed goals, from the Release build:
#   bench/callgrind.sh [BUILD_DIR] [WHAT...]
# WHAT is any of zexdoc, zexdoc-exact, rom, stepped, tape (default: all). Counts do not depend on the load
# of the machine, unlike the times of kite_bench. Each run leaves its callgrind output in
# $OUT (default /tmp/kite-callgrind) for callgrind_annotate.
#   zexdoc   host instructions per Z80 instruction over the first 200 million instructions of
#            ZEXDOC (cpm_run; zexdoc.com from ../shared/testdata or $KITE_ZEXDOC)
#   zexdoc-exact  the same on the exact processor (Z80Exact=1)
#   rom      per byte the processor reads, the checksum loop of BM_CodeInIplRom / BM_CodeInRam
#   stepped  one run of BM_SteppedProgram10s (10 emulated seconds of a busy program)
#   tape     per read of port E1h while a generated wave tape of $TAPE_SECONDS seconds (default
#            30) plays into tests/asm/tape_loader_rom.asm, in the ROM and copied into RAM,
#            through the headless runner at the default maximum clock
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
[ $# -gt 0 ] && shift
what=${*:-zexdoc zexdoc-exact rom stepped tape}
out=${OUT:-/tmp/kite-callgrind}
mkdir -p "$out"
calls="python3 $here/callgrind_calls.py"
cg() { # NAME COMMAND...: callgrind output in $out/NAME.out
  name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.out" "$@" >"$out/$name.log" 2>"$out/$name.err"
}

for w in $what; do
  case $w in
  zexdoc | zexdoc-exact)
    zex=${KITE_ZEXDOC:-$here/../../shared/testdata/zexdoc.com}
    n=200000000
    status=0
    mode=
    [ "$w" = zexdoc-exact ] && mode=--exact
    cg "$w" "$build/tests/cpm_run" $mode --max-instructions $n "$zex" || status=$?
    [ $status -eq 2 ] || { echo "$w: cpm_run ended with $status"; exit 1; }
    $calls "$out/$w.out" z80_execute_slice | awk -v n=$n -v w="$w" '
      /^total/ { printf "%s: %.2f host instructions per Z80 instruction (total Ir %.0f / %.0f)\n", w, $3 / n, $3, n }
      /z80_execute_slice/ { printf "%s: %.2f inside z80_execute_slice\n", w, $6 / n }'
    ;;
  rom)
    for b in BM_CodeInIplRom BM_CodeInRam; do
      cg $b "$build/bench/kite_bench" --benchmark_filter="^$b\$" --benchmark_min_time=0 \
        --benchmark_format=json
      bytes=$(sed -n 's/.*"bytes": \([0-9.e+]*\).*/\1/p' "$out/$b.log" | head -1)
      $calls "$out/$b.out" z80_execute_slice | awk -v b=$b -v bytes="$bytes" '
        /z80_execute_slice/ { printf "%s: %.2f host instructions per byte read (%.0f / %.0f)\n", b, $6 / bytes, $6, bytes }'
    done
    ;;
  stepped)
    cg stepped "$build/bench/kite_bench" --benchmark_filter='^BM_SteppedProgram10s$' \
      --benchmark_min_time=0
    $calls "$out/stepped.out" SteppedDriver::run_ms | awk '
      /run_ms/ { printf "stepped: %.0f host instructions per 10 emulated seconds (%d runs)\n", $6 / $3, $3 }'
    ;;
  tape)
    secs=${TAPE_SECONDS:-30}
    home="$out/tape-home"
    mkdir -p "$home"
    expected=$(python3 "$here/pulse_wave.py" "$home/pulses.wav" "$secs")
    # 3.675 M clocks per second of tape at 400 MHz, and a little for the start and the report.
    run=$(awk -v s="$secs" 'BEGIN { printf "%.3f", s * 3.675 / 400 + 0.1 }')
    for place in rom ram; do
      python3 - "$build/tests/asm/tape_loader_rom.bin" "$home/mz20_ipl.rom" $place <<'PY'
import sys
rom = bytearray(open(sys.argv[1], 'rb').read())
rom[1] = 1 if sys.argv[3] == 'ram' else 0
open(sys.argv[2], 'wb').write(rom)
PY
      cg tape-$place "$build/bin/kite2000-headless" --home "$home" --tape "$home/pulses.wav" \
        --seconds "$run" --text
      grep -q "^$expected" "$out/tape-$place.log" ||
        { echo "tape ($place): the loader did not count the tape"; exit 1; }
      $calls "$out/tape-$place.out" ppi_b_read z80_execute_slice | awk -v p=$place -v s="$secs" '
        /ppi_b_read/ { printf "tape (loader in %s): %.1f host instructions per read of port E1h (%d reads)\n", p, $6 / $3, $3 }
        /z80_execute_slice/ { printf "tape (loader in %s): %.0f host instructions per second of tape in the processor loop\n", p, $6 / s }'
    done
    ;;
  *) echo "unknown: $w (zexdoc, zexdoc-exact, rom, stepped, tape)"; exit 2 ;;
  esac
done
