// The two interface modes, as the setup and settings pages present them.
import type { Mode } from "./prefs";

export interface ModeRow {
  id: Mode;
  label: string;
  summary: string;
  points: string[];
}

export const MODES: readonly ModeRow[] = [
  {
    id: "lite",
    label: "Lite",
    summary: "Just the essentials: open an image, pick how many colors, save.",
    points: [
      "Colors (or quality) and dithering",
      "Optimized, Split and Original views, and zoom",
      "Format, method, file name and Advanced come from Settings → Defaults",
    ],
  },
  {
    id: "pro",
    label: "Pro",
    summary: "Every option in the sidebar, for fine control over each image.",
    points: [
      "Everything in Lite",
      "Format (PNG, WebP, AVIF) and the method for each image",
      "File name formats, and Advanced: speed, minimum quality, posterize, trim, resize, compression",
    ],
  },
];
