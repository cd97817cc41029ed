# libFuzzer runs (clang, AddressSanitizer, UBSan) for a bounded time each; a finding fails the step.
set -euo pipefail
results=$1
seconds=${MZX_FUZZ_SECONDS:-30}
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz
cases=""
failures=0
for fuzzer in transcript_lines git_config; do
  work=$(mktemp -d)
  cp fuzz/corpus/"$fuzzer"/* "$work"/
  if build/fuzz/fuzz_"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$results/fuzz-$fuzzer-" "$work" >"$results/fuzz-$fuzzer.log" 2>&1; then
    cases+="<testcase classname=\"fuzz\" name=\"$fuzzer\"/>"
  else
    failures=$((failures + 1))
    cases+="<testcase classname=\"fuzz\" name=\"$fuzzer\"><failure message=\"finding, see fuzz-$fuzzer.log\"/></testcase>"
    tail -n 40 "$results/fuzz-$fuzzer.log"
  fi
  rm -rf "$work"
done
printf '<?xml version="1.0"?><testsuites><testsuite name="fuzz" tests="2" failures="%d">%s</testsuite></testsuites>\n' \
  "$failures" "$cases" >"$results/fuzz.xml"
[ "$failures" -eq 0 ]
