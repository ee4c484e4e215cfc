// The inspector's settings and how they map to the amount slider and to the record sent to the core.

import {
  AMOUNT_STOPS, ORIGINAL_POS, isLossyOutput, levelsFor, methodInfo, roundHalfUp, toleranceFor,
  type MethodInfo,
} from "./catalogue";

export interface InspectorSettings {
  method: string;
  colors: number;
  dither: boolean;
  ditherLevel: number;
  speed: number;
  compression: string;
  minQuality: number;
  posterizeBits: number;
  keepDpi: boolean;
  format: string;
  lossy: boolean;
  quality: number;
  trim: boolean;
  resizePct: number;
  filenameTemplate: string;
  levels: number;
  tolerance: number;
  [extra: string]: unknown;
}

export const DEFAULT_TEMPLATE = "{name}-optimized";

export function builtinSettings(): InspectorSettings {
  return {
    method: "pngquant", colors: 256, dither: true, ditherLevel: 1, speed: 4, compression: "fast",
    minQuality: 0, posterizeBits: 0, keepDpi: true, format: "png", lossy: false, quality: 80, trim: false,
    resizePct: 100, filenameTemplate: DEFAULT_TEMPLATE, levels: levelsFor(256), tolerance: toleranceFor(256),
  };
}

const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The built-in defaults overlaid with a stored object; levels and tolerance recomputed when unusable. */
export function loadSettings(stored: unknown): InspectorSettings {
  const s = { ...builtinSettings(), ...(stored && typeof stored === "object" && !Array.isArray(stored) ? stored : {}) };
  if (!isFiniteNumber(s.levels)) s.levels = levelsFor(Number(s.colors) || 256);
  if (!isFiniteNumber(s.tolerance)) s.tolerance = toleranceFor(Number(s.colors) || 256);
  return s as InspectorSettings;
}

/** What the page knows of the open document (the `OpenedImage` reply). */
export interface DocInfo {
  id: number;
  path: string;
  name: string;
  width: number;
  height: number;
  originalSize: number;
  hasAlpha: boolean;
  format: string;
  dpi: [number, number] | null;
  trim: [number, number, number, number];
}

export const canTrim = (doc: DocInfo | null): boolean =>
  !!doc && (doc.trim[2] < doc.width || doc.trim[3] < doc.height);

/** The size before resizing: the trim box with trim on, else the document. */
export function trimmedSize(doc: DocInfo | null, s: InspectorSettings): [number, number] {
  if (!doc) return [0, 0];
  return s.trim ? [doc.trim[2], doc.trim[3]] : [doc.width, doc.height];
}

export const isResized = (s: InspectorSettings): boolean => Math.abs(s.resizePct - 100) > 1e-9;

export function outputSize(doc: DocInfo | null, s: InspectorSettings): [number, number] {
  const [tw, th] = trimmedSize(doc, s);
  if (!isResized(s)) return [tw, th];
  const p = s.resizePct;
  return [Math.max(1, Math.round((tw * p) / 100)), Math.max(1, Math.round((th * p) / 100))];
}

/** A resize field's entry → the new scale in percent, or null when it is to be ignored. */
export function resizeFromEntry(field: "width" | "height" | "scale", text: string, tw: number, th: number): number | null {
  const v = Number(text.replace(/[^0-9.]/g, ""));
  if (!Number.isFinite(v) || v <= 0 || tw === 0 || th === 0) return null;
  let p = field === "width" ? (v / tw) * 100 : field === "height" ? (v / th) * 100 : v;
  p = Math.min(p, (16384 / Math.max(tw, th)) * 100);
  return Math.max(p, (1 / Math.min(tw, th)) * 100);
}

/** The scale field's text: whole when its one-decimal form is whole. */
export function scaleText(pct: number): string {
  const one = Math.round(pct * 10) / 10;
  return Number.isInteger(one) ? String(one) : one.toFixed(1);
}

/** The settings sent to the core: previews get "best" as "better" (the slow setting runs only on save). */
export function effectiveSettings(
  s: InspectorSettings, isOriginal: boolean, doc: DocInfo | null, forSave: boolean,
): Record<string, unknown> {
  const out: Record<string, unknown> = { ...s };
  if (isOriginal) out.method = "original";
  const [tw, th] = trimmedSize(doc, s);
  const [ow, oh] = outputSize(doc, s);
  out.resize = doc && (ow !== tw || oh !== th) ? [ow, oh] : null;
  delete out.resizePct;
  delete out.filenameTemplate;
  delete out.resizeOn;
  if (!forSave && out.compression === "best") out.compression = "better";
  return out;
}

// ---- the amount slider ----------------------------------------------------------------------

/** The pngquant colour cap from the source's colour count, or null. */
export function colorCap(method: string, originalColors: number | null): number | null {
  if (method !== "pngquant" || originalColors == null || originalColors >= 256) return null;
  return Math.max(2, originalColors);
}

export function amountOf(s: InspectorSettings, m: MethodInfo): number {
  return Number(s[m.amountKey]);
}

