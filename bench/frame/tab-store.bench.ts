// One tab change with its write at 50 tabs of 100 history entries each, against the bare cost of
// writing that state: JSON.stringify of the stored form and setItem.
import { bench, describe } from "vitest";

import { memoryStorage } from "../../web/frame/browser-storage.ts";
import { toStored } from "../../web/frame/tabs/tab-model.ts";
import { TABS_STORAGE_KEY, TabStore } from "../../web/frame/tabs/tab-store.ts";


const seeded = memoryStorage();
seeded.setItem(
  TABS_STORAGE_KEY,
  JSON.stringify({
    v: 1,
    tabs: Array.from({ length: 50 }, (_, tab) => ({
      id: `tab-${tab}`,
      history: Array.from({ length: 100 }, (_, entry) => `/projects/p${tab}/runs/r${tab}-${entry}`),
      index: 99,
    })),
    activeId: "tab-0",
  }),
);

const store = new TabStore({ storage: seeded });
store.subscribe(() => {});
let flip = false;

const bareStorage = memoryStorage();
const sameState = store.get();

describe("a tab change at 50 tabs × 100 entries", () => {
  bench("TabStore activate with its write", () => {
    flip = !flip;
    store.activate(flip ? "tab-1" : "tab-0");
  });
  bench("baseline: JSON.stringify and setItem of the same state", () => {
    bareStorage.setItem(TABS_STORAGE_KEY, JSON.stringify(toStored(sameState)));
  });
});
