#!/usr/bin/env bash
# Checks a built plug-in's linkage: only VSTPluginMain exported, only the C runtime needed,
# and no GLIBC symbol version above what the target's C library provides.
set -euo pipefail
so=${1:?usage: check-linkage.sh PLUGIN.so PROCESSOR}
processor=${2:-$(uname -m)}
case "$processor" in
  arm*) limit=2.31 ;;    # the MPC target runs glibc 2.31
  *)    limit=2.36 ;;    # desktop builds: the oldest supported distribution's glibc
esac
readelf=${READELF:-readelf}
fail=0

exported=$("$readelf" --dyn-syms -W "$so" | awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $8 != "" {print $8}' | sed 's/@.*//' | sort -u)
if [ "$exported" != "VSTPluginMain" ]; then
  echo "FAIL exported symbols (want only VSTPluginMain):"; echo "$exported" | head -20; fail=1
else
  echo "ok   exported: VSTPluginMain"
fi

needed=$("$readelf" -d -W "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
bad=$(echo "$needed" | grep -vE '^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|ld-linux.*\.so\.[0-9]+)$' || true)
if [ -n "$bad" ]; then
  echo "FAIL needed libraries beyond libc, libm, libpthread, libdl:"; echo "$bad"; fail=1
else
  echo "ok   needed: $(echo $needed)"
fi

highest=$("$readelf" -V -W "$so" | grep -oE 'GLIBC_[0-9]+(\.[0-9]+)+' | sed 's/GLIBC_//' | sort -V | tail -1 || true)
if [ -n "$highest" ] && [ "$(printf '%s\n%s\n' "$highest" "$limit" | sort -V | tail -1)" != "$limit" ]; then
  echo "FAIL highest GLIBC version $highest is above $limit"; fail=1
else
  echo "ok   highest GLIBC version: ${highest:-none} (limit $limit)"
fi
if "$readelf" -V -W "$so" | grep -qE 'GLIBCXX_|CXXABI_|GCC_[0-9]'; then
  echo "FAIL needs versioned libstdc++ or libgcc symbols"; fail=1
fi
exit $fail
