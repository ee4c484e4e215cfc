// The catalogue the main page, the settings page and the filename pages share: methods, output formats,
// the amount slider's stops and the preview backdrops.

export type MethodId = "pngquant" | "posterize" | "blurize" | "lossy";
export type FormatId = "png" | "webp" | "avif";
export type CompressionId = "fast" | "better" | "best";
export type AmountKey = "colors" | "levels" | "tolerance";

/** Half-up rounding, as the slider mappings use it. */
export const roundHalfUp = (x: number): number => Math.floor(x + 0.5);

const clampColors = (n: number): number => Math.min(256, Math.max(2, n));

/** Levels per channel for a number of colours. */
export function levelsFor(n: number): number {
  return Math.min(256, Math.max(2, roundHalfUp(15 + (clampColors(n) * 240) / 256)));
}

/** Lossy-filter tolerance for a number of colours (falls as the colours rise). */
export function toleranceFor(n: number): number {
  return roundHalfUp((8 - Math.log2(clampColors(n))) * 2);
}

/** The amount slider's stops, positions 0 to 11; position 12 is "Original". */
export const AMOUNT_STOPS = [2, 4, 8, 16, 24, 32, 48, 64, 96, 128, 192, 256] as const;
export const ORIGINAL_POS = 12;
/** Positions that carry a label under their tick. */
export const LABELLED_STOPS = [0, 2, 5, 9] as const;

export interface MethodInfo {
  id: MethodId;
  label: string;
  description: string;
  sliderTitle: string;
  amountKey: AmountKey;
  min: number;
  max: number;
  unit: string;
  dithers: boolean;
  /** The amount of stop value s. */
  stop: (s: number) => number;
}

export const METHODS: readonly MethodInfo[] = [
  { id: "pngquant", label: "pngquant (palette)", description: "Up to 256 colors with full alpha. Usually the smallest files.",
    sliderTitle: "Colors", amountKey: "colors", min: 2, max: 256, unit: "colors", dithers: true, stop: (s) => s },
  { id: "posterize", label: "Posterize", description: "Keeps truecolor but fewer levels per channel, so it compresses better.",
    sliderTitle: "Levels", amountKey: "levels", min: 2, max: 256, unit: "levels", dithers: true, stop: levelsFor },
  { id: "blurize", label: "Blurizer", description: "Smooths noise in flat areas and gradients, keeps edges, then posterizes. Gentle on photos.",
    sliderTitle: "Levels", amountKey: "levels", min: 2, max: 256, unit: "levels", dithers: true, stop: levelsFor },
  { id: "lossy", label: "Lossy filter", description: "Nudges each pixel slightly so PNG compression works better. Truecolor, no banding.",
    sliderTitle: "Tolerance", amountKey: "tolerance", min: 0, max: 32, unit: "tolerance", dithers: false, stop: toleranceFor },
];

export const ORIGINAL_INFO = { label: "Original", description: "The source pixels, losslessly re-packed." };

export function methodInfo(id: string): MethodInfo {
  return METHODS.find((m) => m.id === id) ?? METHODS[0];
}

export interface FormatInfo {
  id: FormatId;
  label: string;
  ext: string;
  filterName: string;
}

export const FORMATS: readonly FormatInfo[] = [
  { id: "png", label: "PNG", ext: "png", filterName: "PNG Image" },
  { id: "webp", label: "WebP", ext: "webp", filterName: "WebP Image" },
  { id: "avif", label: "AVIF", ext: "avif", filterName: "AVIF Image" },
];

export function formatInfo(id: string | undefined | null): FormatInfo {
  return FORMATS.find((f) => f.id === id) ?? FORMATS[0];
}

export type FormatChoiceId = "png" | "webp-lossless" | "webp-lossy" | "avif";

export interface FormatChoice {
  id: FormatChoiceId;
  format: FormatId;
  /** The WebP mode the choice sets; undefined leaves `lossy` unchanged. */
  lossy?: boolean;
  label: string;
  tag: string;
  line: string;
  help: string[];
}

const PNG_LINE = "Works everywhere. Palette or truecolor, with full transparency.";
const AVIF_LINE =
  "Lossy only. Usually the smallest for photos and gradients, but slower to save. Current browsers show it.";

export const FORMAT_CHOICES: readonly FormatChoice[] = [
  { id: "png", format: "png", label: "PNG", tag: "", line: PNG_LINE, help: [PNG_LINE] },
  { id: "webp-lossless", format: "webp", lossy: false, label: "WebP", tag: "LOSSLESS",
    line: "The method’s exact pixels, 20–30% smaller than PNG.",
    help: [
      "Keeps exactly the pixels the chosen method makes. A palette image stays a palette: WebP indexes up to 256 colors on its own.",
      "Best for icons, interface graphics and illustrations, the same images you’d save as PNG.",
    ] },
  { id: "webp-lossy", format: "webp", lossy: true, label: "WebP", tag: "LOSSY",
    line: "Like JPEG, with transparency. Set by Quality.",
    help: [
      "Encodes the original with a quality setting instead of the method, like JPEG but keeping full transparency (edges stay exact).",
      "Best for photos and soft gradients. Around 75–85 usually looks the same as the original.",
    ] },
  { id: "avif", format: "avif", label: "AVIF", tag: "", line: AVIF_LINE, help: [AVIF_LINE] },
];

