import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../styles.css";

function Placeholder() {
  return <main data-slot="placeholder">Mirtolex Console</main>;
}

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}
