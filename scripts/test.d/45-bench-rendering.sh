# The rendering benchmarks at a reduced size, for their figures beside their baselines (printed,
# never asserted: a loaded CI machine says little about speed).
results=$1
MZX_BENCH_LINES=500 MZX_BENCH_CHARS=20000 npx vitest run --config bench/rendering/vitest.config.ts \
  --reporter=default --reporter=junit --outputFile.junit="$results/bench-rendering.xml"
