import { useRef, useState } from "react";

import {
  AspectRatio,
  AspectRatioImage,
  Attachment,
  AttachmentAction,
  AttachmentActions,
  AttachmentContent,
  AttachmentDescription,
  AttachmentGroup,
  AttachmentGroupList,
  AttachmentMedia,
  AttachmentProgress,
  AttachmentTitle,
  Bubble,
  Button,
  ContextMenu,
  ContextMenuContent,
  ContextMenuGroup,
  ContextMenuItem,
  ContextMenuLabel,
  ContextMenuRadioGroup,
  ContextMenuRadioItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  ContextMenuTrigger,
  DropOverlay,
  Field,
  FieldControl,
  FieldCounter,
  FieldDescription,
  FieldError,
  FieldGroup,
  FieldLabel,
  HoverCard,
  HoverCardContent,
  HoverCardTrigger,
  Input,
  Message,
  MessageContent,
  MessageList,
  NumberFlow,
  ScrollArea,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Sheet,
  SheetContent,
  SheetDescription,
  SheetHeader,
  SheetTitle,
  SheetTrigger,
  Slider,
  Toolbar,
  ToolbarButton,
  ToolbarSeparator,
} from "../ui";
import { Section } from "./section";

const bubbleVariants = ["default", "secondary", "muted", "tinted", "outline", "ghost", "destructive"] as const;
const sheetSides = ["top", "right", "bottom", "left"] as const;
const models = [
  { value: "fast", label: "Fast model" },
  { value: "balanced", label: "Balanced model" },
  { value: "deep", label: "Deep model" },
];

function FileIcon() {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M14 3H6v18h12V7zM14 3v4h4" />
    </svg>
  );
}

