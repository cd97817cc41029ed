# The click-through walk, Chromium and the real shell side by side, each timed. Each engine gets a
# desktop session of its own: the bridge host behind Chromium claims the application's name on the
# session bus as the shell does, and each keeps its session in its own keyring.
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
walk chromium env -u MZX_DESKTOP_SESSION scripts/with-desktop-session &
chromium=$!
walk shell env -u MZX_DESKTOP_SESSION scripts/with-desktop-session &
shell=$!
status=0
wait $chromium || status=1
wait $shell || status=1
cat "$results/walk-chromium.log" "$results/walk-shell.log"
exit $status
