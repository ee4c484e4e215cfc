// The preferences record as every page sees it. The core stores whatever a page saves; this
// module turns any stored value into a complete record and back.
import { invoke } from "./shell";

export type Mode = "lite" | "pro";
export type ThemeChoice = "system" | "light" | "dark";

export interface UpdatePrefs {
  check_on_launch: boolean;
  check_periodically: boolean;
  install_automatically: boolean;
  [key: string]: unknown;
}

export interface DefaultPrefs {
  apply: string;
  view: string;
  splitVertical: boolean;
  zoom: string;
  inspector: "remember" | "show" | "hide";
  original: boolean;
  method: string;
  colors: number;
  dither: boolean;
  ditherLevel: number;
  speed: number;
  compression: string;
  minQuality: number;
  posterizeBits: number;
  keepDpi: boolean;
  trim: boolean;
  filenameTemplate: string;
  format: string;
  webpLossy: boolean;
  quality: number;
  background: string;
  customColor: string;
  imageOptim: boolean;
  [key: string]: unknown;
}

export interface Preferences {
  mode: Mode | null;
  quitWhenAllClosed: boolean;
  mcpEnabled: boolean;
  iconStyle: "mono" | "color";
  theme: ThemeChoice;
  updates: UpdatePrefs;
  /** Shortcut id → accelerator; an empty text means the user removed the shortcut. */
  shortcuts: Record<string, string>;
  defaults: DefaultPrefs;
}

export const UPDATE_DEFAULTS: Readonly<UpdatePrefs> = Object.freeze({
  check_on_launch: true,
  check_periodically: true,
  install_automatically: false,
});

export const DEFAULT_SETTINGS: Readonly<DefaultPrefs> = Object.freeze({
  apply: "launch",
  view: "optimized",
  splitVertical: false,
  zoom: "fit",
  inspector: "remember",
  original: false,
  method: "pngquant",
  colors: 256,
  dither: true,
  ditherLevel: 1,
  speed: 4,
  compression: "fast",
  minQuality: 0,
  posterizeBits: 0,
  keepDpi: true,
  trim: false,
  filenameTemplate: "{name}-optimized",
  format: "png",
  webpLossy: false,
  quality: 80,
  background: "checker-light",
  customColor: "#ff00ff",
  imageOptim: false,
});

export const THEME_CHOICES: readonly ThemeChoice[] = ["system", "light", "dark"];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function inspectorOf(value: unknown): DefaultPrefs["inspector"] {
  if (value === false) return "hide";
  return value === "show" || value === "hide" || value === "remember" ? value : "remember";
}

/** A complete record from whatever `load_preferences` gave: unknown top-level keys are dropped,
 *  unknown members of `updates` and `defaults` survive. */
export function normalisePreferences(stored: unknown): Preferences {
  const s = isObject(stored) ? stored : {};
  const theme = THEME_CHOICES.includes(s.theme as ThemeChoice) ? (s.theme as ThemeChoice) : "system";
  const shortcuts: Record<string, string> = {};
  if (isObject(s.shortcuts)) {
    // Only texts are accelerators; anything else falls back to the table's default.
    for (const [id, accel] of Object.entries(s.shortcuts)) {
      if (typeof accel === "string" && id !== "__proto__") shortcuts[id] = accel;
    }
  }
  const defaults = {
    ...DEFAULT_SETTINGS,
    ...(isObject(s.defaults) ? s.defaults : {}),
  } as DefaultPrefs;
  defaults.inspector = inspectorOf(defaults.inspector);
  return {
    mode: s.mode === "lite" || s.mode === "pro" ? s.mode : null,
    quitWhenAllClosed: s.quitWhenAllClosed !== false,
    mcpEnabled: s.mcpEnabled !== false,
    iconStyle: s.iconStyle === "mono" ? "mono" : "color",
    theme,
    updates: { ...UPDATE_DEFAULTS, ...(isObject(s.updates) ? s.updates : {}) } as UpdatePrefs,
    shortcuts,
    defaults,
  };
}

export function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** The stored record, normalised; the defaults when the core cannot answer. */
export async function loadPreferences(): Promise<Preferences> {
  try {
    return normalisePreferences(await invoke("load_preferences"));
  } catch {
    return normalisePreferences({});
  }
}

/** Saves the whole record; rejects with the core's error text. */
export function savePreferences(prefs: Preferences): Promise<void> {
  return invoke<void>("save_preferences", { preferences: deepCopy(prefs) });
}
