// File names from templates with tokens in braces, e.g. "{name}-optimized", and the date formatter behind
// {ts:…} (the letters of PHP's date()).

export interface TokenInfo {
  id: string;
  group: "Source" | "Output" | "Method" | "Time";
  hint: string;
}

export const TOKENS: readonly TokenInfo[] = [
  { id: "name", group: "Source", hint: "Source filename, without its extension" },
  { id: "srcext", group: "Source", hint: "Source's extension" },
  { id: "srcsize", group: "Source", hint: "Source dimensions (W×H)" },
  { id: "format", group: "Output", hint: "png, webp or avif" },
  { id: "mode", group: "Output", hint: "lossless or lossy (WebP, AVIF)" },
  { id: "size", group: "Output", hint: "Output dimensions, after trim and resize" },
  { id: "width", group: "Output", hint: "Output width" },
  { id: "height", group: "Output", hint: "Output height" },
  { id: "scale", group: "Output", hint: "Resize %, empty at 100%" },
  { id: "trim", group: "Output", hint: "\"trimmed\" when Trim is on" },
  { id: "dpi", group: "Output", hint: "Kept DPI, empty when stripped or unknown" },
  { id: "method", group: "Method", hint: "pngquant, posterize, blurizer, lossy or original" },
  { id: "amount", group: "Method", hint: "The method's value: colors, levels or tolerance" },
  { id: "colors", group: "Method", hint: "pngquant colors" },
  { id: "levels", group: "Method", hint: "Posterize/Blurizer levels" },
  { id: "tolerance", group: "Method", hint: "Lossy filter tolerance" },
  { id: "quality", group: "Method", hint: "WebP/AVIF lossy quality" },
  { id: "dither", group: "Method", hint: "Dither %, e.g. dither75; empty when off" },
  { id: "speed", group: "Method", hint: "pngquant speed" },
  { id: "minquality", group: "Method", hint: "pngquant minimum quality, empty when off" },
  { id: "posterize", group: "Method", hint: "Posterize floor, e.g. rgb565; empty when off" },
  { id: "effort", group: "Method", hint: "Compression effort: fast, better or best" },
  { id: "date", group: "Time", hint: "Save date: {ts:Y-m-d}" },
  { id: "time", group: "Time", hint: "Save time: {ts:Hi}" },
  { id: "datetime", group: "Time", hint: "Both: {ts:Y-m-d-Hi}" },
  { id: "ts:Y-m-d", group: "Time", hint: "Save time in PHP date() format; {ts} alone is Unix seconds" },
];

const KNOWN = new Set([...TOKENS.filter((t) => !t.id.includes(":")).map((t) => t.id), "ts", "timestamp"]);

export type TokenValues = Partial<Record<string, string | number | null | undefined>>;

interface Expr {
  raw: string;
  key: string;
  format: string | null;
}

const EXPR = /\{([^{}]*)\}/g;

function parseExpr(inner: string): Expr {
  const colon = inner.indexOf(":");
  const keyPart = colon < 0 ? inner : inner.slice(0, colon);
  return {
    raw: `{${inner}}`,
    key: keyPart.replace(/\s+/g, "").toLowerCase(),
    format: colon < 0 ? null : inner.slice(colon + 1).trim(),
  };
}

/** The brace expressions whose key is unknown, as typed, in order. */
export function unknownTokens(template: string): string[] {
  return [...template.matchAll(EXPR)].map((m) => parseExpr(m[1])).filter((e) => !KNOWN.has(e.key)).map((e) => e.raw);
}

/** The distinct known keys used; a ts or timestamp expression counts as "ts:Y-m-d". */
export function usedTokens(template: string): string[] {
  const out: string[] = [];
  for (const m of template.matchAll(EXPR)) {
    const e = parseExpr(m[1]);
    if (!KNOWN.has(e.key)) continue;
    const id = e.key === "ts" || e.key === "timestamp" ? "ts:Y-m-d" : e.key;
    if (!out.includes(id)) out.push(id);
  }
  return out;
}

// ---- dates -----------------------------------------------------------------------------------

const DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
  "October", "November", "December"];

const pad = (n: number, width = 2): string => String(Math.trunc(Math.abs(n))).padStart(width, "0");