export function currentFormatChoice(format: string, lossy: boolean): FormatChoice {
  const id: FormatChoiceId = format === "webp" ? (lossy ? "webp-lossy" : "webp-lossless") : format === "avif" ? "avif" : "png";
  return FORMAT_CHOICES.find((c) => c.id === id)!;
}

export const isLossyOutput = (format: string, lossy: boolean): boolean =>
  format === "avif" || (format === "webp" && lossy);

export const POSTERIZE_FLOORS = [
  { bits: 0, label: "Off (full precision)" },
  { bits: 1, label: "1 bit (7 bits per channel)" },
  { bits: 2, label: "2 bits (6 bits, like RGB666)" },
  { bits: 3, label: "3 bits (5 bits, like RGB555 / RGB565)" },
  { bits: 4, label: "4 bits (4 bits, like RGB444)" },
] as const;

export interface PhotoCredit {
  /** Base name of the files under /backgrounds/. */
  base: string;
  title: string;
  author: string;
  url: string;
  license: string;
}

export interface Backdrop {
  id: string;
  name: string;
  /** CSS background of the picture's area; photographs and the custom colour are set by the page. */
  css?: string;
  photo?: PhotoCredit;
}

const LOMIRI_SOURCE = "https://gitlab.com/ubports/development/core/lomiri-wallpapers";

export const BACKDROPS: readonly Backdrop[] = [
  { id: "checker-light", name: "Checkerboard",
    css: "repeating-conic-gradient(#d4d4d8 0% 25%, #ffffff 0% 50%) 0 0 / 32px 32px" },
  { id: "checker-dark", name: "Dark checkerboard",
    css: "repeating-conic-gradient(#27272a 0% 25%, #3f3f46 0% 50%) 0 0 / 32px 32px" },
  { id: "white", name: "White", css: "#ffffff" },
  { id: "black", name: "Black", css: "#000000" },
  { id: "red", name: "Red", css: "#ff0000" },
  { id: "green", name: "Green", css: "#00c000" },
  { id: "blue", name: "Blue", css: "#0040ff" },
  { id: "stripes", name: "Stripes",
    css: "repeating-linear-gradient(45deg, #f59e0b 0 12px, #1f2937 12px 24px)" },
  { id: "gradient", name: "Gradient", css: "linear-gradient(135deg, #0ea5e9, #a855f7 50%, #f43f5e)" },
  { id: "dots", name: "Dots",
    css: "radial-gradient(circle, #0369a1 1.5px, transparent 1.6px) 0 0 / 12px 12px, #e0f2fe" },
  { id: "grid", name: "Grid",
    css: "linear-gradient(rgba(168,162,158,0.33) 1px, transparent 1px) 0 0 / 20px 20px, " +
      "linear-gradient(90deg, rgba(168,162,158,0.33) 1px, transparent 1px) 0 0 / 20px 20px, #fafaf9" },
  { id: "spectrum", name: "Spectrum",
    css: "linear-gradient(180deg, rgba(255,255,255,0.25), rgba(0,0,0,0.35)), linear-gradient(90deg, " +
      "#ff8e86, #ffb37a, #ffd86e, #f4f27a, #b9f08a, #86ebb0, #7ee3de, #86c9ff, #94b0ff, #a9a0ff, #bb9cff, #c6a0ff)" },
  // The photographs: freely licensed ones from Debian packages (public/backgrounds/LICENSES.md). The names say
  // what each picture shows; the ids and file names are the ones stored in users' records.
  { id: "mcway", name: "Waterfall",
    photo: { base: "mcway-falls", title: "Life", author: "Aitzol Berasategi", url: LOMIRI_SOURCE, license: "CC BY 4.0" } },
  { id: "forest", name: "Forest",
    photo: { base: "forest", title: "Path", author: "Risto Saukonpää",
      url: "https://invent.kde.org/plasma/plasma-workspace-wallpapers/-/tree/master/Path", license: "LGPL-3.0" } },
  { id: "louisville", name: "Sunset",
    photo: { base: "louisville", title: "Sunset", author: "Aitzol Berasategi", url: LOMIRI_SOURCE, license: "CC BY 4.0" } },
  { id: "custom", name: "Custom" },
];

export const DEFAULT_BACKDROP = "checker-light";

export function backdropInfo(id: string): Backdrop {
  return BACKDROPS.find((b) => b.id === id) ?? BACKDROPS[0];
}

/** The CSS background that draws a backdrop behind the picture. */
export function backdropCss(id: string, customColor: string, dpr: number): string {
  const b = backdropInfo(id);
  if (b.id === "custom") return customColor;
  if (b.photo) {
    const size = dpr > 1 ? 3840 : 1920;
    return `url("/backgrounds/${b.photo.base}-${size}.webp") center / cover no-repeat, #27272a`;
  }
  return b.css ?? "#ffffff";
}

/** A swatch's background; `scale` shrinks the checkerboards so that a tiny swatch still shows squares. */
export function backdropThumbCss(b: Backdrop, customColor: string, scale = 1): string {
  if (b.id === "custom") return customColor;
  if (b.photo) return `url("/backgrounds/${b.photo.base}-thumb.webp") center / cover no-repeat, #27272a`;
  const css = b.css ?? "#ffffff";
  return scale === 1 ? css : css.replace("32px 32px", `${32 * scale}px ${32 * scale}px`);
}
