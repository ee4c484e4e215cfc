// What every page does with its window and the shared preferences at start.
import { platform } from "./platform";
import { loadPreferences, type Preferences } from "./prefs";
import { getCurrentWindow, listen } from "./shell";
import { initTheme, setTheme } from "./theme";

/** Marks the root element with the platform ("platform-linux"), for small layout differences. */
export async function addPlatformClass(): Promise<void> {
  document.documentElement.classList.add(`platform-${await platform()}`);
}

/** Loads the preferences, applies their theme, and follows later changes from any window. */
export async function followPreferences(onChange?: (prefs: Preferences) => void): Promise<Preferences> {
  initTheme();
  listen<Preferences>("preferences-changed", (record) => {
    setTheme(record && typeof record === "object" ? record.theme : undefined);
    onChange?.(record);
  }).catch(() => {});
  const prefs = await loadPreferences();
  setTheme(prefs.theme);
  return prefs;
}

/** Waits for the promise, but never longer than `ms`: a page that waits on fonts or images must
 *  still show its window. */
export function settled(promise: Promise<unknown>, ms = 1500): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    promise.then(
      () => { clearTimeout(timer); resolve(); },
      () => { clearTimeout(timer); resolve(); },
    );
  });
}

/** Shows a window that was created hidden once the page has painted. A hidden page gets no
 *  animation frames, so it asks at once. */
export function showWhenPainted(then?: () => void): void {
  const show = () => {
    const win = getCurrentWindow();
    win
      .show()
      .then(() => win.setFocus())
      .catch((e) => console.error("Could not show the window:", e))
      .finally(() => then?.());
  };
  if (document.hidden) show();
  else requestAnimationFrame(show);
}

/** The set-up of the plain document windows (change history, licence, help, logs). */
export function setUpDocumentWindow(): void {
  addPlatformClass().catch(() => {});
  followPreferences().catch(() => {});
  window.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && !e.defaultPrevented) getCurrentWindow().close().catch(() => {});
  });
  window.addEventListener("contextmenu", (e) => e.preventDefault());
}
