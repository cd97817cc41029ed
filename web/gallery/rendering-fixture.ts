// Agent replies for the rendering test page: one per renderer, plus the hostile ones.

const fence = (language: string, body: string) => "```" + language + "\n" + body + "\n```";

export const RENDERING_SAMPLES: readonly { id: string; text: string }[] = [
  { id: "maths", text: "Inline \\(e^{i\\pi} + 1 = 0\\) and display:\n\n\\[ \\int_0^1 x^2 \\, dx = \\tfrac13 \\]\n" },
  { id: "links", text: "Read [the plain site](http://example.com/plain) or [write](mailto:someone@example.com)." },
  { id: "code", text: fence("ts", "export function add(a: number, b: number): number {\n  return a + b;\n}") },
  { id: "diagram", text: fence("mermaid", "graph TD\n  A[Start] --> B{Check}\n  B -->|yes| C[Done]\n  click A \"https://example.com\" \"a link\"") },
  {
    id: "sequence",
    text: fence("mermaid", "sequenceDiagram\n  participant Alice\n  link Alice: Site @ https://example.com\n  Alice->>Bob: Hello"),
  },
  {
    id: "hostile-style",
    text: fence("mermaid", '%%{init: {"themeCSS": "body, html, main { background: rgb(255, 0, 0) !important; display: none !important; }"}}%%\ngraph LR\n  X --> Y'),
  },
  {
    id: "chart",
    text: fence(
      "vega-lite",
      JSON.stringify({
        data: { values: [{ day: "Mon", runs: 3 }, { day: "Tue", runs: 5 }, { day: "Wed", runs: 2 }] },
        mark: "bar",
        encoding: { x: { field: "day", type: "nominal" }, y: { field: "runs", type: "quantitative" } },
        transform: [{ calculate: "datum.runs * 2", as: "double" }],
      }),
    ),
  },
  {
    id: "sketch",
    text: fence(
      "excalidraw",
      JSON.stringify({
        elements: [
          { type: "rectangle", x: 0, y: 0, width: 160, height: 80, link: "https://example.com" },
          { type: "text", x: 20, y: 30, text: "Hello sketch", fontFamily: 5 },
          { type: "text", x: 20, y: 100, text: "Nunito", fontFamily: 6 },
        ],
        appState: { viewBackgroundColor: "#ffffff" },
      }),
    ),
  },
  { id: "jsx", text: 'Use <Route path="/" element={<Home />} /> in App.tsx' },
  {
    id: "external-chart",
    text: fence(
      "vega-lite",
      JSON.stringify({ data: { url: "https://example.com/runs.json" }, mark: "bar", encoding: { x: { field: "day", type: "nominal" }, y: { field: "runs", type: "quantitative" } } }),
    ),
  },
  { id: "empty-diagram", text: fence("mermaid", "graph TD") },
];

/** Tools' patches for the diff block: one with numbers of one digit, one with numbers of two. */
export const DIFF_SAMPLES = [
  "@@ -1,3 +1,3 @@\n line one\n-old two\n+new two\n line three\n",
  "@@ -8,3 +8,4 @@\n line eight\n-old nine\n+new nine\n+added ten\n line ten\n",
];
