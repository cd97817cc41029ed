# Page and stand-in tests (Vitest).
results=$1
npx vitest run --reporter=default --reporter=json --outputFile.json="$results/vitest-unit.json"
