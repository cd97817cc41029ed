# The transcript pipeline's benchmarks at a reduced size (2,000 messages, 400 chunks), each beside
# its baseline from the same run: reducer, replay, reconcile, conversion counts and the library's
# own runtime cost in Node, then the long session end to end in Chromium and in the real shell,
# opening and switching sessions of 2,000 and 4,000 messages beside 2-message ones (5 pairs,
# memory over 10 switch pairs), and one chunk to its paint at 2,000 messages beside 2 (5 pairs of
# 100-chunk replies).
# Figures only, never asserted: a loaded CI machine says little about speed.
results=$1
export MZX_BENCH_MESSAGES=2000 MZX_BENCH_CHUNKS=400
export MZX_BENCH_OPEN_SIZES=2000,4000 MZX_BENCH_PAIRS=5 MZX_BENCH_MEMORY_PAIRS=10
export MZX_BENCH_CHUNK_MESSAGES=2000 MZX_BENCH_CHUNK_CHUNKS=100
npx vitest bench --run --project node bench/transcript/transcript.bench.ts bench/transcript/reconcile-convert.bench.ts \
  --outputJson="$results/bench-transcript.json"
scripts/with-desktop-session npx vitest run --config bench/transcript/vitest.config.ts \
  --reporter=default --reporter=junit --outputFile.junit="$results/bench-transcript-e2e.xml"
