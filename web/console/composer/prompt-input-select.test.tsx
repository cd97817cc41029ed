import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { PromptInputSelect } from "./PromptInputSelect.tsx";

afterEach(cleanup);

const modes = [
  { value: "default", label: "Ask first", description: "Prompt before protected actions." },
  { value: "plan", label: "Plan", triggerLabel: "Planning" },
  { value: "locked", label: "Locked", disabled: true, detail: "Not for this agent" },
];

function Harness() {
  const [value, setValue] = useState("default");
  return <PromptInputSelect options={modes} value={value} onValueChange={setValue} label="Mode" heading="Mode" shortcut={{ spec: { code: "KeyM", alt: true }, keys: "alt+m" }} />;
}

describe("the select chip", () => {
  it("cycles with its key, wrapping, announces the choice and picks from its menu", async () => {
    render(<Harness />);
    expect(screen.getByRole("button", { name: "Mode: Ask first" })).toBeTruthy();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyM", altKey: true })));
    expect(screen.getByRole("button", { name: "Mode: Planning" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Mode: Plan");
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyM", altKey: true })));
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyM", altKey: true })));
    expect(screen.getByRole("button", { name: "Mode: Planning" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Mode: Planning" }));
    await waitFor(() => screen.getByText("Not for this agent"));
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Ask first/ }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Mode: Ask first" })).toBeTruthy());
  });
});
