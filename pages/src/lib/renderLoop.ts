// Render requests of the main page: numbered, answered from the page's cache when possible, and only the
// latest request may change what is shown.

import { PreviewCache, decodeFrame, entryCost, previewCacheKey, type CacheEntry, type RenderStats } from "./previewCache";

export interface RenderRequest {
  docId: number;
  /** The settings for preview, as sent to the core. */
  settings: Record<string, unknown>;
  /** The output size the inspector computed, for the entry's cost. */
  output: [number, number];
}

export interface RenderDeps<Img> {
  /** The `render` command: the framed reply. */
  render(docId: number, settings: Record<string, unknown>): Promise<ArrayBuffer>;
  /** An object URL for image bytes and the picture decoded from it (null when it would not decode). */
  decode(bytes: Uint8Array, format: string): Promise<{ url: string; img: Img | null }>;
  /** The id of the open document, or null. */
  currentDoc(): number | null;
  /** The URL of the result on show, or null. */
  shownUrl(): string | null;
  show(entry: CacheEntry<Img>): void;
  setBusy(busy: boolean): void;
  /** Error replies other than "superseded" of the latest request. */
  failed(error: string): void;
}

export const errorText = (e: unknown): string =>
  typeof e === "string" ? e : e instanceof Error ? e.message : JSON.stringify(e);

export class RenderLoop<Img = unknown> {
  seq = 0;

  constructor(readonly cache: PreviewCache<Img>, private readonly deps: RenderDeps<Img>) {}

  /** One request; resolves when it has been answered, shown or dropped. */
  async request(req: RenderRequest): Promise<void> {
    const n = ++this.seq;
    const key = previewCacheKey(req.docId, req.settings);
    const hit = this.cache.take(key);
    if (hit) {
      // The hit is now the newest place; an eviction it may cause never releases the URL going on show.
      this.cache.evict(hit.url);
      this.deps.show(hit);
      this.deps.setBusy(false);
      return;
    }
    const stale = () => n !== this.seq || this.deps.currentDoc() !== req.docId;
    this.deps.setBusy(true);
    try {
      const reply = await this.deps.render(req.docId, req.settings);
      if (stale()) return;
      const { stats, image } = decodeFrame(reply);
      const { url, img } = await this.deps.decode(image, String(req.settings.format || "png"));
      if (this.deps.currentDoc() !== req.docId) {
        // The document went away while decoding: its entries are gone with it.
        this.cache.release(url);
        return;
      }
      const entry: CacheEntry<Img> = { url, img, stats: stats as RenderStats, cost: entryCost(req.output[0], req.output[1], image.byteLength) };
      this.cache.put(key, entry, this.deps.shownUrl());
      // A reply that went stale while its picture was decoding stays cached, unshown.
      if (!stale()) this.deps.show(entry);
    } catch (e) {
      const text = errorText(e);
      if (text !== "superseded" && n === this.seq) this.deps.failed(text);
    } finally {
      if (n === this.seq) this.deps.setBusy(false);
    }
  }
}
