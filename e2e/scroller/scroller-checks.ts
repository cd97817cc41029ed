// Page scripts shared by the Chromium and the real-shell runs of the transcript scroller page.

/** Mounted rows, and the rows that intersect the list's visible box. */
export const ROW_COUNTS = `
  const list = document.querySelector("[data-transcript-list]");
  const box = list.getBoundingClientRect();
  const rows = [...list.querySelectorAll("[data-chat-row]")];
  const visible = rows.filter((row) => { const r = row.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; });
  return { mounted: rows.length, visible: visible.length };
`;

/** The highlight registry's counts beside the matches in the rendered rows' text. */
export const HIGHLIGHTS = `
  const query = arguments[0];
  const has = typeof CSS !== "undefined" && CSS.highlights;
  const rows = [...document.querySelectorAll('[data-chat-row][data-message-role="user"], [data-chat-row][data-message-role="assistant"]')];
  let rendered = 0;
  for (const row of rows) {
    const text = textOf(row);
    let at = text.toLowerCase().indexOf(query);
    while (at !== -1) { rendered += 1; at = text.toLowerCase().indexOf(query, at + query.length); }
  }
  function textOf(row) {
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    let text = "";
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest("[data-message-meta], [data-byline], button")) continue;
      text += node.data;
    }
    return text;
  }
  const all = has && CSS.highlights.get("chat-search");
  const active = has && CSS.highlights.get("chat-search-active");
  let activeText = null, activeRow = null, activeInView = false;
  if (active && active.size === 1) {
    const range = [...active][0];
    activeText = range.toString();
    activeRow = range.startContainer.parentElement.closest("[data-chat-row]").getAttribute("data-message-id");
    const box = range.getBoundingClientRect();
    const frame = document.querySelector("[data-transcript-list]").getBoundingClientRect();
    activeInView = box.top >= frame.top + 47 && box.bottom <= frame.bottom - 95;
  }
  return {
    api: Boolean(has),
    all: all ? all.size : 0,
    active: active ? active.size : 0,
    rendered,
    activeText,
    activeRow,
    activeInView,
    hasAll: Boolean(has && CSS.highlights.has("chat-search")),
    hasActive: Boolean(has && CSS.highlights.has("chat-search-active")),
  };
`;

/** The id of a row, and whether it is inside the list's visible box. */
export const ROW_IN_VIEW = `
  const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
  if (!row) return false;
  const box = row.getBoundingClientRect();
  const frame = document.querySelector("[data-transcript-list]").getBoundingClientRect();
  return box.bottom > frame.top && box.top < frame.bottom;
`;
