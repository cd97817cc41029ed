# `scripts/run-console --local` end to end, headless: the local cloud and the console it signs in,
# in a desktop session of their own, from the local build test-all made.
results=$1
scripts/with-desktop-session npx vitest run --config e2e/local/vitest.config.ts \
  --reporter=default --reporter=json --outputFile.json="$results/vitest-local.json"
