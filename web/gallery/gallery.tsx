import { useState } from "react";

import { Section } from "./section";
import { MoreSections } from "./more-sections";
import { ToastSection } from "./toast-section";

import {
  Alert,
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogMedia,
  AlertDialogTitle,
  AlertDialogTrigger,
  AlertAction,
  AlertDescription,
  AlertTitle,
  Avatar,
  AvatarFallback,
  AvatarGroup,
  Badge,
  BadgeDot,
  Breadcrumb,
  BreadcrumbItem,
  BreadcrumbLink,
  BreadcrumbList,
  BreadcrumbPage,
  BreadcrumbSeparator,
  BadgeLabel,
  Button,
  ButtonGroup,
  ButtonGroupSeparator,
  Card,
  CardAction,
  Checkbox,
  Collapsible,
  CollapsibleContent,
  CollapsibleTrigger,
  CardContent,
  CardDescription,
  CardFooter,
  CardHeader,
  CardTitle,
  CommandDialog,
  CommandEmpty,
  CommandFooter,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
  CommandSeparator,
  Dialog,
  DialogBody,
  DialogClose,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
  Empty,
  EmptyContent,
  EmptyDescription,
  EmptyHeader,
  EmptyIcon,
  EmptyTitle,
  Input,
  InputCount,
  InputGroup,
  InputGroupAddon,
  InputGroupButton,
  InputGroupClear,
  InputGroupControl,
  InputGroupText,
  Item,
  ItemContent,
  ItemDescription,
  ItemGroup,
  ItemMedia,
  ItemTitle,
  Kbd,
  KbdGroup,
  Popover,
  PopoverContent,
  PopoverDescription,
  PopoverHeader,
  PopoverTitle,
  PopoverTrigger,
  Progress,
  ProgressCircle,
  ResizableHandle,
  ResizablePanel,
  ResizablePanelGroup,
  Separator,
  Spinner,
  Switch,
  Table,
  TableBody,
  TableCell,
  TableFrame,
  TableFrameFooter,
  TableHead,
  TableHeader,
  TableRow,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  Textarea,
  Toggle,
  ToggleGroup,
  ToggleGroupItem,
  Tooltip,
  TooltipContent,
  TooltipProvider,
  TooltipTrigger,
  useCommand,
  useKeyboardShortcuts,
} from "../ui";

const buttonVariants = ["default", "outline", "secondary", "ghost", "ghost-destructive", "destructive", "link", "success", "error"] as const;
const buttonSizes = ["default", "xs", "sm", "lg"] as const;
const iconSizes = ["icon", "icon-xs", "icon-sm", "icon-lg", "icon-xl"] as const;
const tones = ["default", "success", "info", "warning", "destructive"] as const;
const appearances = ["solid", "outline", "muted"] as const;

function PlusIcon() {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <path d="M12 5v14M5 12h14" />
    </svg>
  );
}

function wait(ms: number, fail = false): Promise<void> {
  return new Promise((resolve, reject) => setTimeout(() => (fail ? reject(new Error("failed")) : resolve()), ms));
}

function CommandPages({ onRun }: { onRun: (what: string) => void }) {
  const { page } = useCommand();
  if (page?.id === "theme") {
    return (
      <CommandGroup heading="Theme">
        <CommandItem onSelect={() => onRun("Dark")}>Dark</CommandItem>
        <CommandItem onSelect={() => onRun("Light")}>Light</CommandItem>
      </CommandGroup>
    );
  }
  return (
    <>
      <CommandGroup heading="Sessions">
        <CommandItem shortcut="mod+n" onSelect={() => onRun("New session")}>New session</CommandItem>
        <CommandItem onSelect={() => onRun("Open session")}>Open session</CommandItem>
      </CommandGroup>
      <CommandSeparator />
      <CommandGroup heading="Settings">
        <CommandItem page={{ id: "theme", title: "Theme" }}>Change theme…</CommandItem>
      </CommandGroup>
    </>
  );
}

