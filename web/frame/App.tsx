import { AppProvider } from "../auth/AppProvider.tsx";
import { createRouteTable } from "./route-table.tsx";
import { RootLayout } from "./RootLayout.tsx";
import { tabStore } from "./tabs/tab-store.ts";

// One router for the life of the page, starting where the active tab was: its location outlives
// sign-out.
const router = createRouteTable({ initialEntry: tabStore.initialEntry() });

export function App() {
  return (
    <AppProvider>
      <RootLayout router={router} />
    </AppProvider>
  );
}
