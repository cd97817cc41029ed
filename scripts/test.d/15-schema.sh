# The cloud API schema lints clean, is formatted, and the committed generated code matches it.
results=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
lint_failure=""
if ! lint=$(cd proto && ../node_modules/.bin/buf lint 2>&1); then
  lint_failure="<failure message=\"buf lint\"><![CDATA[$lint]]></failure>"
  failures=$((failures + 1))
fi
format_failure=""
if ! unformatted=$(node_modules/.bin/buf format proto -d --exit-code 2>&1); then
  format_failure="<failure message=\"buf format: run buf format -w proto\"><![CDATA[$unformatted]]></failure>"
  failures=$((failures + 1))
fi
current_failure=""
node_modules/.bin/buf generate proto --template proto/buf.gen.yaml -o "$out"
if ! drift=$(diff -r "$out/web/api/gen" web/api/gen 2>&1); then
  current_failure="<failure message=\"web/api/gen is stale: run npm run generate\"><![CDATA[$drift]]></failure>"
  failures=$((failures + 1))
fi
cat > "$results/schema.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<testsuites><testsuite name="schema" tests="3" failures="$failures">
<testcase classname="schema" name="buf lint">$lint_failure</testcase>
<testcase classname="schema" name="buf format">$format_failure</testcase>
<testcase classname="schema" name="generated code is current">$current_failure</testcase>
</testsuite></testsuites>
XML
[ "$failures" -eq 0 ]
