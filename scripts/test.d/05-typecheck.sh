# Strict type check of the page, the stand-ins and the tests.
npx tsc --noEmit -p tsconfig.json