/** The amount the slider shows: colours limited by the cap. */
export function shownAmount(s: InspectorSettings, cap: number | null): number {
  const m = methodInfo(s.method);
  const v = amountOf(s, m);
  return m.id === "pngquant" && cap != null ? Math.min(v, cap) : v;
}

export const stopValue = (m: MethodInfo, k: number): number => m.stop(AMOUNT_STOPS[k]);

/** Slider position 0..12 of an amount. */
export function sliderPosition(m: MethodInfo, v: number, isOriginal: boolean): number {
  if (isOriginal) return ORIGINAL_POS;
  for (let n = 0; n <= 10; n++) {
    const a = stopValue(m, n);
    const b = stopValue(m, n + 1);
    if ((v >= a && v <= b) || (v <= a && v >= b)) return a === b ? n : n + (v - a) / (b - a);
  }
  return Math.abs(v - stopValue(m, 0)) <= Math.abs(v - stopValue(m, 11)) ? 0 : 11;
}

export const amountMax = (m: MethodInfo, cap: number | null): number => (m.id === "pngquant" && cap != null ? cap : m.max);

/** A change of the amount: a new `isOriginal` and the keys to overlay on the settings. */
export interface AmountChange {
  original: boolean;
  set: Partial<InspectorSettings>;
}

/** Going to stop k: every amount key follows the stop, whatever the method. */
export function stepChange(k: number, cap: number | null): AmountChange {
  if (k >= ORIGINAL_POS) return { original: true, set: {} };
  const s = AMOUNT_STOPS[Math.max(0, Math.round(k))];
  return { original: false, set: { colors: cap != null ? Math.min(s, cap) : s, levels: levelsFor(s), tolerance: toleranceFor(s) } };
}

/** A drag to position t (0..12); null when nothing changes. */
export function dragChange(
  t: number, shift: boolean, s: InspectorSettings, isOriginal: boolean, cap: number | null,
): AmountChange | null {
  if (shift) return stepChange(Math.round(t), cap);
  if (t > 11.5) return isOriginal ? null : { original: true, set: {} };
  const m = methodInfo(s.method);
  const n = Math.min(Math.floor(t), 11);
  const v = n === 11 ? stopValue(m, 11) : roundHalfUp(stopValue(m, n) + (stopValue(m, n + 1) - stopValue(m, n)) * (t - n));
  if (v === shownAmount(s, cap) && !isOriginal) return null;
  const clamped = Math.min(amountMax(m, cap), Math.max(m.min, v));
  return { original: false, set: { [m.amountKey]: clamped } };
}

/** The distinct stop values of a method, ascending. */
export function distinctStopValues(m: MethodInfo): number[] {
  return [...new Set(AMOUNT_STOPS.map((s) => m.stop(s)))].sort((a, b) => a - b);
}

/** The next distinct stop value above (dir +1) or below (dir −1) v, or null. */
export function nextStopValue(m: MethodInfo, v: number, dir: 1 | -1): number | null {
  const values = distinctStopValues(m);
  const found = dir > 0 ? values.find((x) => x > v) : [...values].reverse().find((x) => x < v);
  return found ?? null;
}

/** An exact amount entry → the amount to store, or null when not a number. */
export function exactEntry(text: string, m: MethodInfo, cap: number | null): number | null {
  const v = Number(text.trim().replace(/^±/, ""));
  if (text.trim() === "" || !Number.isFinite(v)) return null;
  return Math.min(amountMax(m, cap), Math.max(m.min, Math.round(v)));
}

/**
 * A key on the slider ("up" means more colours or levels, less tolerance) → the change, or null.
 * Home/End go to stop 0 and "Original".
 */
export function keyChange(
  key: "up" | "down" | "home" | "end", shift: boolean, s: InspectorSettings, isOriginal: boolean, cap: number | null,
): AmountChange | null {
  if (key === "home") return stepChange(0, cap);
  if (key === "end") return { original: true, set: {} };
  if (isOriginal) return key === "up" ? null : stepChange(11, cap);
  const m = methodInfo(s.method);
  // For the lossy filter more quality is a lower tolerance.
  const dir = ((key === "up" ? 1 : -1) * (m.id === "lossy" ? -1 : 1)) as 1 | -1;
  const v = shownAmount(s, cap);
  const next = shift ? nextStopValue(m, v, dir) : v + dir;
  if (next == null) return null;
  const clamped = Math.min(amountMax(m, cap), Math.max(m.min, next));
  if (clamped === v) return null;
  return { original: false, set: { [m.amountKey]: clamped } };
}

/** The stop index for Fewer/More: the stop nearest the shown amount (lower on a tie), 12 at "Original". */
export function currentStopIndex(s: InspectorSettings, isOriginal: boolean, cap: number | null): number {
  if (isOriginal) return ORIGINAL_POS;
  const m = methodInfo(s.method);
  const v = shownAmount(s, cap);
  let best = 0;
  for (let k = 1; k < AMOUNT_STOPS.length; k++) {
    if (Math.abs(stopValue(m, k) - v) < Math.abs(stopValue(m, best) - v)) best = k;
  }
  return best;
}

