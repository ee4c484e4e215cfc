// Zoom and pan of the stage: `zoom` is CSS pixels per image pixel; the device zoom (zoom × pixel ratio)
// is what the user sees as a percentage.

export const ZOOM_MIN = 0.05;
export const ZOOM_MAX = 64;
const EPS = 1e-6;
/** Pixels of the picture that always stay on the stage, and the margin zoom to fit leaves. */
const KEEP = 40;

export const clampZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** The natural scale: 96 / x DPI when the document has a DPI, else 1. */
export const naturalScale = (dpi: [number, number] | null | undefined): number => (dpi && dpi[0] > 0 ? 96 / dpi[0] : 1);

/** Zooming by a factor stops exactly at one image pixel per device pixel when it crosses it. */
export function zoomStep(zoom: number, factor: number, dpr: number): number {
  const z = zoom * factor;
  const device1 = 1 / dpr;
  if ((zoom < device1 - 1e-12 && z > device1) || (zoom > device1 + 1e-12 && z < device1)) return device1;
  return z;
}

export interface Pan {
  x: number;
  y: number;
}

/** The pan that keeps the image point under the pointer (relative to the stage centre) in place. */
export function panAbout(pan: Pan, zoom: number, z: number, pointer: Pan): Pan {
  const r = z / zoom;
  return { x: pointer.x - (pointer.x - pan.x) * r, y: pointer.y - (pointer.y - pan.y) * r };
}

/** The zoom that fits the view into the stage, never beyond the natural scale. */
export function fitZoom(stageW: number, stageH: number, viewW: number, viewH: number, natural: number): number {
  if (viewW <= 0 || viewH <= 0) return Math.max(ZOOM_MIN, Math.min(natural, 1));
  const z = Math.min((stageW - KEEP) / viewW, (stageH - KEEP) / viewH, natural);
  return Math.max(ZOOM_MIN, z);
}

/** The pan limited so that at least 40 pixels of the picture stay on the stage. */
export function clampPan(pan: Pan, zoom: number, viewW: number, viewH: number, stageW: number, stageH: number): Pan {
  const mx = Math.max(0, (viewW * zoom + stageW) / 2 - KEEP);
  const my = Math.max(0, (viewH * zoom + stageH) / 2 - KEEP);
  return { x: Math.min(mx, Math.max(-mx, pan.x)), y: Math.min(my, Math.max(-my, pan.y)) };
}

/** "12.5%", "100%": one decimal below 100 when not near a whole number. */
export function zoomLabel(deviceZoom: number): string {
  const pct = deviceZoom * 100;
  const whole = Math.round(pct);
  return pct < 100 && Math.abs(pct - whole) > 0.05 ? `${pct.toFixed(1)}%` : `${whole}%`;
}

/** One decimal at most: 150.5, 200. */
export const oneDecimal = (v: number): string => String(Math.round(v * 10) / 10);

/** A custom zoom entry → a percentage in [5, 6400], or null to leave the field. */
export function parseCustomZoom(text: string): number | null {
  const v = Number(text.replace(/,/g, ".").replace(/%/g, "").trim());
  if (text.trim() === "" || !Number.isFinite(v) || v <= 0) return null;
  return Math.min(6400, Math.max(5, Math.round(v * 10) / 10));
}

export const ZOOM_PERCENTS = [25, 50, 100, 200, 400, 800, 1600] as const;

export const nearly = (a: number, b: number): boolean => Math.abs(a - b) <= EPS;

/** Double-click: actual pixels from fit mode, else back to fit. */
export const doubleClickGoesActual = (fitMode: boolean, deviceZoom: number): boolean =>
  fitMode && Math.abs(deviceZoom - 1) > EPS;

/** Whether the zoom menu offers "Natural Size (DPI)". */
export const showsNaturalItem = (natural: number, dpr: number): boolean => Math.abs(natural * dpr - 1) > EPS;
