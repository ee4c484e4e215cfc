// Stand-in for the shared window set-up until it is available here: platform class, theme from
// the preferences, and showing a window that was created hidden.
import { getCurrentWindow, invoke, listen, setTheme as setShellTheme } from "../../lib/shell";

const THEME_KEY = "ombrisk.theme";
type Theme = "system" | "light" | "dark";

export function platformGuess(): "macos" | "windows" | "linux" {
  const ua = typeof navigator !== "undefined" ? navigator.userAgent : "";
  if (/Mac OS X|Macintosh/i.test(ua)) return "macos";
  if (/Windows/i.test(ua)) return "windows";
  return "linux";
}

export async function addPlatformClass(): Promise<void> {
  document.documentElement.classList.add(`platform-${platformGuess()}`);
}

const media = typeof window !== "undefined" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
let current: Theme = "system";

function apply(): void {
  const dark = current === "dark" || (current === "system" && !!media?.matches);
  document.documentElement.classList.toggle("dark", dark);
}

function setTheme(choice: unknown): void {
  current = choice === "light" || choice === "dark" ? choice : "system";
  try {
    localStorage.setItem(THEME_KEY, current);
  } catch {
    // storage is optional
  }
  setShellTheme(current === "system" ? null : current).catch(() => {});
  apply();
}

export async function followPreferences(): Promise<void> {
  try {
    const stored = localStorage.getItem(THEME_KEY);
    if (stored === "light" || stored === "dark") current = stored;
  } catch {
    // storage is optional
  }
  media?.addEventListener("change", apply);
  apply();
  listen<{ theme?: unknown }>("preferences-changed", (p) => setTheme(p?.theme)).catch(() => {});
  const prefs = await invoke<{ theme?: unknown } | null>("load_preferences").catch(() => null);
  setTheme(prefs?.theme);
}

export function settled(promise: Promise<unknown>, ms = 1500): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    promise.then(
      () => { clearTimeout(timer); resolve(); },
      () => { clearTimeout(timer); resolve(); },
    );
  });
}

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
