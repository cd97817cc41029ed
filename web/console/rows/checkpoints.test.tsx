import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { ThreadRecord } from "../transcript/thread-record.ts";
import { Checkpoints } from "./Checkpoints.tsx";
import { createRecordStore } from "./record-source.ts";
import { createRowPlanStore } from "./row-plan-store.ts";
import { ScrollerBridge } from "./scroller-bridge.ts";
import { assistantRecord, userRecord } from "./test-support/records.ts";

afterEach(cleanup);

const turns = (count: number): ThreadRecord[] =>
  Array.from({ length: count }, (_, index) => [userRecord(`u${index}`, `prompt ${index}`), assistantRecord(`a${index}`, `reply ${index}`)]).flat();

describe("the checkpoint rail", () => {
  it("numbers its marks in order across its groups, shows one current mark, and keeps it while a reply streams", () => {
    const records = turns(130);
    const source = createRecordStore({ records });
    const bridge = new ScrollerBridge();
    const selected: string[] = [];
    bridge.attach({ jumpToLatest() {}, scrollToMessage: (id) => (selected.push(id), true), scrollBy() {}, rowStart: () => undefined, listElement: () => null });
    const view = render(<Checkpoints store={createRowPlanStore(source)} bridge={bridge} />);
    act(() => bridge.update({ settled: true, atEnd: true }));
    const marks = () => [...view.container.querySelectorAll("[data-checkpoint]")];
    const current = () => view.container.querySelectorAll("[aria-current=location]");

    expect(marks().map((mark) => mark.getAttribute("aria-label"))).toEqual(records.filter((record) => record.role === "user").map((record, index) => `Message ${index + 1}: ${(record.content[0] as { text: string }).text}`));
    expect([...current()].map((mark) => mark.getAttribute("data-checkpoint"))).toEqual(["u129"]);

    const drawn = marks();
    act(() => source.update({ records: [...records, userRecord("u130", "next"), assistantRecord("a130", "stre", { running: true })], turnActive: true }));
    act(() => source.update({ records: [...records, userRecord("u130", "next"), assistantRecord("a130", "streaming", { running: true })], turnActive: true }));
    expect(marks()).toHaveLength(131);
    expect(marks().slice(0, 130)).toEqual(drawn);
    expect(marks().at(-1)?.getAttribute("aria-label")).toBe("Message 131: next");
    expect([...current()].map((mark) => mark.getAttribute("data-checkpoint"))).toEqual(["u130"]);

    fireEvent.click(view.container.querySelector('[data-checkpoint="u3"]')!);
    expect(selected).toEqual(["u3"]);
    expect([...current()].map((mark) => mark.getAttribute("data-checkpoint"))).toEqual(["u3"]);
  });
});
