# End-to-end tests against Chromium and the real shell.
results=$1
scripts/with-desktop-session npx vitest run --config vitest.e2e.config.ts --passWithNoTests \
  --reporter=default --reporter=json --outputFile.json="$results/vitest-e2e.json"
