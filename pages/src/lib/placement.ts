// Where a new window goes so that it is centred over the main window.
import type { WindowFrame } from "./shell";

/** Rounds to the nearest whole number, halves away from zero. */
export function roundHalfAway(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value));
}

/** The outer top-left corner (logical pixels) for a window of inner size w × h centred over
 *  `main`'s outer frame, or null when the main window is hidden or minimized. */
export function centreOver(main: WindowFrame | null, w: number, h: number): { x: number; y: number } | null {
  if (!main || !main.visible || main.minimized) return null;
  const s = main.scale > 0 ? main.scale : 1;
  return {
    x: roundHalfAway(main.x / s + (main.width / s - w) * 0.5),
    y: roundHalfAway(main.y / s + (main.height / s - h) * 0.5),
  };
}
