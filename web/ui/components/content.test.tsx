import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { Bubble } from "./bubble";
import { DropOverlay } from "./drop-overlay";
import { Field, FieldCounter, FieldError, FieldLabel, FieldControl } from "./field";
import { Message, MessageList } from "./message";
import { NumberFlow } from "./number-flow";

const slot = (name: string) => document.querySelector<HTMLElement>(`[data-slot=${name}]`);

describe("content components", () => {
  afterEach(cleanup);

  it.each([
    [{ required: true }, "required", "*"],
    [{ optional: true }, "optional", "Optional"],
  ])("a field with %j marks its label", (requirement, state, text) => {
    render(
      <Field {...requirement}>
        <FieldLabel>Name</FieldLabel>
        <FieldControl />
      </Field>,
    );
    expect(slot("field-indicator")?.dataset.state).toBe(state);
    expect(slot("field-indicator")?.textContent).toBe(text);
  });

  it("a plain field has no indicator", () => {
    render(
      <Field>
        <FieldLabel>Name</FieldLabel>
      </Field>,
    );
    expect(slot("field-indicator")).toBeNull();
  });

  it.each([
    [[" One "], 0, "One"],
    [["One", "Two", "One "], 2, "OneTwo"],
    [["  "], 0, ""],
  ] as const)("errors %j show as one line or a list", (errors, items, text) => {
    render(<FieldError errors={errors} />);
    const error = slot("field-error");
    expect(error?.dataset.state).toBe(text === "" ? "closed" : "open");
    expect(error?.querySelectorAll("li").length).toBe(items);
    expect(error?.textContent).toBe(text);
  });

  it("the field counter follows typing in the field's control", () => {
    render(
      <Field>
        <FieldControl id="name" defaultValue="abc" />
        <FieldCounter max={10} />
      </Field>,
    );
    expect(slot("input-count")?.textContent).toContain("3/10");
    const control = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.input(control, { target: { value: "abcdefghij" } });
    expect(slot("input-count")?.textContent).toContain("10/10");
    expect(slot("input-count")?.dataset.state).toBe("limit");
  });

  it("only messages added after the list is ready enter with an animation", () => {
    function Thread() {
      const [count, setCount] = useState(2);
      return (
        <>
          <button onClick={() => setCount(count + 1)}>more</button>
          <MessageList>
            {Array.from({ length: count }, (_, index) => (
              <Message key={index} align={index === 2 ? "end" : "start"}>
                {index}
              </Message>
            ))}
          </MessageList>
        </>
      );
    }
    render(<Thread />);
    fireEvent.click(screen.getByText("more"));
    const messages = [...document.querySelectorAll<HTMLElement>("[data-slot=message]")];
    expect(messages.map((message) => message.dataset.entering ?? "")).toEqual(["", "", "true"]);
    expect(messages[2]?.className).toContain("animate-message-in");
    expect(messages[2]?.dataset.align).toBe("end");
  });

  it("a bubble mirrors its variants and keeps a caller's class last", () => {
    render(
      <Bubble variant="tinted" align="end" shape="tail" className="max-w-[60%]">
        hi
      </Bubble>,
    );
    const bubble = slot("bubble");
    expect(bubble?.dataset).toMatchObject({ variant: "tinted", align: "end", shape: "tail" });
    expect(bubble?.className).toContain("max-w-[60%]");
    expect(bubble?.className).not.toContain("max-w-[80%]");
    expect(slot("bubble-content")?.className).toContain("rounded-br-sm");
  });

  it("the drop overlay shows and announces only while files are dragged over its area", () => {
    render(
      <div data-testid="area">
        <span data-testid="child">child</span>
        <DropOverlay />
      </div>,
    );
    const area = screen.getByTestId("area");
    const drag = (type: string, target: Element, types: string[]) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, "dataTransfer", { value: { types, files: [] } });
      act(() => void target.dispatchEvent(event));
    };
    drag("dragenter", area, ["text/plain"]);
    expect(slot("drop-overlay")?.dataset.state).toBe("closed");
    drag("dragenter", area, ["Files"]);
    drag("dragenter", screen.getByTestId("child"), ["Files"]);
    drag("dragleave", area, ["Files"]);
    expect(slot("drop-overlay")?.dataset.state).toBe("open");
    expect(screen.getByRole("status").textContent).toBe("Drop files to attach");
    drag("dragleave", screen.getByTestId("child"), ["Files"]);
    expect(slot("drop-overlay")?.dataset.state).toBe("closed");
    expect(screen.getByRole("status").textContent).toBe("");
  });

  it("number flow reads the whole number once and rolls only the digits that changed", () => {
    const { rerender } = render(<NumberFlow value={1234} prefix="~" />);
    expect(slot("number-flow-text")?.textContent).toBe("~1,234");
    const before = [...document.querySelectorAll("[data-slot=number-flow-digit]")];
    rerender(<NumberFlow value={1239} prefix="~" />);
    const after = [...document.querySelectorAll("[data-slot=number-flow-digit]")];
    expect(after.slice(0, 3)).toEqual(before.slice(0, 3));
    expect(after[3]).not.toBe(before[3]);
    expect(after[3]?.className).toContain("animate-number-roll-up");
    rerender(<NumberFlow value={1230} prefix="~" />);
    expect(slot("number-flow")?.dataset.trend).toBe("down");
  });
});
