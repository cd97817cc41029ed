// The long coloured command output both command-output benchmarks show: numbered lines in six
// colours with a bold word, as a test runner prints them.
const COLOURS = [31, 32, 33, 34, 35, 36];

export function colouredLines(count: number): string {
  return Array.from(
    { length: count },
    (_, index) => `\u001b[${COLOURS[index % COLOURS.length]}m${String(index).padStart(6, "0")}\u001b[0m src/module-${index % 97}.ts \u001b[1mok\u001b[0m`,
  ).join("\n");
}