/** ISO week-numbering year and week of a local date. */
export function isoWeek(d: Date): { year: number; week: number } {
  const t = new Date(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()));
  const isoDay = t.getUTCDay() === 0 ? 7 : t.getUTCDay();
  t.setUTCDate(t.getUTCDate() + 4 - isoDay);
  const year = t.getUTCFullYear();
  const days = (t.getTime() - Date.UTC(year, 0, 1)) / 86400000;
  return { year, week: Math.ceil((days + 1) / 7) };
}

function offset(d: Date, colon: boolean): string {
  const minutes = -d.getTimezoneOffset();
  const sign = minutes < 0 ? "-" : "+";
  return `${sign}${pad(Math.abs(minutes) / 60)}${colon ? ":" : ""}${pad(Math.abs(minutes) % 60)}`;
}

function zoneName(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

function zoneAbbreviation(d: Date): string {
  const text = d.toLocaleTimeString("en-US", { timeZoneName: "short" });
  return text.split(" ").pop() ?? "";
}

const isLeap = (y: number): boolean => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;

function letter(c: string, d: Date): string | null {
  const day = d.getDate();
  const hour = d.getHours();
  switch (c) {
    case "d": return pad(day);
    case "j": return String(day);
    case "D": return DAYS[d.getDay()].slice(0, 3);
    case "l": return DAYS[d.getDay()];
    case "N": return String(d.getDay() === 0 ? 7 : d.getDay());
    case "w": return String(d.getDay());
    case "S": {
      if (day >= 11 && day <= 13) return "th";
      return ["th", "st", "nd", "rd"][day % 10] ?? "th";
    }
    case "z": {
      const jan1 = new Date(d.getFullYear(), 0, 1);
      const today = new Date(d.getFullYear(), d.getMonth(), day);
      return String(Math.round((today.getTime() - jan1.getTime()) / 86400000));
    }
    case "W": return pad(isoWeek(d).week);
    case "o": return String(isoWeek(d).year);
    case "F": return MONTHS[d.getMonth()];
    case "M": return MONTHS[d.getMonth()].slice(0, 3);
    case "m": return pad(d.getMonth() + 1);
    case "n": return String(d.getMonth() + 1);
    case "t": return String(new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate());
    case "L": return isLeap(d.getFullYear()) ? "1" : "0";
    case "Y": return String(d.getFullYear());
    case "y": return pad(d.getFullYear() % 100);
    case "a": return hour < 12 ? "am" : "pm";
    case "A": return hour < 12 ? "AM" : "PM";
    case "g": return String(hour % 12 === 0 ? 12 : hour % 12);
    case "G": return String(hour);
    case "h": return pad(hour % 12 === 0 ? 12 : hour % 12);
    case "H": return pad(hour);
    case "i": return pad(d.getMinutes());
    case "s": return pad(d.getSeconds());
    case "v": return pad(d.getMilliseconds(), 3);
    case "u": return pad(d.getMilliseconds() * 1000, 6);
    case "e": return zoneName();
    case "T": return zoneAbbreviation(d);
    case "O": return offset(d, false);
    case "P": return offset(d, true);
    case "U": return String(Math.floor(d.getTime() / 1000));
    default: return null;
  }
}

/** A date written with PHP date() letters; a backslash copies the next character. */
export function formatDate(format: string, d: Date): string {
  let out = "";
  for (let i = 0; i < format.length; i++) {
    const c = format[i];
    if (c === "\\") {
      if (i + 1 < format.length) out += format[++i];
      continue;
    }
    out += letter(c, d) ?? c;
  }
  return out;
}

// ---- rendering -------------------------------------------------------------------------------

const MARK = "\u0001";
const SEP = "[-_. ]";
const MAX_CHARS = 200;

function expand(e: Expr, values: TokenValues, when: Date): string {
  if (e.key === "ts" || e.key === "timestamp") return formatDate(e.format || "U", when);
  if (e.key === "date") return formatDate("Y-m-d", when);
  if (e.key === "time") return formatDate("Hi", when);
  if (e.key === "datetime") return formatDate("Y-m-d-Hi", when);
  if (!KNOWN.has(e.key)) return e.raw;
  const v = values[e.key];
  return v == null ? "" : String(v);
}

/** The file name (without extension) a template gives. */
export function renderFilename(template: string, values: TokenValues, when: Date): string {
  let s = template.replace(EXPR, (_m, inner: string) => expand(parseExpr(inner), values, when) || MARK);
  // An empty token takes one neighbouring separator with it: the one before when both are there.
  s = s.replace(new RegExp(`(${SEP})?${MARK}(${SEP})?`, "g"), (_m, before?: string, after?: string) =>
    before !== undefined && after !== undefined ? before : "");
  // eslint-disable-next-line no-control-regex
  s = s.replace(/[\\/:*?"<>|\u0000-\u001f]/g, "-");
  s = s.replace(/^[-_. ]+|[-_. ]+$/g, "");
  s = Array.from(s).slice(0, MAX_CHARS).join("");
  return s === "" ? "image" : s;
}

// ---- the file system's limit -----------------------------------------------------------------

/** The longest file name most file systems take, in bytes. */
export const NAME_MAX_BYTES = 255;
/** What the atomic writer adds around a name for its temporary sibling: "." + name + ".ombrisk-tmp". */
const TEMP_AFFIX_BYTES = 1 + ".ombrisk-tmp".length;

const utf8Length = (s: string): number => new TextEncoder().encode(s).length;

/**
 * A generated name cut at whole characters so that "name.ext" and its temporary sibling
 * ".name.ext.ombrisk-tmp" both stay within the file system's byte limit.
 */
export function fitFileName(name: string, ext: string): string {
  const budget = NAME_MAX_BYTES - TEMP_AFFIX_BYTES - (ext ? utf8Length(ext) + 1 : 0);
  if (utf8Length(name) <= budget) return name;
  let used = 0;
  let out = "";
  for (const ch of name) {
    const n = utf8Length(ch);
    if (used + n > budget) break;
    used += n;
    out += ch;
  }
  out = out.replace(/[-_. ]+$/, "");
  return out === "" ? "image" : out;
}

// ---- the values of the tokens ----------------------------------------------------------------

export interface TokenSource {
  doc: { name: string; width: number; height: number; dpi: [number, number] | null } | null;
  settings: {
    method: string; colors: number; levels: number; tolerance: number; dither: boolean; ditherLevel: number;
    speed: number; minQuality: number; posterizeBits: number; compression: string; keepDpi: boolean;
    format: string; lossy: boolean; quality: number; trim: boolean; resizePct: number;
  };
  isOriginal: boolean;
  canTrim: boolean;
  output: [number, number] | null;
}

const POSTERIZE_NAMES = ["", "rgb777", "rgb666", "rgb555", "rgb444"];

export function fileTokenValues(src: TokenSource): TokenValues {
  const s = src.settings;
  const format = s.format || "png";
  const lossyOut = format === "avif" || (format === "webp" && s.lossy);
  const method = lossyOut ? "" : src.isOriginal ? "original" : s.method;
  const name = src.doc?.name ?? "";
  const dot = name.lastIndexOf(".");
  const resized = Math.abs(s.resizePct - 100) > 1e-9;
  const out = src.doc ? src.output : null;
  const pngquant = method === "pngquant";
  return {
    name: src.doc ? (dot < 0 ? name : name.slice(0, dot)) : "",
    srcext: src.doc && dot >= 0 ? name.slice(dot + 1).toLowerCase() : "",
    srcsize: src.doc ? `${src.doc.width}x${src.doc.height}` : "",
    format,
    mode: format === "webp" ? (s.lossy ? "lossy" : "lossless") : format === "avif" ? "lossy" : "",
    size: out ? `${out[0]}x${out[1]}` : "",
    width: out ? out[0] : "",
    height: out ? out[1] : "",
    scale: resized ? String(Math.round(s.resizePct * 10) / 10) : "",
    trim: s.trim && src.canTrim ? "trimmed" : "",
    dpi: s.keepDpi && format === "png" && src.doc?.dpi ? Math.round(src.doc.dpi[0]) : "",
    method: method === "blurize" ? "blurizer" : method,
    amount: pngquant ? s.colors : method === "posterize" || method === "blurize" ? s.levels : method === "lossy" ? s.tolerance : "",
    colors: pngquant ? s.colors : "",
    levels: method === "posterize" || method === "blurize" ? s.levels : "",
    tolerance: method === "lossy" ? String(s.tolerance) : "",
    quality: lossyOut ? s.quality : "",
    dither: !lossyOut && !src.isOriginal && s.dither && method !== "lossy" ? `dither${Math.round(s.ditherLevel * 100)}` : "",
    speed: pngquant ? s.speed : "",
    minquality: pngquant && s.minQuality !== 0 ? s.minQuality : "",
    posterize: pngquant ? POSTERIZE_NAMES[s.posterizeBits] ?? "" : "",
    effort: s.compression,
  };
}
