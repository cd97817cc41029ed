import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { ContextGauge, contextGaugeLabel, contextGaugeStatus } from "./ContextGauge.tsx";

afterEach(cleanup);

describe("the context gauge", () => {
  it.each([
    [40, false, "Context window: 40% full", ""],
    [74.6, false, "Context window: 75% full. Filling up.", "Context window 75% full. Filling up."],
    [89.5, false, "Context window: 90% full. Close to the limit.", "Context window 90% full. Close to the limit."],
    [95, true, "Context window: compacting older turns", "Compacting older turns to make room in the context window."],
  ])("at %s %% (compacting %s)", (percent, compacting, label, status) => {
    expect(contextGaugeLabel(percent, compacting)).toBe(label);
    expect(contextGaugeStatus(percent, compacting)).toBe(status);
  });

  it("turns destructive at 90 % unless compacting, and explains a window without token figures", async () => {
    const { rerender } = render(<ContextGauge usage={{ used: 180_000, size: 200_000 }} model="Opus 4.5" />);
    const chip = screen.getByRole("button", { name: "Context window: 90% full. Close to the limit." });
    expect([chip.dataset.state, chip.dataset.tone, chip.dataset.variant]).toEqual(["available", "critical", "ghost-destructive"]);
    fireEvent.click(chip);
    await waitFor(() => screen.getByText("180K of 200K tokens. When it fills up, the agent compacts older turns to make room and keeps going."));
    expect(screen.getByText("Opus 4.5 · 200K window")).toBeTruthy();

    rerender(<ContextGauge usage={{ used: 300, size: 200, percent: 92 }} compacting windowLabel="1M" />);
    const compacting = screen.getByRole("button", { name: "Context window: compacting older turns" });
    expect([compacting.dataset.state, compacting.dataset.variant]).toEqual(["compacting", "ghost"]);
    await waitFor(() => screen.getByText("The agent reports how full the window is, not a token count."));
    expect(screen.getByText("1M window")).toBeTruthy();
  });
});
