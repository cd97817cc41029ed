import "./violations";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "./gallery.css";
import { Gallery } from "./gallery";

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Gallery />
    </StrictMode>,
  );
}
