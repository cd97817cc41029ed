# The click-through walk, Chromium and the real shell side by side, each timed.
results=$1
walk() {
  local engine=$1 started=$SECONDS
  shift
  MZX_WALK_ENGINE=$engine "$@" npx vitest run --config e2e/walk/vitest.config.ts \
    --reporter=default --reporter=json --outputFile.json="$results/vitest-walk-$engine.json" \
    >"$results/walk-$engine.log" 2>&1
  local status=$?
  echo "walk in $engine: $((SECONDS - started)) s, exit $status"
  return $status
}
walk chromium env &
chromium=$!
walk shell scripts/with-desktop-session &
shell=$!
status=0
wait $chromium || status=1
wait $shell || status=1
cat "$results/walk-chromium.log" "$results/walk-shell.log"
exit $status
