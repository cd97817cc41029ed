import { AppProvider } from "../auth/AppProvider.tsx";
import { createRouteTable } from "./route-table.tsx";
import { RootLayout } from "./RootLayout.tsx";

// One router for the life of the page: its location outlives sign-out.
const router = createRouteTable();

export function App() {
  return (
    <AppProvider>
      <RootLayout router={router} />
    </AppProvider>
  );
}
