// The main page's cache of finished previews, within a memory budget, and the keys it files them under.

export interface RenderStats {
  bytes: number;
  colors: number | null;
  quality: number | null;
  millis: number;
  width: number;
  height: number;
}

export interface CacheEntry<Img = unknown> {
  url: string;
  stats: RenderStats;
  img: Img | null;
  cost: number;
}

export const MAX_ENTRIES = 10;
export const DEFAULT_TOTAL_MEMORY = 8 * 1024 * 1024 * 1024;

/** 5 % of physical memory (8 GiB assumed when unknown). */
export const cacheBudget = (totalMemory: number | null | undefined): number =>
  0.05 * (totalMemory && totalMemory > 0 ? totalMemory : DEFAULT_TOTAL_MEMORY);

/** Output pixels plus the image bytes. */
export const entryCost = (width: number, height: number, byteLength: number): number => width * height * 4 + byteLength;

export class PreviewCache<Img = unknown> {
  private entries = new Map<string, CacheEntry<Img>>();
  budget = cacheBudget(null);

  constructor(readonly release: (url: string) => void) {}

  get size(): number {
    return this.entries.size;
  }

  get totalCost(): number {
    let sum = 0;
    for (const e of this.entries.values()) sum += e.cost;
    return sum;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  holdsUrl(url: string): boolean {
    for (const e of this.entries.values()) if (e.url === url) return true;
    return false;
  }

  /** A hit moves the entry to the newest place. */
  take(key: string): CacheEntry<Img> | undefined {
    const e = this.entries.get(key);
    if (!e) return undefined;
    this.entries.delete(key);
    this.entries.set(key, e);
    return e;
  }

  /**
   * Inserts at the newest place, replacing an entry of the same key, then evicts the oldest while more
   * than one entry is held and a limit is broken. `shownUrl` (the result on show) is never released.
   */
  put(key: string, entry: CacheEntry<Img>, shownUrl: string | null): void {
    const old = this.entries.get(key);
    this.entries.delete(key);
    if (old && old.url !== entry.url && old.url !== shownUrl) this.release(old.url);
    this.entries.set(key, entry);
    this.evict(shownUrl);
  }

  evict(shownUrl: string | null): void {
    while (this.entries.size > 1 && (this.entries.size > MAX_ENTRIES || this.totalCost > this.budget)) {
      const [oldestKey, oldest] = this.entries.entries().next().value as [string, CacheEntry<Img>];
      this.entries.delete(oldestKey);
      if (oldest.url !== shownUrl) this.release(oldest.url);
    }
  }

  /** Releases every entry's URL and empties the cache. */
  clear(): void {
    for (const e of this.entries.values()) this.release(e.url);
    this.entries.clear();
  }
}

/** "trim" or "full", with "@WxH" when resized. */
export function sizeLabel(s: Record<string, unknown>): string {
  const base = s.trim === true ? "trim" : "full";
  const r = s.resize as [number, number] | null | undefined;
  return Array.isArray(r) ? `${base}@${r[0]}x${r[1]}` : base;
}

/** The cache key of a document and the settings sent for it. */
export function previewCacheKey(docId: number, s: Record<string, unknown>): string {
  const fmt = (s.format as string) || "png";
  const dpi = s.keepDpi === false || fmt !== "png" ? "nodpi" : "dpi";
  const lossyOut = fmt === "avif" || (fmt === "webp" && s.lossy === true);
  let parts: unknown[];
  if (lossyOut) parts = [docId, fmt, "lossy", s.quality, s.compression];
  else if (s.method === "original") parts = [docId, fmt, "original", s.compression, dpi];
  else {
    const m = s.method as string;
    const amount = m === "pngquant" ? s.colors : m === "lossy" ? `T${s.tolerance}` : `L${s.levels}`;
    const d = s.dither === true && m !== "lossy";
    const pq = m === "pngquant";
    parts = [docId, fmt, m, amount, String(d), d ? Number(s.ditherLevel).toFixed(2) : 0,
      pq ? s.speed : 0, pq ? s.minQuality : 0, pq ? s.posterizeBits : 0, s.compression, dpi];
  }
  return [sizeLabel(s), ...parts].join("|");
}

/** The render reply: 4-byte little-endian length, that much JSON, then the image file. */
export function decodeFrame(buf: ArrayBuffer): { stats: RenderStats; image: Uint8Array } {
  if (buf.byteLength < 4) throw new Error("Render reply too short.");
  const n = new DataView(buf).getUint32(0, true);
  if (4 + n > buf.byteLength) throw new Error("Render reply truncated.");
  const stats = JSON.parse(new TextDecoder().decode(new Uint8Array(buf, 4, n))) as RenderStats;
  return { stats, image: new Uint8Array(buf, 4 + n) };
}
