// What the page's pop-up menus share: arrow keys cycle through the items, a press outside closes.

/** Up and Down move the focus through the menu's items, round the ends; true when handled. */
export function cycleFocus(e: KeyboardEvent, menu: HTMLElement, selector = "button:not(:disabled)"): boolean {
  if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return false;
  e.preventDefault();
  const items = [...menu.querySelectorAll<HTMLElement>(selector)];
  const i = items.indexOf(document.activeElement as HTMLElement);
  items[(i + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length]?.focus();
  return true;
}

/** Calls `close` on a press outside every given element; returns the remover. */
export function onPressOutside(inside: () => (Node | undefined | null)[], close: () => void): () => void {
  const away = (e: PointerEvent) => {
    if (!inside().some((n) => n && n.contains(e.target as Node))) close();
  };
  window.addEventListener("pointerdown", away, true);
  return () => window.removeEventListener("pointerdown", away, true);
}
