#!/usr/bin/env bash
# Prints why the shipped 32-bit exe cannot run on this machine, or nothing when it can.
# Some machines' kernels run no 32-bit x86 program at all, though the i386 packages install
# there without a word; the loaders answer at once either way, so this cannot hang.
# KESTRIVEL_NO_32BIT=1 gives the "cannot" answer on any machine, so that both branches of
# what depends on it can be tried on one.
if [ "${KESTRIVEL_NO_32BIT:-0}" = 1 ]; then
  echo "this machine runs no 32-bit programs: forced by KESTRIVEL_NO_32BIT=1"
elif ! timeout 10 /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "this machine runs no 32-bit programs"
elif ! timeout 10 /usr/lib/wine/wineserver32 --version >/dev/null 2>&1; then
  echo "32-bit wine does not start here"
fi
