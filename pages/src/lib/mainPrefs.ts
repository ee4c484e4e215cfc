// The main page's one door to the shared preferences record, the theme and the shortcut table.
// Everything the page needs of them goes through here, so the page does not care where they live.

import { invoke, setTheme as shellSetTheme } from "./shell";

export type Mode = "lite" | "pro" | null;

export interface Preferences {
  mode: Mode;
  quitWhenAllClosed: boolean;
  mcpEnabled: boolean;
  iconStyle: "mono" | "color";
  theme: "system" | "light" | "dark";
  updates: Record<string, unknown>;
  shortcuts: Record<string, string>;
  defaults: Record<string, unknown>;
}

export const DEFAULT_DEFAULTS: Record<string, unknown> = {
  apply: "launch", view: "optimized", splitVertical: false, zoom: "fit", inspector: "remember", original: false,
  method: "pngquant", colors: 256, dither: true, ditherLevel: 1, speed: 4, compression: "fast", minQuality: 0,
  posterizeBits: 0, keepDpi: true, trim: false, filenameTemplate: "{name}-optimized", format: "png",
  webpLossy: false, quality: 80, background: "checker-light", customColor: "#ff00ff", imageOptim: false,
};

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

export function normalisePreferences(raw: unknown): Preferences {
  const r = isObject(raw) ? raw : {};
  const defaults = { ...DEFAULT_DEFAULTS, ...(isObject(r.defaults) ? r.defaults : {}) };
  if (defaults.inspector === false) defaults.inspector = "hide";
  else if (!["remember", "show", "hide"].includes(defaults.inspector as string)) defaults.inspector = "remember";
  return {
    mode: r.mode === "lite" || r.mode === "pro" ? r.mode : null,
    quitWhenAllClosed: r.quitWhenAllClosed !== false,
    mcpEnabled: r.mcpEnabled !== false,
    iconStyle: r.iconStyle === "mono" ? "mono" : "color",
    theme: r.theme === "light" || r.theme === "dark" ? r.theme : "system",
    updates: {
      check_on_launch: true, check_periodically: true, install_automatically: false,
      ...(isObject(r.updates) ? r.updates : {}),
    },
    shortcuts: isObject(r.shortcuts) ? ({ ...r.shortcuts } as Record<string, string>) : {},
    defaults,
  };
}

export async function loadPreferences(): Promise<Preferences> {
  try {
    return normalisePreferences(await invoke("load_preferences"));
  } catch {
    return normalisePreferences({});
  }
}

export function savePreferences(p: Preferences): Promise<unknown> {
  return invoke("save_preferences", { preferences: JSON.parse(JSON.stringify(p)) });
}

// ---- theme ----------------------------------------------------------------------------------

const THEME_KEY = "ombrisk.theme";

function applyDark(choice: string): void {
  const dark = choice === "dark" || (choice === "system" && matchMedia("(prefers-color-scheme: dark)").matches);
  document.documentElement.classList.toggle("dark", dark);
}

let followingSystem = false;

/** Stores the choice for the next window, tells the shell and paints. */
export function setTheme(choice: string): void {
  const c = choice === "light" || choice === "dark" ? choice : "system";
  try {
    localStorage.setItem(THEME_KEY, c);
  } catch {
    // ignored
  }
  shellSetTheme(c === "system" ? null : c).catch(() => {});
  applyDark(c);
  if (!followingSystem) {
    followingSystem = true;
    matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
      let stored = "system";
      try {
        stored = localStorage.getItem(THEME_KEY) ?? "system";
      } catch {
        // ignored
      }
      applyDark(stored);
    });
  }
}

// ---- shortcuts ------------------------------------------------------------------------------

export const SHORTCUT_DEFAULTS: Record<string, string> = {
  open: "CmdOrCtrl+O", save: "CmdOrCtrl+S", clear: "CmdOrCtrl+Shift+Backspace", settings: "CmdOrCtrl+,",
  viewOptimized: "CmdOrCtrl+1", viewSplit: "CmdOrCtrl+D", viewOriginal: "CmdOrCtrl+Y", rotateSplit: "CmdOrCtrl+Alt+D",
  zoomIn: "CmdOrCtrl+=", zoomOut: "CmdOrCtrl+-", actualSize: "CmdOrCtrl+0", naturalSize: "CmdOrCtrl+Alt+0",
  zoomFit: "CmdOrCtrl+9", inspector: "CmdOrCtrl+Alt+I", fewer: "CmdOrCtrl+[", more: "CmdOrCtrl+]", compare: "Space",
};

export function shortcutOf(p: Preferences, id: string): string {
  if (Object.prototype.hasOwnProperty.call(p.shortcuts, id)) return p.shortcuts[id] ?? "";
  return SHORTCUT_DEFAULTS[id] ?? "";
}

/** Ctrl+Shift+S; Super is written as it is on Linux. */
export function displayAccelerator(acc: string): string {
  if (!acc) return "";
  const parts = acc.split("+");
  // "+" itself as a key leaves an empty last part.
  const key = acc.endsWith("++") ? "+" : parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  const out: string[] = [];
  if (mods.has("CmdOrCtrl") || mods.has("Ctrl")) out.push("Ctrl");
  if (mods.has("Alt")) out.push("Alt");
  if (mods.has("Shift")) out.push("Shift");
  if (mods.has("Super")) out.push("Super");
  out.push(key);
  return out.join("+");
}

/** " (Ctrl+O)" for an action with an accelerator, else nothing. */
export function hint(p: Preferences, id: string): string {
  const text = displayAccelerator(shortcutOf(p, id));
  return text ? ` (${text})` : "";
}
