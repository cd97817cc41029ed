# Speed goals checked as ratios within one run (the scrubber's patterns must stay linear).
results=$1
npx vitest run --config bench/diagnostics/vitest.config.ts \
  --reporter=default --reporter=junit --outputFile.junit="$results/bench-diagnostics.xml"
