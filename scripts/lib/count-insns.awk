# Counts the guest instructions in a qemu log of "-d in_asm,exec,nochain": in_asm lists each translated block's
# instructions once ("IN:" then one "0xADDR:" line per instruction), exec logs every run of a block
# ("Trace N: HOST [X/PC/FLAGS/...]"). A block translated again (after a flush) replaces its earlier size.
/^IN:/ { reading = 1; first = ""; next }
reading && /^0x[0-9a-f]+:/ {
  pc = substr($1, 3, length($1) - 3)
  sub(/^0+/, "", pc)
  if (first == "") { first = pc; size[first] = 0 }
  size[first]++
  next
}
reading && !/^0x/ { reading = 0 }
/^Trace / {
  split($0, f, "[][/]")
  pc = f[3]
  sub(/^0+/, "", pc)
  if (pc in size) total += size[pc]; else unknown++
  blocks++
}
# Prints: instructions, blocks run, blocks run whose translation was not in the log (should be 0).
END { printf "%.0f %.0f %.0f\n", total, blocks, unknown }
