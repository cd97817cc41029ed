import { Toast } from "@base-ui/react/toast";
import type { ToastObject } from "@base-ui/react/toast";
import { IconAlertTriangle, IconCircleCheck, IconCircleX, IconInfoCircle } from "@tabler/icons-react";
import type { MouseEvent, ReactNode } from "react";

import { Spinner, buttonVariants, cn } from "../../ui/index.ts";
import { CloseIcon } from "../../ui/components/icons.tsx";
import { toast as pageToast } from "./toast.ts";
import { DEFAULT_TIMEOUT_MS, type ToastData, type ToastService } from "./toast-service.ts";
import "./toaster.css";

export type ToasterPosition = "top-left" | "top-center" | "top-right" | "bottom-left" | "bottom-center" | "bottom-right";
type SwipeDirection = "up" | "down" | "left" | "right";

const POSITION_CLASSES: Readonly<Record<ToasterPosition, string>> = {
  "top-left": "top-4 left-4",
  "top-center": "top-4 left-1/2 -translate-x-1/2",
  "top-right": "top-4 right-4",
  "bottom-left": "bottom-4 left-4",
  "bottom-center": "bottom-4 left-1/2 -translate-x-1/2",
  "bottom-right": "bottom-4 right-4",
};

const ICONS: Readonly<Record<string, ReactNode>> = {
  success: <IconCircleCheck aria-hidden="true" className="size-4 text-success" />,
  error: <IconCircleX aria-hidden="true" className="size-4 text-destructive" />,
  warning: <IconAlertTriangle aria-hidden="true" className="size-4 text-warning" />,
  info: <IconInfoCircle aria-hidden="true" className="size-4 text-info" />,
  loading: <Spinner size="default" label="Loading" className="text-muted-foreground" />,
};

/** Toward the edge, and sideways toward the side for a corner. */
function swipeDirections(position: ToasterPosition): SwipeDirection[] {
  const edge: SwipeDirection = position.startsWith("top") ? "up" : "down";
  if (position.endsWith("center")) return [edge];
  return [position.endsWith("left") ? "left" : "right", edge];
}

function ToastItem({ item, position }: { item: ToastObject<ToastData>; position: ToasterPosition }) {
  const manager = Toast.useToastManager();
  const action = item.data?.action;
  const onAction = (event: MouseEvent<HTMLButtonElement>) => {
    action?.onClick(event);
    if (!event.defaultPrevented) manager.close(item.id);
  };
  const icon = item.type ? ICONS[item.type] : undefined;
  return (
    <Toast.Root
      toast={item}
      data-slot="toast"
      data-type={item.type ?? "default"}
      data-edge={position.startsWith("top") ? "top" : "bottom"}
      swipeDirection={swipeDirections(position)}
      className="rounded-lg border border-border bg-popover text-popover-foreground shadow-lg select-none"
    >
      <Toast.Content data-slot="toast-content" className="flex items-start gap-2.5 p-3.5">
        {icon && <span className="mt-0.5 flex shrink-0">{icon}</span>}
        <div className="flex min-w-0 flex-1 flex-col gap-0.5">
          <Toast.Title data-slot="toast-title" className="text-sm font-medium" />
          <Toast.Description data-slot="toast-description" className="text-sm text-muted-foreground" />
        </div>
        {action && (
          <Toast.Action
            data-slot="toast-action"
            className={buttonVariants({ variant: "outline", size: "xs" })}
            onClick={onAction}
          >
            {action.label}
          </Toast.Action>
        )}
        <Toast.Close
          data-slot="toast-close"
          aria-label="Dismiss"
          className="inline-flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-focus-ring"
        >
          <CloseIcon className="size-3.5" />
        </Toast.Close>
      </Toast.Content>
    </Toast.Root>
  );
}

function ToastList({ position }: { position: ToasterPosition }) {
  const { toasts } = Toast.useToastManager<ToastData>();
  return toasts.map((item) => <ToastItem key={item.id} item={item} position={position} />);
}

export interface ToasterProps {
  readonly position?: ToasterPosition;
  readonly limit?: number;
  readonly timeout?: number;
  /** The page's toasts unless a test passes its own. */
  readonly service?: ToastService;
}

/** The one toast viewport of the page. */
export function Toaster({ position = "bottom-right", limit = 3, timeout = DEFAULT_TIMEOUT_MS, service = pageToast }: ToasterProps) {
  return (
    <Toast.Provider toastManager={service.manager} limit={limit} timeout={timeout}>
      <Toast.Portal>
        <Toast.Viewport
          data-slot="toaster"
          data-position={position}
          className={cn(
            "fixed z-[100] w-[calc(100vw-2rem)] sm:w-[22.5rem]",
            POSITION_CLASSES[position],
          )}
        >
          <ToastList position={position} />
        </Toast.Viewport>
      </Toast.Portal>
    </Toast.Provider>
  );
}
