// The first-load benchmark's baseline: React and the markdown renderer alone, drawing one line.
import { createRoot } from "react-dom/client";
import { Streamdown } from "streamdown";

createRoot(document.getElementById("root")!).render(
  <main data-baseline-screen="">
    <Streamdown>{"**Sign in** to continue to the console."}</Streamdown>
  </main>,
);
