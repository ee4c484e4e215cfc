// Keyboard shortcuts: the table of commands that have one, and how accelerators are recorded,
// checked and shown. An accelerator is modifiers then a key name joined with "+".
import type { Preferences } from "./prefs";
import type { Platform } from "./platform";

export interface ShortcutRow {
  group: "File" | "View" | "Image";
  id: string;
  label: string;
  accel: string;
  hint?: string;
  /** Acts while the keys are held. */
  hold?: boolean;
}

export const SHORTCUTS: readonly ShortcutRow[] = [
  { group: "File", id: "open", label: "Open…", accel: "CmdOrCtrl+O" },
  { group: "File", id: "save", label: "Save…", accel: "CmdOrCtrl+S" },
  { group: "File", id: "clear", label: "Clear", accel: "CmdOrCtrl+Shift+Backspace" },
  { group: "File", id: "settings", label: "Settings…", accel: "CmdOrCtrl+," },
  { group: "View", id: "viewOptimized", label: "Show Optimized", accel: "CmdOrCtrl+1" },
  { group: "View", id: "viewSplit", label: "Split Comparison", accel: "CmdOrCtrl+D" },
  {
    group: "View",
    id: "viewOriginal",
    label: "Show Original",
    accel: "CmdOrCtrl+Y",
    hint:
      "Hold {compare} to see the other view: the original while showing Optimized or Split, " +
      "the optimized while showing Original.",
  },
  { group: "View", id: "rotateSplit", label: "Rotate Split", accel: "CmdOrCtrl+Alt+D" },
  { group: "View", id: "zoomIn", label: "Zoom In", accel: "CmdOrCtrl+=" },
  { group: "View", id: "zoomOut", label: "Zoom Out", accel: "CmdOrCtrl+-" },
  { group: "View", id: "actualSize", label: "Actual Pixels", accel: "CmdOrCtrl+0" },
  { group: "View", id: "naturalSize", label: "Natural Size (DPI)", accel: "CmdOrCtrl+Alt+0" },
  { group: "View", id: "zoomFit", label: "Zoom to Fit", accel: "CmdOrCtrl+9" },
  { group: "View", id: "inspector", label: "Show/Hide Inspector", accel: "CmdOrCtrl+Alt+I" },
  { group: "Image", id: "fewer", label: "Fewer Colors", accel: "CmdOrCtrl+[" },
  {
    group: "Image",
    id: "more",
    label: "More Colors",
    accel: "CmdOrCtrl+]",
    hint: "[ and ] always work when you are not in an input field.",
  },
  { group: "Image", id: "compare", label: "Compare (hold)", accel: "Space", hold: true },
];

export const MODIFIERS = ["CmdOrCtrl", "Ctrl", "Alt", "Shift", "Super"] as const;

/** The user's accelerator for a shortcut: a stored empty text (removed) wins over the default. */
export function shortcutOf(prefs: Pick<Preferences, "shortcuts">, id: string): string {
  if (Object.hasOwn(prefs.shortcuts, id)) return prefs.shortcuts[id];
  return SHORTCUTS.find((row) => row.id === id)?.accel ?? "";
}

/** A row's hint with the compare shortcut filled in, as displayed. */
export function hintOf(row: ShortcutRow, prefs: Pick<Preferences, "shortcuts">, platform: Platform): string {
  return (row.hint ?? "").replace("{compare}", displayAccelerator(shortcutOf(prefs, "compare"), platform));
}

const NAMED_KEYS: Record<string, string> = {
  Equal: "=",
  Minus: "-",
  BracketLeft: "[",
  BracketRight: "]",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Semicolon: ";",
  Quote: "'",
  Backquote: "`",
  Backslash: "\\",
  Backspace: "Backspace",
  Delete: "Delete",
  Enter: "Enter",
  Space: "Space",
  Tab: "Tab",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
};

/** The key's name from its physical code; empty for keys a shortcut cannot use. */
export function keyName(code: string): string {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (/^F[0-9]{1,2}$/.test(code)) return code;
  return Object.hasOwn(NAMED_KEYS, code) ? NAMED_KEYS[code] : "";
}

export interface KeyLike {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The accelerator a key press records, or empty when its key cannot be part of a shortcut. */
export function acceleratorOf(event: KeyLike, platform: Platform): string {
  const key = keyName(event.code);
  if (key === "") return "";
  const mac = platform === "macos";
  const parts: string[] = [];
  if (mac) {
    if (event.metaKey) parts.push("CmdOrCtrl");
    if (event.ctrlKey) parts.push("Ctrl");
  } else if (event.ctrlKey) {
    parts.push("CmdOrCtrl");
  }
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (!mac && event.metaKey) parts.push("Super");
  parts.push(key);
  return parts.join("+");
}

/** Splits an accelerator into its modifiers and key. A "+" key is written last ("CmdOrCtrl++"). */
export function splitAccelerator(accel: string): { modifiers: string[]; key: string } {
  if (accel === "") return { modifiers: [], key: "" };
  const plusKey = accel === "+" || accel.endsWith("++");
  const body = plusKey ? accel.slice(0, -1) : accel;
  const parts = body.split("+").filter((p) => p !== "");
  const key = plusKey ? "+" : (parts.pop() ?? "");
  return { modifiers: parts, key };
}

/** A shortcut needs a modifier other than Shift, unless its key is a function key. */
export function usableAccelerator(accel: string): boolean {
  const { modifiers, key } = splitAccelerator(accel);
  if (key === "") return false;
  if (/^F[0-9]{1,2}$/.test(key)) return true;
  return modifiers.some((m) => m === "CmdOrCtrl" || m === "Ctrl" || m === "Alt" || m === "Super");
}

const MAC_KEYS: Record<string, string> = {
  Backspace: "⌫",
  Delete: "⌦",
  Enter: "↩",
  Tab: "⇥",
  Up: "↑",
  Down: "↓",
  Left: "←",
  Right: "→",
  Home: "↖",
  End: "↘",
  PageUp: "⇞",
  PageDown: "⇟",
};

/** How an accelerator reads in menus and settings on this platform. */
export function displayAccelerator(accel: string, platform: Platform): string {
  const { modifiers, key } = splitAccelerator(accel);
  if (key === "") return "";
  const has = (m: string) => modifiers.includes(m);
  if (platform === "macos") {
    let text = "";
    if (has("Ctrl")) text += "⌃";
    if (has("Alt")) text += "⌥";
    if (has("Shift")) text += "⇧";
    if (has("CmdOrCtrl") || has("Super")) text += "⌘";
    return text + (MAC_KEYS[key] ?? key);
  }
  const parts: string[] = [];
  if (has("CmdOrCtrl") || has("Ctrl")) parts.push("Ctrl");
  if (has("Alt")) parts.push("Alt");
  if (has("Shift")) parts.push("Shift");
  if (has("Super")) parts.push(platform === "windows" ? "Win" : "Super");
  parts.push(key);
  return parts.join("+");
}
