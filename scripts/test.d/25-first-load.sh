# The page's first load stays within its compressed-size budget.
results=$1
status=0
node scripts/check-first-load.mjs build/first-load.json "$results/first-load.xml" || status=1
# The page built with both telemetry keys, whose outside SDKs load at start.
node scripts/check-first-load.mjs build/first-load-telemetry.json "$results/first-load-telemetry.xml" dist-telemetry \
  "first load with telemetry keys within budget" || status=1
exit $status
