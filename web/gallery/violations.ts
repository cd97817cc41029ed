// Records policy violations for the tests; imported before anything else runs.
const found: string[] = [];
(window as unknown as { __violations: string[] }).__violations ??= found;
document.addEventListener("securitypolicyviolation", (event) => {
  (window as unknown as { __violations: string[] }).__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
});
