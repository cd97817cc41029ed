// Real key presses through W3C WebDriver actions (trusted events, as from a keyboard).

const keyCodes: Record<string, string> = {
  Enter: "\uE007",
  Escape: "\uE00C",
  Tab: "\uE004",
  Backspace: "\uE003",
  ArrowDown: "\uE015",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowLeft: "\uE012",
  Home: "\uE011",
  End: "\uE010",
  Control: "\uE009",
  Shift: "\uE008",
};

/** The driver's address, read from the port it was started with. */
export function driverUrlOf(spawnargs: string[]): string {
  const port = spawnargs.find((argument) => argument.startsWith("--port="))?.slice("--port=".length);
  if (!port) throw new Error("the driver was started without --port");
  return `http://127.0.0.1:${port}`;
}

function valueOf(key: string): string {
  return keyCodes[key] ?? key;
}

/** Presses a chord such as "Control+k", or types text when given a plain string of characters. */
export async function press(driverUrl: string, sessionId: string, chord: string): Promise<void> {
  const parts = chord.length > 1 && chord.includes("+") ? chord.split("+") : [chord];
  const keys = parts.length === 1 && !(chord in keyCodes) ? [...chord] : parts;
  const actions =
    parts.length > 1
      ? [
          ...parts.map((key) => ({ type: "keyDown", value: valueOf(key) })),
          ...parts.toReversed().map((key) => ({ type: "keyUp", value: valueOf(key) })),
        ]
      : keys.flatMap((key) => [
          { type: "keyDown", value: valueOf(key) },
          { type: "keyUp", value: valueOf(key) },
        ]);
  const response = await fetch(`${driverUrl}/session/${sessionId}/actions`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ actions: [{ type: "key", id: "keyboard", actions }] }),
  });
  if (!response.ok) throw new Error(`key actions failed: ${response.status} ${await response.text()}`);
  await fetch(`${driverUrl}/session/${sessionId}/actions`, { method: "DELETE" });
}
