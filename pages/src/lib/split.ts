// Geometry of the split divider: a line through P = (splitX·W, splitY·H) with normal N = (cos θ, sin θ);
// the source shows where (P − Q)·N ≥ 0.

export interface Pt {
  x: number;
  y: number;
}

const rad = (deg: number): number => (deg * Math.PI) / 180;

export const normalOf = (angle: number): Pt => ({ x: Math.cos(rad(angle)), y: Math.sin(rad(angle)) });

/** The stage rectangle cut by the source's half-plane, as CSS polygon points, or null when empty. */
export function clipPolygon(W: number, H: number, angle: number, sx: number, sy: number): Pt[] | null {
  const P = { x: sx * W, y: sy * H };
  const N = normalOf(angle);
  const side = (q: Pt): number => (P.x - q.x) * N.x + (P.y - q.y) * N.y;
  const corners: Pt[] = [{ x: 0, y: 0 }, { x: W, y: 0 }, { x: W, y: H }, { x: 0, y: H }];
  const out: Pt[] = [];
  for (let i = 0; i < 4; i++) {
    const a = corners[i];
    const b = corners[(i + 1) % 4];
    const da = side(a);
    const db = side(b);
    if (da >= 0) out.push(a);
    if ((da >= 0) !== (db >= 0)) {
      const t = da / (da - db);
      out.push({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
    }
  }
  return out.length < 3 ? null : out;
}

export const polygonCss = (pts: Pt[] | null): string =>
  pts ? `polygon(${pts.map((p) => `${p.x.toFixed(1)}px ${p.y.toFixed(1)}px`).join(", ")})` : "polygon(0 0, 0 0, 0 0)";

/** The part of the line inside the stage: distances lo < 0 < hi from P along (−N.y, N.x). */
export function lineExtent(W: number, H: number, angle: number, sx: number, sy: number): { lo: number; hi: number } {
  const P = { x: sx * W, y: sy * H };
  const N = normalOf(angle);
  const D = { x: -N.y, y: N.x };
  let lo = -Infinity;
  let hi = Infinity;
  const axis = (p: number, d: number, max: number) => {
    if (Math.abs(d) < 1e-9) return;
    const t1 = (0 - p) / d;
    const t2 = (max - p) / d;
    lo = Math.max(lo, Math.min(t1, t2));
    hi = Math.min(hi, Math.max(t1, t2));
  };
  axis(P.x, D.x, W);
  axis(P.y, D.y, H);
  if (!Number.isFinite(lo)) lo = -Math.hypot(W, H);
  if (!Number.isFinite(hi)) hi = Math.hypot(W, H);
  return { lo: Math.min(lo, 0), hi: Math.max(hi, 0) };
}

export type Zone = "move" | "rotate";

export function zoneAt(t: number, lo: number, hi: number): Zone {
  if (Math.abs(t) <= 22) return "move";
  const span = hi - lo;
  return t >= hi - 0.15 * span || t <= lo + 0.15 * span ? "rotate" : "move";
}

/** Round to one decimal, then bring into [0, 360). */
export function normaliseAngle(a: number): number {
  const r = Math.round(a * 10) / 10;
  const n = ((r % 360) + 360) % 360;
  return Math.round(n * 10) / 10 === 360 ? 0 : Math.round(n * 10) / 10;
}

/** The next multiple of a step above the angle. */
export const nextMultiple = (angle: number, step: number): number =>
  normaliseAngle((Math.floor(angle / step + 1e-6) + 1) * step);

/** Dragged angles snap to 45° steps with Shift or within 3° of one. */
export function snapAngle(a: number, shift: boolean): number {
  const nearest = Math.round(a / 45) * 45;
  return shift || Math.abs(a - nearest) <= 3 ? nearest : a;
}

/** Moving the point by a pointer displacement projected on N. */
export function movePoint(start: Pt, d: number, angle: number, W: number, H: number): Pt {
  const N = normalOf(angle);
  const c = (v: number) => Math.min(1, Math.max(0, v));
  return { x: c(start.x + (d * N.x) / W), y: c(start.y + (d * N.y) / H) };
}

/** Where P lies between the extreme stage corners projected on N, in percent (50 when they coincide). */
export function splitPercent(W: number, H: number, angle: number, sx: number, sy: number): number {
  const N = normalOf(angle);
  const proj = [[0, 0], [W, 0], [W, H], [0, H]].map(([x, y]) => x * N.x + y * N.y);
  const min = Math.min(...proj);
  const max = Math.max(...proj);
  if (max - min < 1e-9) return 50;
  return ((sx * W * N.x + sy * H * N.y - min) / (max - min)) * 100;
}

/** The stage corner a tag sits in for a direction: ties go to top, then left. */
export function tagCorner(v: Pt): { right: boolean; bottom: boolean } {
  const corners = [
    { x: -1, y: -1 },
    { x: 1, y: -1 },
    { x: -1, y: 1 },
    { x: 1, y: 1 },
  ];
  let best = corners[0];
  let bestScore = -Infinity;
  for (const c of corners) {
    const score = c.x * v.x + c.y * v.y - (c.y > 0 ? 1e-6 : 0) - (c.x > 0 ? 1e-7 : 0);
    if (score > bestScore + 1e-9) {
      best = c;
      bestScore = score;
    }
  }
  return { right: best.x > 0, bottom: best.y > 0 };
}

/** The floating label beside the pointer, kept inside the window. */
export function labelPlace(px: number, py: number, winW: number, winH: number): Pt {
  let x = px + 16;
  let y = py + 16;
  if (x + 56 > winW) x = px - 16 - 56;
  if (y + 24 > winH) y = py - 16 - 24;
  return { x, y };
}

const MOVE_CURSORS = ["ew-resize", "nwse-resize", "ns-resize", "nesw-resize"];

/** The resize cursor that points along the divider's normal. */
export const moveCursor = (angle: number): string => MOVE_CURSORS[((Math.round(angle / 45) % 4) + 4) % 4];
