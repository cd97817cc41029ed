// The demo organisation's two repositories as their sessions' workspaces start, and what the
// finished sessions changed in them.
import type { FileSet } from "./workspace.ts";

const TEST_SCRIPT = (count: number) => `#!/usr/bin/env bash
# Runs the project's checks.
set -euo pipefail
echo "Running ${count} tests"
for i in $(seq 1 ${count}); do printf '.'; done
echo
echo "${count} passed, 0 failed"
`;

export const WEB_CONSOLE_FILES: FileSet = {
  "README.md": `# Web console

The browser front end of the demo product: the sign-in page, the session list and the settings.

- \`scripts/test.sh\` runs the tests.
- \`scripts/audit.sh\` checks the dependencies, one at a time.
`,
  "NOTES.md": `# Release notes

- Fixed a crash when the session list was empty.
- The sidebar keeps its width after a restart.
`,
  "package.json": `{
  "name": "web-console",
  "version": "1.4.0",
  "private": true,
  "scripts": { "test": "scripts/test.sh" },
  "dependencies": { "router": "2.1.0", "date-format": "4.0.3", "markdown-lite": "0.9.1" }
}
`,
  "src/login.js": `// The sign-in form: submits once both fields are filled in.
export function canSubmit(form) {
  return form.email.trim() !== "" && form.password !== "";
}

export async function signIn(form, api) {
  if (!canSubmit(form)) return { ok: false, reason: "Fill in both fields." };
  const answer = await api.post("/sign-in", { email: form.email, password: form.password });
  return answer.ok ? { ok: true } : { ok: false, reason: answer.message };
}
`,
  "src/sessions.js": `// The session list: newest first.
export function sortSessions(sessions) {
  return [...sessions].sort((a, b) => b.updatedAt - a.updatedAt);
}
`,
  "tests/login.test.js": `import { canSubmit } from "../src/login.js";

test("an empty password cannot be submitted", () => {
  expect(canSubmit({ email: "ada@example.com", password: "" })).toBe(false);
});
`,
  "scripts/test.sh": TEST_SCRIPT(12),
  "scripts/audit.sh": `#!/usr/bin/env bash
# Checks each dependency against the advisories, slowly, as a real audit does.
set -euo pipefail
for dependency in router date-format markdown-lite left-pad colour-names tiny-queue; do
  echo "checking $dependency…"
  sleep 12
  echo "  $dependency: no known advisories"
done
echo "6 dependencies checked, none affected."
`,
  "build/app.js": "console.log('built');\n",
  "build/app.js.map": '{"version":3,"sources":["../src/login.js"],"mappings":""}\n',
};

export const BILLING_FILES: FileSet = {
  "README.md": `# Billing service

Invoices, taxes and refunds for the demo product.

- \`scripts/test.sh\` runs the tests.
`,
  "NOTES.md": `# Release notes

- Invoices carry the customer's VAT number.
`,
  "src/tax.py": `"""Tax on an invoice line."""


def tax(amount_cents: int, rate: float) -> float:
    return amount_cents * rate
`,
  "src/invoice.py": `"""Invoices as the accounts team reads them."""


def total(lines):
    return sum(line["amount_cents"] for line in lines)
`,
  "tests/test_tax.py": `from src.tax import tax


def test_zero_rate():
    assert tax(1000, 0.0) == 0
`,
  "scripts/test.sh": TEST_SCRIPT(8),
  "build/billing.whl": "placeholder wheel\n",
};

/** What each finished session left in its workspace, by run id. */
export const FINISHED_CHANGES: Readonly<Record<string, FileSet>> = {
  "r-login": {
    "src/login.js": `// The sign-in form: submits once both fields are filled in and the form is ready.
export function canSubmit(form) {
  return form.ready && form.email.trim() !== "" && form.password !== "";
}

export async function signIn(form, api) {
  if (!canSubmit(form)) return { ok: false, reason: "Fill in both fields." };
  const answer = await api.post("/sign-in", { email: form.email.trim(), password: form.password });
  return answer.ok ? { ok: true } : { ok: false, reason: answer.message };
}
`,
    "tests/login.test.js": `import { canSubmit } from "../src/login.js";

test("an empty password cannot be submitted", () => {
  expect(canSubmit({ ready: true, email: "ada@example.com", password: "" })).toBe(false);
});

test("a form that is not ready yet cannot be submitted", () => {
  expect(canSubmit({ ready: false, email: "ada@example.com", password: "secret" })).toBe(false);
});
`,
  },
  "r-login-retry": {
    "src/login.js": `// The sign-in form: submits once both fields are filled in.
export function canSubmit(form) {
  return form.email.trim() !== "" && form.password !== "";
}

export async function signIn(form, api, attempts = 3) {
  if (!canSubmit(form)) return { ok: false, reason: "Fill in both fields." };
  for (let attempt = 1; ; attempt += 1) {
    const answer = await api.post("/sign-in", { email: form.email, password: form.password });
    if (answer.ok || attempt === attempts) return answer.ok ? { ok: true } : { ok: false, reason: answer.message };
  }
}
`,
  },
  "r-cache": {
    "src/session-cache.js": `// Keeps the last session list for 30 seconds.
let cached = null;

export function cachedSessions(now, load) {
  if (cached && now - cached.at < 30_000) return cached.sessions;
  cached = { at: now, sessions: load() };
  return cached.sessions;
}
`,
    "src/sessions.js": `// The session list: newest first, from the cache.
import { cachedSessions } from "./session-cache.js";

export function sortSessions(sessions) {
  return [...sessions].sort((a, b) => b.updatedAt - a.updatedAt);
}

export function listSessions(now, load) {
  return sortSessions(cachedSessions(now, load));
}
`,
  },
  "r-tax": {
    "src/tax.py": `"""Tax on an invoice line, rounded to the cent (halves away from zero)."""
from decimal import ROUND_HALF_UP, Decimal


def tax(amount_cents: int, rate: float) -> int:
    exact = Decimal(amount_cents) * Decimal(str(rate))
    return int(exact.quantize(Decimal(1), rounding=ROUND_HALF_UP))
`,
    "tests/test_tax.py": `from src.tax import tax


def test_zero_rate():
    assert tax(1000, 0.0) == 0


def test_rounds_half_up():
    assert tax(125, 0.02) == 3
`,
  },
};