export function MoreSections({ onAction }: { onAction: (what: string) => void }) {
  const [sort, setSort] = useState("name");
  const [count, setCount] = useState(1280);
  const [dropped, setDropped] = useState("");
  const dropArea = useRef<HTMLDivElement>(null);

  return (
    <>
      <Section id="sheet" title="Sheet">
        {sheetSides.map((side) => (
          <Sheet key={side} side={side}>
            <SheetTrigger render={<Button variant="outline" />}>Open {side} sheet</SheetTrigger>
            <SheetContent size={side === "left" ? "sm" : "default"}>
              <SheetHeader>
                <SheetTitle>Session details</SheetTitle>
                <SheetDescription>Swipe the handle or press Escape to close.</SheetDescription>
              </SheetHeader>
              <Button onClick={() => onAction(`Sheet ${side}`)}>Keep</Button>
            </SheetContent>
          </Sheet>
        ))}
      </Section>

      <Section id="select" title="Select">
        {(["sm", "default", "lg"] as const).map((size) => (
          <Select key={size} items={models} defaultValue={size === "default" ? "balanced" : null}>
            <SelectTrigger size={size} aria-label={`Model ${size}`}>
              <SelectValue placeholder="Choose a model" />
            </SelectTrigger>
            <SelectContent>
              {models.map((model) => (
                <SelectItem key={model.value} value={model.value}>
                  {model.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        ))}
      </Section>

      <Section id="field" title="Field">
        <FieldGroup className="w-96">
          <Field required>
            <FieldLabel>Session name</FieldLabel>
            <FieldControl render={<Input />} defaultValue="Nightly run" maxLength={40} />
            <div className="flex">
              <FieldDescription>Shown in the sidebar.</FieldDescription>
              <FieldCounter max={40} />
            </div>
          </Field>
          <Field optional orientation="horizontal">
            <FieldLabel>Branch</FieldLabel>
            <FieldControl render={<Input />} placeholder="main" />
          </Field>
          <Field orientation="responsive" invalid>
            <FieldLabel>Repository</FieldLabel>
            <FieldControl render={<Input />} defaultValue="??" aria-invalid />
            <FieldError errors={["Not a repository address ", "Not a repository address", "Use owner/name"]} />
          </Field>
          <Field invalid>
            <FieldLabel>Sandbox</FieldLabel>
            <FieldControl render={<Input />} aria-invalid />
            <FieldError errors={["  Choose a sandbox"]} />
          </Field>
        </FieldGroup>
      </Section>

      <Section id="context-menu" title="Context menu">
        <ContextMenu>
          <ContextMenuTrigger
            tabIndex={0}
            aria-label="Session card, open its menu with the context key"
            className="flex h-24 w-72 items-center justify-center rounded-lg border border-dashed border-border text-sm text-muted-foreground"
          >
            Right-click here
          </ContextMenuTrigger>
          <ContextMenuContent>
            <ContextMenuGroup>
              <ContextMenuLabel>Session</ContextMenuLabel>
              <ContextMenuItem onClick={() => onAction("Context open")}>Open</ContextMenuItem>
              <ContextMenuItem onClick={() => onAction("Context rename")}>Rename</ContextMenuItem>
            </ContextMenuGroup>
            <ContextMenuSeparator />
            <ContextMenuRadioGroup value={sort} onValueChange={setSort}>
              <ContextMenuRadioItem value="name">Sort by name</ContextMenuRadioItem>
              <ContextMenuRadioItem value="date">Sort by date</ContextMenuRadioItem>
            </ContextMenuRadioGroup>
            <ContextMenuSub>
              <ContextMenuSubTrigger>Share</ContextMenuSubTrigger>
              <ContextMenuSubContent>
                <ContextMenuItem onClick={() => onAction("Context copy link")}>Copy link</ContextMenuItem>
              </ContextMenuSubContent>
            </ContextMenuSub>
            <ContextMenuSeparator />
            <ContextMenuItem variant="destructive" onClick={() => onAction("Context delete")}>
              Delete
            </ContextMenuItem>
          </ContextMenuContent>
        </ContextMenu>
      </Section>

      <Section id="hover-card" title="Hover card">
        <HoverCard>
          <HoverCardTrigger href="#hover-card-title" className="text-sm underline">
            @mirtolex
          </HoverCardTrigger>
          <HoverCardContent showArrow>
            <p className="text-sm">Agent sessions, run from the desktop.</p>
          </HoverCardContent>
        </HoverCard>
      </Section>

      <Section id="slider" title="Slider">
        <Slider className="w-64" defaultValue={40} thumbLabels={["Volume"]} />
        <Slider className="w-64" defaultValue={[20, 70]} thumbLabels={["From", "To"]} />
        <div className="h-24">
          <Slider orientation="vertical" defaultValue={60} thumbLabels={["Height"]} />
        </div>
      </Section>

      <Section id="toolbar" title="Toolbar">
        {(["horizontal", "vertical"] as const).map((orientation) => (
          <Toolbar key={orientation} orientation={orientation} aria-label={`Formatting ${orientation}`}>
            <ToolbarButton onClick={() => onAction("Bold")}>Bold</ToolbarButton>
            <ToolbarButton onClick={() => onAction("Italic")}>Italic</ToolbarButton>
            <ToolbarSeparator />
            <ToolbarButton onClick={() => onAction("Link")}>Link</ToolbarButton>
          </Toolbar>
        ))}
      </Section>

      <Section id="scroll-area" title="Scroll area">
        {(["sm", "default", "lg"] as const).map((size) => (
          <ScrollArea key={size} size={size} viewportLabel={`Log ${size}`} scrollbars={size === "lg" ? "both" : "vertical"} className="h-32 w-56 rounded-lg border border-border">
            <div className="p-3 text-sm">
              {Array.from({ length: 20 }, (_, line) => (
                <p key={line} className={size === "lg" ? "w-96" : undefined}>
                  Log line {line + 1}
                </p>
              ))}
            </div>
          </ScrollArea>
        ))}
      </Section>

      <Section id="aspect-ratio" title="Aspect ratio">
        <div className="w-48">
          <AspectRatio ratio={16 / 9} className="rounded-lg">
            <AspectRatioImage
              alt="A pixel"
              src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="
              fallback="No preview"
            />
          </AspectRatio>
        </div>
        <div className="w-48">
          <AspectRatio ratio={1} className="rounded-lg">
            <AspectRatioImage alt="Broken preview" src="data:image/png;base64,AAAA" fallback="No preview" />
          </AspectRatio>
        </div>
      </Section>

      <Section id="drop-overlay" title="Drop overlay">
        <div ref={dropArea} className="relative flex h-24 w-72 items-center justify-center rounded-lg border border-border text-sm text-muted-foreground">
          {dropped || "Drag files here"}
          <DropOverlay target={dropArea} onFiles={(files) => setDropped(files.map((file) => file.name).join(", "))} />
        </div>
      </Section>

      <Section id="number-flow" title="Number flow">
        <NumberFlow value={count} className="text-2xl" />
        <NumberFlow value={count / 100} format={{ style: "currency", currency: "USD" }} />
        <NumberFlow value={count} locale="de-DE" suffix=" tokens" trend="up" />
        <Button variant="outline" onClick={() => setCount((value) => value + 37)}>
          Add
        </Button>
        <Button variant="outline" onClick={() => setCount((value) => value - 19)}>
          Subtract
        </Button>
      </Section>

      <Section id="attachment" title="Attachment">
        <AttachmentGroup>
          <AttachmentGroupList aria-label="Attachments">
            {(["default", "sm", "xs"] as const).map((size, index) => (
              <li key={size}>
                <Attachment size={size} className="w-64">
                  <AttachmentMedia>
                    <FileIcon />
                  </AttachmentMedia>
                  <AttachmentContent>
                    <AttachmentTitle>report-{size}.pdf</AttachmentTitle>
                    <AttachmentDescription>{120 * (index + 1)} KB</AttachmentDescription>
                  </AttachmentContent>
                  <AttachmentActions>
                    <AttachmentAction aria-label={`Remove report-${size}.pdf`} onClick={() => onAction(`Remove ${size}`)}>
                      ×
                    </AttachmentAction>
                  </AttachmentActions>
                  {index === 0 && <AttachmentProgress value={45} />}
                  {index === 1 && <AttachmentProgress />}
                </Attachment>
              </li>
            ))}
            <li>
              <Attachment orientation="vertical" className="w-40">
                <AttachmentMedia variant="image">
                  <img alt="Screenshot" src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==" />
                </AttachmentMedia>
                <AttachmentContent>
                  <AttachmentTitle>screenshot.png</AttachmentTitle>
                </AttachmentContent>
              </Attachment>
            </li>
          </AttachmentGroupList>
        </AttachmentGroup>
      </Section>

      <Section id="bubble" title="Bubble and message">
        <MessageList className="w-full max-w-xl">
          {bubbleVariants.map((variant, index) => (
            <Message key={variant} align={index % 2 === 0 ? "start" : "end"}>
              <MessageContent>
                <Bubble variant={variant} align={index % 2 === 0 ? "start" : "end"} shape={(["uniform", "joined", "tail"] as const)[index % 3]}>
                  A {variant} bubble
                </Bubble>
              </MessageContent>
            </Message>
          ))}
        </MessageList>
      </Section>
    </>
  );
}
