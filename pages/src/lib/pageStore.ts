// The main page's own record in local storage, "ombrisk.prefs.v1": read once at start, written whole.

export const PAGE_STORE_KEY = "ombrisk.prefs.v1";

export interface PageRecord {
  settings: Record<string, unknown> | null;
  background: string;
  customColor: string;
  imageOptim: boolean;
  skippedUpdate: string;
  infoOpen: boolean;
  sectionsOpen: { background: boolean; filename: boolean; advanced: boolean };
  split: boolean;
  splitAngle: number;
  splitX: number;
  splitY: number;
  inspectorOpen: boolean;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const num = (v: unknown, d: number): number => (typeof v === "number" && Number.isFinite(v) ? v : d);
const bool = (v: unknown, d: boolean): boolean => (typeof v === "boolean" ? v : d);
const text = (v: unknown, d: string): string => (typeof v === "string" ? v : d);

/** Parses the stored text; not JSON, or a missing key, reads as absent. Legacy split keys are migrated. */
export function readPageRecord(raw: string | null): PageRecord {
  let r: Record<string, unknown> = {};
  try {
    const parsed = raw == null ? {} : JSON.parse(raw);
    if (isObject(parsed)) r = parsed;
  } catch {
    // not JSON: an empty record
  }
  const vertical = r.splitVertical === true;
  const legacyPos = typeof r.splitPos === "number" && Number.isFinite(r.splitPos) ? r.splitPos : null;
  const sections = isObject(r.sectionsOpen) ? r.sectionsOpen : {};
  return {
    settings: isObject(r.settings) ? r.settings : null,
    background: text(r.background, "checker-light"),
    customColor: typeof r.customColor === "string" && /^#[0-9a-fA-F]{6}$/.test(r.customColor) ? r.customColor : "#ff00ff",
    imageOptim: bool(r.imageOptim, false),
    skippedUpdate: text(r.skippedUpdate, ""),
    infoOpen: bool(r.infoOpen, true),
    sectionsOpen: {
      background: bool(sections.background, false),
      filename: bool(sections.filename, false),
      advanced: bool(sections.advanced, false),
    },
    split: bool(r.split, false),
    splitAngle: num(r.splitAngle, vertical ? 90 : 0),
    splitX: num(r.splitX, vertical ? 0.5 : legacyPos ?? 0.5),
    splitY: num(r.splitY, vertical ? legacyPos ?? 0.5 : 0.5),
    inspectorOpen: bool(r.inspectorOpen, true),
  };
}

/** The record as written (legacy keys are never written back). */
export const writePageRecord = (r: PageRecord): string => JSON.stringify(r);

export function loadPageRecord(): PageRecord {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(PAGE_STORE_KEY);
  } catch {
    // storage unavailable: defaults
  }
  return readPageRecord(raw);
}

export function savePageRecord(r: PageRecord): void {
  try {
    localStorage.setItem(PAGE_STORE_KEY, writePageRecord(r));
  } catch {
    // storage errors are ignored
  }
}
