# What the signed-out page fetches and holds when its sign-in screen is first drawn, beside React
# and the markdown renderer alone (printed, never asserted beyond its having run).
results=$1
scripts/with-desktop-session npx vitest run --config bench/console/vitest.config.ts bench/console/first-load.chromium-bench.ts \
  --reporter=default --reporter=junit --outputFile.junit="$results/bench-first-load.xml"