export function nudgeChange(dir: 1 | -1, s: InspectorSettings, isOriginal: boolean, cap: number | null): AmountChange {
  const k = Math.min(ORIGINAL_POS, Math.max(0, currentStopIndex(s, isOriginal, cap) + dir));
  return stepChange(k, cap);
}

/** The shown amount in words (also the slider's accessible value). */
export function colorsLabel(s: InspectorSettings, isOriginal: boolean): string {
  if (isOriginal) return "Original";
  if (s.method === "posterize" || s.method === "blurize") return `${s.levels} per channel`;
  if (s.method === "lossy") return s.tolerance === 0 ? "Lossless" : `±${s.tolerance}`;
  return `${s.colors} colors`;
}

/** A tick's tooltip. */
export function tickTitle(m: MethodInfo, k: number, cap: number | null): string {
  if (k >= ORIGINAL_POS) return "Original";
  const s = AMOUNT_STOPS[k];
  if (m.id === "pngquant" && cap != null && s > cap) return `The source has only ${cap} colors`;
  if (m.id === "posterize" || m.id === "blurize") return `${levelsFor(s)} levels per channel`;
  if (m.id === "lossy") {
    const t = toleranceFor(s);
    return t === 0 ? "Lossless" : `±${t} tolerance`;
  }
  return `${s} colors`;
}

/** Where the cap marker stands between its neighbouring stops, or null. */
export function capPosition(cap: number | null): number | null {
  if (cap == null) return null;
  for (let n = 0; n < 11; n++) {
    const a = AMOUNT_STOPS[n];
    const b = AMOUNT_STOPS[n + 1];
    if (cap >= a && cap <= b) return n + (cap - a) / (b - a);
  }
  return null;
}

/** The label under a labelled tick and its tooltip. */
export function stopLabel(m: MethodInfo, k: number): { text: string; title: string } {
  const s = AMOUNT_STOPS[k];
  if (m.id === "lossy") return { text: `±${toleranceFor(s)}`, title: `±${toleranceFor(s)} tolerance` };
  if (m.id === "pngquant") return { text: String(s), title: `${s} colors` };
  return { text: String(levelsFor(s)), title: `${levelsFor(s)} levels per channel` };
}

export const outputIsLossy = (s: InspectorSettings): boolean => isLossyOutput(s.format, s.lossy);

/** The image details' "Optimized" row. */
export function optimizedText(bytes: number | null, source: number, size: (n: number) => string): string {
  if (bytes == null) return "…";
  if (bytes < source) return `${size(bytes)} (−${Math.round(100 - (bytes * 100) / source)}%)`;
  if (bytes === source) return `${size(bytes)} (no smaller)`;
  return `${size(bytes)} (+${Math.round((bytes * 100) / source - 100)}% larger)`;
}

function dpiNumber(v: number): string {
  return v < 100 ? String(Math.round(v * 10) / 10).replace(/\.0$/, "") : String(Math.round(v));
}

export function dpiLabel(dpi: [number, number] | null): string {
  if (!dpi) return "Not set (96 assumed)";
  const [x, y] = dpi;
  return Math.abs(x - y) < 0.5 ? `${dpiNumber(x)} DPI` : `${dpiNumber(x)} × ${dpiNumber(y)} DPI`;
}

// ---- Lite and Pro ---------------------------------------------------------------------------

/** The preferences' defaults, as far as the inspector reads them. */
export type ImageDefaults = Record<string, unknown>;

const templateOf = (d: ImageDefaults): string =>
  typeof d.filenameTemplate === "string" && d.filenameTemplate !== "" ? d.filenameTemplate : DEFAULT_TEMPLATE;

/** The Lite set: everything Lite takes from the defaults instead of the inspector. */
export function liteSet(d: ImageDefaults): Partial<InspectorSettings> {
  return {
    method: d.method as string, speed: d.speed as number, compression: d.compression as string,
    minQuality: d.minQuality as number, posterizeBits: d.posterizeBits as number, keepDpi: d.keepDpi as boolean,
    format: d.format as string, lossy: d.webpLossy as boolean, trim: d.trim as boolean, resizePct: 100,
    filenameTemplate: templateOf(d),
  };
}

/** The image settings that applying the defaults sets. */
export function settingsFromDefaults(current: InspectorSettings, d: ImageDefaults): InspectorSettings {
  const colors = Number(d.colors);
  return {
    ...current,
    method: d.method as string, colors, dither: d.dither as boolean, ditherLevel: d.ditherLevel as number,
    speed: d.speed as number, compression: d.compression as string, minQuality: d.minQuality as number,
    posterizeBits: d.posterizeBits as number, keepDpi: d.keepDpi as boolean, format: d.format as string,
    quality: d.quality as number, levels: levelsFor(colors), tolerance: toleranceFor(colors),
    lossy: d.webpLossy as boolean, trim: d.trim as boolean, resizePct: 100, filenameTemplate: templateOf(d),
  };
}
