// The colour scheme of a page: the user's choice (system, light, dark), remembered in local
// storage so that the next window paints right from its first frame (see public/theme-init.js).
import type { ThemeChoice } from "./prefs";
import { THEME_CHOICES } from "./prefs";
import { getCurrentWindow, setTheme as setShellTheme } from "./shell";

export const THEME_KEY = "ombrisk.theme";

export function normaliseTheme(choice: unknown): ThemeChoice {
  return THEME_CHOICES.includes(choice as ThemeChoice) ? (choice as ThemeChoice) : "system";
}

/** "rgb(24, 24, 27)" → [24, 24, 27]; null when fewer than three numbers. */
export function parseCssColor(text: string): [number, number, number] | null {
  const numbers = text.match(/[0-9.]+/g);
  if (!numbers || numbers.length < 3) return null;
  const [r, g, b] = numbers.slice(0, 3).map((n) => Math.round(Number(n)));
  return [r, g, b];
}

let current: ThemeChoice = "system";
let media: MediaQueryList | null = null;

function systemPrefersDark(): boolean {
  return media?.matches ?? false;
}

function apply(): void {
  const dark = current === "dark" || (current === "system" && systemPrefersDark());
  document.documentElement.classList.toggle("dark", dark);
  requestAnimationFrame(() => {
    try {
      const rgb = parseCssColor(getComputedStyle(document.body).backgroundColor);
      if (rgb) getCurrentWindow().setBackgroundColor(rgb[0], rgb[1], rgb[2], 255).catch(() => {});
    } catch {
      // the window keeps its colour
    }
  });
}

function readStored(): ThemeChoice {
  try {
    return normaliseTheme(localStorage.getItem(THEME_KEY));
  } catch {
    return "system";
  }
}

let started = false;

/** Applies the remembered choice and follows the system's scheme. Call once per page. */
export function initTheme(): void {
  if (started) return;
  started = true;
  current = readStored();
  media = window.matchMedia("(prefers-color-scheme: dark)");
  media.addEventListener("change", apply);
  apply();
}

/** Makes a choice this page's scheme, remembers it for new windows and tells the shell. */
export function setTheme(choice: unknown): void {
  initTheme();
  current = normaliseTheme(choice);
  try {
    localStorage.setItem(THEME_KEY, current);
  } catch {
    // storage is optional
  }
  setShellTheme(current === "system" ? null : current).catch(() => {});
  apply();
}
