// Loaded into the hidden frame that renders diagrams: Mermaid becomes that frame's global, so
// its DOM work and style sheets stay out of the page.
import mermaid from "./mermaid.esm.min.mjs";

window.mermaid = mermaid;
