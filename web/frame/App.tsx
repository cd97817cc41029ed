/** Stands in for the routed application until the root layout replaces it. */
export function App() {
  return <main data-slot="placeholder">Mirtolex Console</main>;
}
