# Counts the results of one ctest run. Sourced by test.sh.
# shellcheck shell=bash
#
# results_count BUILD_DIR CTEST_LOG prints "PASSED FAILED". A GoogleTest shard counts its test cases from its XML
# in BUILD_DIR/test-results (ctest test "unit/3" wrote unit-3.xml); a shard that failed without a failed case
# (crash, sanitizer report at exit, timeout) counts one failure more; any other ctest test counts as one.
results_count() {
  local dir=$1 log=$2 passed=0 failed=0 name status xml tests fails disabled skipped
  while IFS=$'\t' read -r name status; do
    xml=$dir/test-results/${name//\//-}.xml
    if [ -f "$xml" ]; then
      tests=$(results_attr tests "$xml"); fails=$(results_attr failures "$xml")
      disabled=$(results_attr disabled "$xml"); skipped=$(grep -c 'result="skipped"' "$xml" || true)
      passed=$((passed + tests - fails - disabled - skipped)); failed=$((failed + fails))
      if [ "$status" != Passed ] && [ "$fails" = 0 ]; then failed=$((failed + 1)); fi
    elif [ "$status" = Passed ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) (.*) +[0-9.]+ sec.*/\1\t\2/p' "$log" | tr -d '.* ')
  echo "$passed $failed"
}

# The value of attribute NAME on the <testsuites> element of a GoogleTest XML file (0 when absent).
results_attr() {
  local v
  v=$(grep -m1 '<testsuites ' "$2" | sed -nE "s/.* $1=\"([0-9]+)\".*/\1/p")
  echo "${v:-0}"
}
