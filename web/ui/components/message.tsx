import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, useEffect, useRef, useState, type ComponentProps } from "react";

import { cn } from "../lib/cn";

// True once the list has painted its first messages; later ones enter with an animation.
const MessageListReady = createContext(false);

export function MessageList({ className, ...props }: ComponentProps<"div">) {
  const [ready, setReady] = useState(false);
  useEffect(() => setReady(true), []);
  return (
    <MessageListReady.Provider value={ready}>
      <div data-slot="message-list" className={cn("flex flex-col gap-4", className)} {...props} />
    </MessageListReady.Provider>
  );
}

export const messageVariants = cva("flex w-full gap-2", {
  variants: { align: { start: "flex-row", end: "flex-row-reverse" } },
  defaultVariants: { align: "start" },
});

export interface MessageProps extends ComponentProps<"div">, VariantProps<typeof messageVariants> {}

export function Message({ className, align, ...props }: MessageProps) {
  const ready = useContext(MessageListReady);
  // Decided once, at mount: a message already there when the list became ready stays still.
  const entering = useRef(ready).current;
  return (
    <div
      data-slot="message"
      data-align={align ?? "start"}
      data-entering={entering || undefined}
      className={cn(messageVariants({ align }), entering && "animate-message-in", className)}
      {...props}
    />
  );
}

export function MessageContent({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="message-content"
      className={cn("flex min-w-0 flex-1 flex-col gap-2 in-data-[align=end]:items-end", className)}
      {...props}
    />
  );
}