export function Gallery() {
  const [commandOpen, setCommandOpen] = useState(false);
  const [lastAction, setLastAction] = useState("");
  const [checked, setChecked] = useState(true);
  const [density, setDensity] = useState("comfortable");
  const [note, setNote] = useState("Almost full");
  const [query, setQuery] = useState("flaky");
  useKeyboardShortcuts([{ spec: { code: "KeyK", mod: true }, handler: () => setCommandOpen(true) }]);

  return (
    <main className="mx-auto flex max-w-5xl flex-col gap-10 p-8">
      <h1 className="text-2xl font-semibold">UI kit gallery</h1>
      <p data-testid="last-action" aria-live="polite">
        {lastAction}
      </p>

      <Section id="button" title="Button">
        {buttonVariants.map((variant) => (
          <Button key={variant} variant={variant}>
            {variant}
          </Button>
        ))}
        {buttonSizes.map((size) => (
          <Button key={size} size={size} variant="outline">
            Size {size}
          </Button>
        ))}
        {iconSizes.map((size) => (
          <Button key={size} size={size} variant="secondary" aria-label={`Add (${size})`}>
            <PlusIcon />
          </Button>
        ))}
        <Button shape="pill">Pill</Button>
        <Button disabled>Disabled</Button>
        <Button disabled focusableWhenDisabled>
          Focusable when disabled
        </Button>
        <Button feedback onClick={() => wait(600)} data-testid="feedback-success">
          Save
        </Button>
        <Button feedback onClick={() => wait(300, true)} variant="outline" data-testid="feedback-error">
          Publish
        </Button>
        <Button loading loadingLabel="Saving">
          Save
        </Button>
      </Section>

      <Section id="button-group" title="Button group">
        {(["horizontal", "vertical"] as const).map((orientation) => (
          <ButtonGroup key={orientation} orientation={orientation} aria-label={`History ${orientation}`}>
            <Button variant="outline">Undo</Button>
            <ButtonGroupSeparator />
            <Button variant="outline">Redo</Button>
          </ButtonGroup>
        ))}
      </Section>

      <Section id="spinner" title="Spinner">
        {(["sm", "default", "lg", "xl"] as const).map((size) => (
          <Spinner key={size} size={size} label={`Loading ${size}`} />
        ))}
        <Spinner variant="ring" label="Loading ring" />
        <Spinner variant="ring" size="xl" animated={false} label="Still ring" />
      </Section>

      <Section id="badge" title="Badge">
        {appearances.map((appearance) =>
          tones.map((variant) => (
            <Badge key={`${appearance}-${variant}`} appearance={appearance} variant={variant}>
              <BadgeDot />
              <BadgeLabel>
                {appearance} {variant}
              </BadgeLabel>
            </Badge>
          )),
        )}
        <Badge shape="pill" size="sm">
          pill sm
        </Badge>
        <Badge size="lg" appearance="muted">
          large
        </Badge>
      </Section>

      <Section id="avatar" title="Avatar">
        {(["xs", "sm", "default", "lg", "xl"] as const).map((size) => (
          <Avatar key={size} size={size}>
            <AvatarFallback>AB</AvatarFallback>
          </Avatar>
        ))}
        {(["online", "away", "busy", "offline"] as const).map((status) => (
          <Avatar key={status} status={status} shape="square">
            <AvatarFallback />
            <span className="sr-only">{status}</span>
          </Avatar>
        ))}
        <AvatarGroup max={4} aria-label="Seven people">
          {["AL", "BO", "CY", "DI", "ED", "FA", "GU"].map((initials) => (
            <Avatar key={initials}>
              <AvatarFallback>{initials}</AvatarFallback>
            </Avatar>
          ))}
        </AvatarGroup>
      </Section>

      <Section id="card" title="Card">
        {(["default", "outline", "muted"] as const).map((variant) => (
          <Card key={variant} variant={variant} className="w-64">
            <CardHeader>
              <CardTitle>{variant} card</CardTitle>
              <CardDescription>A short description.</CardDescription>
              <CardAction>
                <Badge appearance="muted">new</Badge>
              </CardAction>
            </CardHeader>
            <CardContent>Content</CardContent>
            <CardFooter>
              <Button size="sm" variant="outline">
                Action
              </Button>
            </CardFooter>
          </Card>
        ))}
      </Section>

      <Section id="progress" title="Progress">
        <div className="flex w-full flex-col gap-3">
          {(["xs", "sm", "default", "lg"] as const).map((size) => (
            <Progress key={size} size={size} value={40} aria-label={`Upload ${size}`} />
          ))}
          {(["success", "warning", "destructive"] as const).map((variant) => (
            <Progress key={variant} variant={variant} value={70} aria-label={`Task ${variant}`} />
          ))}
          <Progress aria-label="Waiting" />
        </div>
        {(["sm", "default", "lg", "xl"] as const).map((size) => (
          <ProgressCircle key={size} size={size} value={65} label={`Done ${size}`} />
        ))}
      </Section>

      <Section id="alert" title="Alert">
        <div className="flex w-full flex-col gap-3">
          {(["outline", "soft"] as const).map((appearance) =>
            tones.map((variant) => (
              <Alert key={`${appearance}-${variant}`} variant={variant} appearance={appearance}>
                <AlertTitle>
                  {appearance} {variant}
                </AlertTitle>
                <AlertDescription>Something worth knowing.</AlertDescription>
                {variant === "destructive" && (
                  <AlertAction>
                    <Button size="xs" variant="outline">
                      Retry
                    </Button>
                  </AlertAction>
                )}
              </Alert>
            )),
          )}
        </div>
      </Section>

      <Section id="input" title="Input and text area">
        {(["sm", "default", "lg"] as const).map((size) => (
          <Input key={size} size={size} aria-label={`Name ${size}`} placeholder={`Size ${size}`} />
        ))}
        <Input aria-label="Invalid name" aria-invalid defaultValue="?" />
        {(["sm", "default", "lg"] as const).map((size) => (
          <InputGroup key={size} size={size} className="w-72">
            <InputGroupAddon>
              <InputGroupText>https://</InputGroupText>
            </InputGroupAddon>
            <InputGroupControl aria-label={`Search ${size}`} value={query} onChange={(event) => setQuery(event.target.value)} />
            {query !== "" && <InputGroupClear onClear={() => setQuery("")} />}
            <InputGroupButton>Go</InputGroupButton>
          </InputGroup>
        ))}
        <div className="flex w-72 flex-col gap-1">
          <Textarea id="gallery-note" aria-label="Note" maxLength={20} value={note} onChange={(event) => setNote(event.target.value)} />
          <InputCount className="self-end" length={note.length} max={20} fieldId="gallery-note" />
        </div>
      </Section>

      <Section id="breadcrumb" title="Breadcrumb">
        <Breadcrumb>
          <BreadcrumbList>
            <BreadcrumbItem>
              <BreadcrumbLink href="#sessions">Sessions</BreadcrumbLink>
            </BreadcrumbItem>
            <BreadcrumbSeparator />
            <BreadcrumbItem>
              <BreadcrumbPage>Fix the flaky test</BreadcrumbPage>
            </BreadcrumbItem>
          </BreadcrumbList>
        </Breadcrumb>
      </Section>

      <Section id="controls" title="Checkbox, switch and toggles">
        <label className="flex items-center gap-2 text-sm">
          <Checkbox defaultChecked /> Remember me
        </label>
        {(["sm", "default", "lg"] as const).map((size) => (
          <label key={size} className="flex items-center gap-2 text-sm">
            <Switch size={size} defaultChecked={size !== "sm"} /> Switch {size}
          </label>
        ))}
        <label className="flex items-center gap-2 text-sm">
          <Switch variant="ios" defaultChecked /> iOS
        </label>
        {(["default", "outline"] as const).map((variant) => (
          <Toggle key={variant} variant={variant} aria-label={`Bold ${variant}`}>
            B
          </Toggle>
        ))}
        <Toggle shape="pill" size="sm" aria-label="Italic">
          I
        </Toggle>
        <ToggleGroup variant="outline" defaultValue={["left"]} aria-label="Alignment">
          <ToggleGroupItem value="left">Left</ToggleGroupItem>
          <ToggleGroupItem value="center">Center</ToggleGroupItem>
          <ToggleGroupItem value="right">Right</ToggleGroupItem>
        </ToggleGroup>
        <ToggleGroup spacing={2} orientation="vertical" aria-label="View">
          <ToggleGroupItem value="list">List</ToggleGroupItem>
          <ToggleGroupItem value="grid">Grid</ToggleGroupItem>
        </ToggleGroup>
      </Section>

      <Section id="tabs" title="Tabs">
        {(["default", "line"] as const).map((variant) => (
          <Tabs key={variant} defaultValue="chat">
            <TabsList variant={variant} aria-label={`Session view ${variant}`}>
              <TabsTrigger value="chat">Chat</TabsTrigger>
              <TabsTrigger value="terminal">Terminal</TabsTrigger>
            </TabsList>
            <TabsContent value="chat">Chat view</TabsContent>
            <TabsContent value="terminal">Terminal view</TabsContent>
          </Tabs>
        ))}
      </Section>

      <Section id="popover" title="Popover and tooltip">
        <Popover>
          <PopoverTrigger render={<Button variant="outline" />}>Open popover</PopoverTrigger>
          <PopoverContent>
            <PopoverHeader>
              <PopoverTitle>Details</PopoverTitle>
              <PopoverDescription>More about this session.</PopoverDescription>
            </PopoverHeader>
          </PopoverContent>
        </Popover>
        <TooltipProvider>
          <Tooltip>
            <TooltipTrigger render={<Button variant="ghost" />}>Hover for a tip</TooltipTrigger>
            <TooltipContent>A helpful tip</TooltipContent>
          </Tooltip>
        </TooltipProvider>
      </Section>

      <Section id="resizable" title="Resizable">
        <div className="h-32 w-full rounded-lg border border-border">
          <ResizablePanelGroup orientation="horizontal">
            <ResizablePanel defaultSize="40%">
              <div className="p-3 text-sm">Left</div>
            </ResizablePanel>
            <ResizableHandle withHandle />
            <ResizablePanel>
              <div className="p-3 text-sm">Right</div>
            </ResizablePanel>
          </ResizablePanelGroup>
        </div>
      </Section>

      <Section id="empty" title="Empty">
        {(["default", "outline", "muted"] as const).map((variant) => (
          <Empty key={variant} variant={variant} size="sm" className="w-64">
            <EmptyHeader>
              <EmptyIcon variant="icon">
                <PlusIcon />
              </EmptyIcon>
              <EmptyTitle>No sessions</EmptyTitle>
              <EmptyDescription>Start one to see it here.</EmptyDescription>
            </EmptyHeader>
            <EmptyContent>
              <Button size="sm">New session</Button>
            </EmptyContent>
          </Empty>
        ))}
      </Section>

      <Section id="table" title="Table">
        {(["default", "surface"] as const).map((variant) => (
          <TableFrame key={variant} variant={variant} size={variant === "surface" ? "sm" : "default"}>
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>Session</TableHead>
                  <TableHead>Status</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <TableRow>
                  <TableCell>Fix the flaky test</TableCell>
                  <TableCell>Running</TableCell>
                </TableRow>
              </TableBody>
            </Table>
            <TableFrameFooter>1 session</TableFrameFooter>
          </TableFrame>
        ))}
      </Section>

      <Section id="collapsible" title="Collapsible">
        <Collapsible defaultOpen>
          <CollapsibleTrigger>Details</CollapsibleTrigger>
          <CollapsibleContent>
            <p className="py-2 text-sm text-muted-foreground">Hidden details, shown.</p>
          </CollapsibleContent>
        </Collapsible>
      </Section>

      <Section id="kbd" title="Key caps">
        <Kbd keys="mod+k" />
        <Kbd keys="mod+shift+p" variant="flat" />
        <Kbd keys="escape" size="sm" />
        <Kbd keys="enter" size="lg" listen />
        <KbdGroup shortcut="g p" />
      </Section>

      <Section id="separator" title="Separator">
        <div className="flex w-full flex-col gap-3">
          <Separator />
          <Separator label="or" />
          <div className="flex h-6 items-center gap-3">
            <span>Left</span>
            <Separator orientation="vertical" />
            <span>Right</span>
          </div>
        </div>
      </Section>

      <Section id="dropdown-menu" title="Dropdown menu">
        <DropdownMenu>
          <DropdownMenuTrigger render={<Button variant="outline" />}>Open menu</DropdownMenuTrigger>
          <DropdownMenuContent>
            <DropdownMenuGroup>
              <DropdownMenuLabel>Session</DropdownMenuLabel>
              <DropdownMenuItem onClick={() => setLastAction("Rename")}>Rename</DropdownMenuItem>
              <DropdownMenuItem onClick={() => setLastAction("Duplicate")}>Duplicate</DropdownMenuItem>
            </DropdownMenuGroup>
            <DropdownMenuSeparator />
            <DropdownMenuCheckboxItem checked={checked} onCheckedChange={setChecked}>
              Pinned
            </DropdownMenuCheckboxItem>
            <DropdownMenuRadioGroup value={density} onValueChange={setDensity}>
              <DropdownMenuRadioItem value="comfortable">Comfortable</DropdownMenuRadioItem>
              <DropdownMenuRadioItem value="compact">Compact</DropdownMenuRadioItem>
            </DropdownMenuRadioGroup>
            <DropdownMenuSub>
              <DropdownMenuSubTrigger>Move to</DropdownMenuSubTrigger>
              <DropdownMenuSubContent showSafeArea>
                <DropdownMenuItem onClick={() => setLastAction("Move to archive")}>Archive</DropdownMenuItem>
              </DropdownMenuSubContent>
            </DropdownMenuSub>
            <DropdownMenuSeparator />
            <DropdownMenuItem variant="destructive" onClick={() => setLastAction("Delete")}>
              Delete
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </Section>

      <Section id="dialog" title="Dialog">
        {(["sm", "default", "lg"] as const).map((size) => (
          <Dialog key={size}>
            <DialogTrigger render={<Button variant="secondary" />}>Open {size} dialog</DialogTrigger>
            <DialogContent size={size}>
              <DialogHeader>
                <DialogTitle>Rename session</DialogTitle>
                <DialogDescription>Give the session a name you will recognise.</DialogDescription>
              </DialogHeader>
              <DialogBody>
                <label className="flex flex-col gap-1 text-sm">
                  Name
                  <input className="h-9 rounded-md border border-input bg-transparent px-3" defaultValue="Untitled" />
                </label>
              </DialogBody>
              <DialogFooter>
                <DialogClose render={<Button variant="outline" />}>Cancel</DialogClose>
                <DialogClose render={<Button />} onClick={() => setLastAction(`Saved ${size}`)}>
                  Save
                </DialogClose>
              </DialogFooter>
            </DialogContent>
          </Dialog>
        ))}
      </Section>

      <Section id="alert-dialog" title="Alert dialog">
        {(["default", "destructive"] as const).map((variant) => (
          <AlertDialog key={variant}>
            <AlertDialogTrigger render={<Button variant={variant === "destructive" ? "destructive" : "outline"} />}>
              {variant === "destructive" ? "Delete session" : "Archive session"}
            </AlertDialogTrigger>
            <AlertDialogContent size={variant === "destructive" ? "sm" : "default"}>
              <AlertDialogHeader>
                <AlertDialogMedia variant={variant}>
                  <PlusIcon />
                </AlertDialogMedia>
                <AlertDialogTitle>Are you sure?</AlertDialogTitle>
                <AlertDialogDescription>This cannot be undone.</AlertDialogDescription>
              </AlertDialogHeader>
              <AlertDialogFooter>
                <AlertDialogCancel>Cancel</AlertDialogCancel>
                <AlertDialogAction onClick={() => setLastAction(`Confirmed ${variant}`)}>Continue</AlertDialogAction>
              </AlertDialogFooter>
            </AlertDialogContent>
          </AlertDialog>
        ))}
      </Section>

      <Section id="item" title="Item">
        <ItemGroup variant="grouped" className="w-80">
          {(["default", "outline", "muted"] as const).map((variant, index) => (
            <Item key={variant} variant={variant} size={(["default", "sm", "xs"] as const)[index]}>
              <ItemMedia variant="icon" tone={(["blue", "green", "pink"] as const)[index]}>
                <PlusIcon />
              </ItemMedia>
              <ItemContent>
                <ItemTitle>{variant} item</ItemTitle>
                <ItemDescription>Describes the item.</ItemDescription>
              </ItemContent>
            </Item>
          ))}
        </ItemGroup>
      </Section>

      <Section id="command" title="Command menu">
        <Button variant="outline" onClick={() => setCommandOpen(true)}>
          Open command menu <Kbd keys="mod+k" />
        </Button>
        <CommandDialog open={commandOpen} onOpenChange={setCommandOpen} showCloseButton>
          <CommandInput placeholder="Type a command…" />
          <CommandList>
            <CommandEmpty />
            <CommandPages
              onRun={(what) => {
                setLastAction(what);
                setCommandOpen(false);
              }}
            />
          </CommandList>
          <CommandFooter />
        </CommandDialog>
      </Section>

      <MoreSections onAction={setLastAction} />
      <ToastSection onAction={setLastAction} />
    </main>
  );
}
