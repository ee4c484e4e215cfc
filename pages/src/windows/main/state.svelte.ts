// The main window's page state: one reactive object that every component of the page reads and calls.

import { tick } from "svelte";
import {
  emit, getCurrentWindow, invoke, listen, message, onDragDrop, openDialog as shellOpenDialog, openUrl,
  saveDialog, fileExists, type DragDropEvent,
} from "../../lib/shell";
import {
  backdropInfo, formatInfo, isLossyOutput, type FormatChoice,
} from "../../lib/catalogue";
import {
  DEFAULT_TEMPLATE, builtinSettings, canTrim, colorCap, effectiveSettings, liteSet, loadSettings, outputSize,
  settingsFromDefaults, trimmedSize, type AmountChange, type DocInfo, type InspectorSettings, isResized,
  nudgeChange,
} from "../../lib/inspector";
import { fileTokenValues, fitFileName, renderFilename } from "../../lib/filename";
import { extensionOf, planSave, saveFilters, serialise } from "../../lib/savePath";
import { PreviewCache, cacheBudget, sizeLabel, type CacheEntry, type RenderStats } from "../../lib/previewCache";
import { RenderLoop, errorText } from "../../lib/renderLoop";
import { loadPageRecord, savePageRecord, type PageRecord } from "../../lib/pageStore";
import { byteCount, clockTime, formatSize, scrubPaths } from "../../lib/text";
import {
  clampPan, clampZoom, fitZoom, naturalScale, nearly, panAbout, zoomStep,
} from "../../lib/zoom";
import { nextMultiple } from "../../lib/split";
import {
  loadPreferences, normalisePreferences, savePreferences, setTheme, type Preferences,
} from "../../lib/mainPrefs";

export const INITIAL_STATUS = "Open an image, or drop one onto the window.";
const BASE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff"];
const SYSTEM_DECODED = ["heic", "heif", "hif", "avif"];

export interface Capabilities {
  platform: string;
  imageOptim: boolean;
  totalMemory: number;
  openHeic: boolean;
  openAvif: boolean;
}

export type ViewMode = "optimized" | "split" | "original";

const dirOf = (path: string): string => {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? "" : path.slice(0, i);
};
const joinPath = (dir: string, name: string): string => (dir === "" ? name : `${dir}/${name}`);
const baseName = (path: string): string => path.replace(/^.*[\\/]/, "");

const frames = (n: number): Promise<void> =>
  new Promise((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(n);
  });

export class App {
  // document
  doc = $state<DocInfo | null>(null);
  stats = $state<RenderStats | null>(null);
  originalColors = $state<number | null>(null);
  busy = $state(false);
  // status
  status = $state(INITIAL_STATUS);
  statusWarning = $state(false);
  toast = $state("");
  toastError = $state(false);
  problems = $state<{ at: string; text: string }[]>([]);
  // environment
  caps = $state<Capabilities>({ platform: "unknown", imageOptim: false, totalMemory: 0, openHeic: false, openAvif: false });
  appInfo = $state({ version: "", os: "", installId: "" });
  prefs = $state<Preferences>(normalisePreferences({}));
  setupOpen = $state(false);
  // window
  winWidth = $state(typeof window !== "undefined" ? window.innerWidth : 1180);
  dpr = $state(typeof window !== "undefined" ? window.devicePixelRatio || 1 : 1);
  inspectorOpen = $state(true);
  drawerOpen = $state(false);
  dropHover = $state(false);
  formatMenu = $state(false);
  zoomMenu = $state(false);
  inspectorScrolling = $state(false);
  // image settings
  settings = $state<InspectorSettings>(builtinSettings());
  isOriginal = $state(false);
  background = $state("checker-light");
  customColor = $state("#ff00ff");
  imageOptim = $state(false);
  skippedUpdate = $state("");
  infoOpen = $state(true);
  sectionsOpen = $state({ background: false, filename: false, advanced: false });
  // views
  showOriginal = $state(false);
  spaceHeld = $state(false);
  split = $state(false);
  splitAngle = $state(0);
  splitX = $state(0.5);
  splitY = $state(0.5);
  splitDrag = $state<"" | "move" | "rotate">("");
  zoom = $state(1);
  panX = $state(0);
  panY = $state(0);
  fitMode = $state(true);
  zoomCustom = $state<number | null>(null);
  stageW = $state(0);
  stageH = $state(0);
  trimHover = $state(false);
  /** Where the trim frame was last drawn, so that it fades out there. */
  trimLast = $state<{ fw: number; fh: number; box: [number, number, number, number] } | null>(null);
  // pictures
  resultUrl = $state<string | null>(null);
  originalUrl = $state<string | null>(null);
  /** The output size the source picture on show was made for. */
  originalOut = $state<[number, number] | null>(null);
  displayUrl = $state<string | null>(null);
  previewError = $state(false);

  private origKey: string | null = null;
  /** Counts clears, so that an open that was under way when the user cleared does not bring its image back. */
  private clears = 0;
  private debounce: ReturnType<typeof setTimeout> | null = null;
  private toastTimer: ReturnType<typeof setTimeout> | null = null;
  private scrollTimer: ReturnType<typeof setTimeout> | null = null;
  private openInTurn = serialise();
  private cache = new PreviewCache<HTMLImageElement>((url) => URL.revokeObjectURL(url));
  private loop = new RenderLoop<HTMLImageElement>(this.cache, {
    render: (docId, settings) => invoke<ArrayBuffer>("render", { docId, settings }),
    decode: async (bytes, format) => {
      const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: `image/${format}` }));
      const img = new Image();
      img.src = url;
      try {
        await img.decode();
      } catch {
        // shown anyway; the picture's own error handler reports what the web view can't show
      }
      return { url, img };
    },
    currentDoc: () => this.doc?.id ?? null,
    shownUrl: () => this.resultUrl,
    show: (entry) => this.showResult(entry),
    setBusy: (b) => (this.busy = b),
    failed: (text) => this.renderFailed(text),
  });

  // ---- derived ------------------------------------------------------------------------------

  get compact(): boolean { return this.winWidth < 900; }
  get narrow(): boolean { return this.winWidth < 760; }
  get inspectorVisible(): boolean { return this.narrow ? this.drawerOpen : this.inspectorOpen; }
  get isPro(): boolean { return this.prefs.mode === "pro"; }
  get cap(): number | null { return colorCap(this.settings.method, this.originalColors); }
  get output(): [number, number] { return outputSize(this.doc, this.settings); }
  get trimmed(): [number, number] { return trimmedSize(this.doc, this.settings); }
  get lossyOut(): boolean { return isLossyOutput(this.settings.format, this.settings.lossy); }
  get canTrim(): boolean { return canTrim(this.doc); }
  get viewMode(): ViewMode { return this.split ? "split" : this.showOriginal ? "original" : "optimized"; }
  get deviceZoom(): number { return this.zoom * this.dpr; }
  get natural(): number { return naturalScale(this.doc?.dpi); }
  get openableExtensions(): string[] {
    return [...BASE_EXTENSIONS, ...(this.caps.openHeic ? ["heic", "heif", "hif"] : []), ...(this.caps.openAvif ? ["avif"] : [])];
  }
  get isLarger(): boolean {
    return !!this.doc && !!this.stats && !this.isOriginal && this.stats.bytes >= this.doc.originalSize;
  }
  /** The trim frame is on show: trim on or hovered, and something to trim. */
  get trimFrameShown(): boolean { return (this.settings.trim || this.trimHover) && this.canTrim; }
  /** The frame (whole image) and the kept box, in output pixels. */
  get trimFrame(): { fw: number; fh: number; box: [number, number, number, number] } | null {
    if (!this.doc || !this.canTrim) return null;
    const k = this.output[0] / (this.trimmed[0] || 1);
    const [x, y, w, h] = this.doc.trim;
    return { fw: this.doc.width * k, fh: this.doc.height * k, box: [x * k, y * k, w * k, h * k] };
  }
  /** What zoom to fit and the pan limits measure: the output, or the frame while it is on show. */
  get viewSize(): [number, number] {
    const f = this.trimFrameShown ? this.trimFrame : null;
    return f ? [f.fw, f.fh] : this.output;
  }
  /** The size a picture of the page was made for: a stale one keeps it until its replacement arrives. */
  pictureSize(url: string | null): [number, number] {
    if (url !== null && url === this.resultUrl && this.stats) return [this.stats.width, this.stats.height];
    if (url !== null && url === this.originalUrl && this.originalOut) return this.originalOut;
    return this.output;
  }
  get fileName(): string {
    const fmt = formatInfo(this.settings.format);
    const name = renderFilename(this.settings.filenameTemplate || DEFAULT_TEMPLATE, this.tokenValues(), new Date());
    return `${fitFileName(name, fmt.ext)}.${fmt.ext}`;
  }

  tokenValues() {
    return fileTokenValues({
      doc: this.doc, settings: this.settings, isOriginal: this.isOriginal, canTrim: this.canTrim,
      output: this.doc ? this.output : null,
    });
  }

  effectiveSettings(forSave: boolean): Record<string, unknown> {
    return effectiveSettings($state.snapshot(this.settings) as InspectorSettings, this.isOriginal, this.doc, forSave);
  }

  // ---- start-up -----------------------------------------------------------------------------

  async init(): Promise<void> {
    // Served by the program's own scheme inside the shell; a plain web server means a browser.
    const inShell = !/^https?:$/.test(location.protocol) || (await this.probeShell());
    if (!inShell) {
      this.status = "Open this page inside the Ombrisk application.";
      return;
    }
    document.addEventListener("contextmenu", (e) => {
      const t = e.target as HTMLElement | null;
      if (!t || !(t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement)) e.preventDefault();
    });
    this.watchPixelRatio();
    window.addEventListener("resize", () => {
      this.winWidth = window.innerWidth;
      if (!this.narrow) this.drawerOpen = false;
    });
    this.restorePageRecord();

    try {
      this.caps = { ...this.caps, ...(await invoke<Capabilities>("capabilities")) };
    } catch {
      // defaults stay
    }
    this.cache.budget = cacheBudget(this.caps.totalMemory);
    try {
      this.appInfo = await invoke("app_info");
    } catch {
      // unknown version
    }
    this.prefs = await loadPreferences();
    setTheme(this.prefs.theme);
    if (this.prefs.defaults.apply !== "never") this.applyDefaults(true);
    if (!this.isPro) this.applyLiteSettings(false);

    void this.showWindowWhenPainted();

    this.setupOpen = this.prefs.mode === null;
    this.buildMenu();
    if (this.prefs.mode === null) {
      invoke("show_setup").catch(() => {
        this.setupOpen = false;
        this.buildMenu();
      });
    }

    await listen<unknown>("preferences-changed", (p) => this.preferencesChanged(p));
    await listen<boolean>("shortcut-recording", () => this.buildMenu());
    await listen("defaults-current-request", () => emit("defaults-current", this.currentAsDefaults()).catch(() => {}));
    await listen<{ target?: string; token?: string }>("filename-token", (p) => this.filenameToken?.(p));
    await listen<string>("filename-template-request", (label) => {
      if (label === "main") this.emitTemplate();
    });
    await onDragDrop((e) => this.dragDrop(e));
    await listen("open-file", () => this.takePendingOpen());
    await listen<number>("more-dropped", (n) => this.flash(this.moreText(n), false));
    await this.takePendingOpen();
  }

  /** Outside the shell the bridge is missing; one cheap command tells. */
  private async probeShell(): Promise<boolean> {
    try {
      await invoke("app_info");
      return true;
    } catch {
      return false;
    }
  }

  private watchPixelRatio(): void {
    const watch = () => {
      const mq = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
      mq.addEventListener("change", () => {
        this.dpr = window.devicePixelRatio || 1;
        if (this.fitMode) this.zoomToFit();
        watch();
      }, { once: true });
    };
    watch();
  }

  private async showWindowWhenPainted(): Promise<void> {
    await tick();
    // A hidden page gets no animation frames: ask at once then.
    if (!document.hidden) await frames(2);
    invoke("show_main_window").catch(() => {});
  }

  private async takePendingOpen(): Promise<void> {
    try {
      const path = await invoke<string | null>("take_pending_open");
      if (path) void this.openPath(path);
    } catch {
      // nothing pending
    }
  }

  /** The application menu is built by its own module; the page has none of its own to build. */
  buildMenu(): void {}

  // ---- the page's own record ----------------------------------------------------------------

  private restorePageRecord(): void {
    const r = loadPageRecord();
    this.settings = loadSettings(r.settings);
    this.background = backdropInfo(r.background).id === r.background ? r.background : "checker-light";
    this.customColor = r.customColor;
    this.imageOptim = r.imageOptim;
    this.skippedUpdate = r.skippedUpdate;
    this.infoOpen = r.infoOpen;
    this.sectionsOpen = r.sectionsOpen;
    this.split = r.split;
    this.splitAngle = r.splitAngle;
    this.splitX = r.splitX;
    this.splitY = r.splitY;
    this.inspectorOpen = r.inspectorOpen;
  }

  persist(): void {
    const r: PageRecord = {
      settings: $state.snapshot(this.settings) as Record<string, unknown>,
      background: this.background, customColor: this.customColor, imageOptim: this.imageOptim,
      skippedUpdate: this.skippedUpdate, infoOpen: this.infoOpen, sectionsOpen: { ...this.sectionsOpen },
      split: this.split, splitAngle: this.splitAngle, splitX: this.splitX, splitY: this.splitY,
      inspectorOpen: this.inspectorOpen,
    };
    savePageRecord(r);
  }

  // ---- preferences --------------------------------------------------------------------------

  private preferencesChanged(payload: unknown): void {
    const before = this.prefs;
    this.prefs = normalisePreferences(payload);
    if (this.prefs.theme !== before.theme) setTheme(this.prefs.theme);
    if (this.setupOpen && this.prefs.mode !== null) {
      this.setupOpen = false;
      this.buildMenu();
    }
    const wasPro = before.mode === "pro";
    if (wasPro !== this.isPro) {
      if (!this.isPro) this.applyLiteSettings(true);
      this.buildMenu();
    } else if (before.mode !== this.prefs.mode) {
      this.buildMenu();
    } else if (!this.isPro && JSON.stringify(before.defaults) !== JSON.stringify(this.prefs.defaults)) {
      this.applyLiteSettings(true);
    }
    if (JSON.stringify(before.shortcuts) !== JSON.stringify(this.prefs.shortcuts)) this.buildMenu();
  }

  /** Switches between Lite and Pro and stores the choice. */
  setMode(mode: "lite" | "pro"): void {
    if (this.prefs.mode === mode) return;
    const wasPro = this.isPro;
    this.prefs = { ...this.prefs, mode };
    if (wasPro && mode === "lite") this.applyLiteSettings(true);
    this.buildMenu();
    savePreferences(this.prefs).catch((e) => console.error("Could not save preferences:", e));
  }

  chooseTheme(theme: "system" | "light" | "dark"): void {
    if (this.prefs.theme === theme) return;
    this.prefs = { ...this.prefs, theme };
    setTheme(theme);
    savePreferences(this.prefs).catch(() => {});
  }

  applyDefaults(atLaunch: boolean): void {
    const d = this.prefs.defaults;
    this.settings = settingsFromDefaults(this.settings, d);
    this.isOriginal = d.original === true;
    if (typeof d.background === "string" && backdropInfo(d.background).id === d.background) this.background = d.background;
    if (typeof d.customColor === "string" && /^#[0-9a-fA-F]{6}$/.test(d.customColor)) this.customColor = d.customColor;
    this.imageOptim = d.imageOptim === true;
    this.split = d.view === "split";
    this.showOriginal = d.view === "original";
    this.splitAngle = d.splitVertical === true ? 90 : 0;
    this.splitX = 0.5;
    this.splitY = 0.5;
    if (atLaunch && d.inspector !== "remember") this.inspectorOpen = d.inspector === "show";
    if (!this.isPro) this.applyLiteSettings(false);
    this.refreshDisplay();
    this.persist();
  }

  applyLiteSettings(rerender: boolean): void {
    const lite = liteSet(this.prefs.defaults);
    const optim = this.prefs.defaults.imageOptim === true;
    const differs = Object.entries(lite).some(([k, v]) => this.settings[k] !== v) || this.imageOptim !== optim;
    if (!differs) return;
    this.settings = { ...this.settings, ...lite };
    this.imageOptim = optim;
    this.formatMenu = false;
    if (rerender && this.doc) this.onSettingsChanged();
    this.persist();
  }

  currentAsDefaults(): Record<string, unknown> {
    const s = $state.snapshot(this.settings) as Record<string, unknown>;
    delete s.levels;
    delete s.tolerance;
    delete s.lossy;
    let zoom = "fit";
    if (this.doc && !this.fitMode) {
      if (nearly(this.zoom, this.natural)) zoom = "natural";
      else if (nearly(this.deviceZoom, 1)) zoom = "actual";
    }
    return {
      ...s, webpLossy: this.settings.lossy, original: this.isOriginal, background: this.background,
      customColor: this.customColor, imageOptim: this.imageOptim, view: this.viewMode,
      splitVertical: Math.round(this.splitAngle / 90) % 2 === 1, zoom, inspector: this.prefs.defaults.inspector,
    };
  }

  // ---- opening and clearing -----------------------------------------------------------------

  /** Opens are serialised: the core's document and the page's are always the same one. True when it opened. */
  openPath(path: string): Promise<boolean> {
    return this.openInTurn(() => this.openNow(path));
  }

  private async openNow(path: string): Promise<boolean> {
    const clears = this.clears;
    this.busy = true;
    this.status = "Opening…";
    this.statusWarning = false;
    let doc: DocInfo;
    try {
      doc = await invoke<DocInfo>("open_image", { path });
    } catch (e) {
      if (clears !== this.clears) return false;
      this.busy = false;
      const text = errorText(e);
      this.status = text;
      this.flash(text, true);
      return false;
    }
    if (clears !== this.clears) {
      // Cleared meanwhile: the core may hold this image now, so close it there as well.
      await invoke("close_image").catch(() => {});
      return false;
    }
    this.trimLast = null;
    this.revoke();
    if (this.prefs.defaults.apply === "image") this.applyDefaults(false);
    this.doc = doc;
    this.stats = null;
    this.showOriginal = false;
    this.originalColors = null;
    this.previewError = false;
    invoke<number>("count_colors", { docId: doc.id })
      .then((n) => {
        if (this.doc?.id === doc.id) this.originalColors = n;
      })
      .catch(() => {});
    getCurrentWindow().setTitle(`${doc.name} — Ombrisk`).catch(() => {});

    try {
      await this.fetchOriginal(doc.id, this.effectiveSettings(false));
    } catch (e) {
      if (this.doc?.id === doc.id) {
        const text = errorText(e);
        this.status = text;
        this.flash(text, true);
      }
    }
    void this.afterRerender(() => {
      if (this.doc?.id !== doc.id) return;
      const z = this.prefs.defaults.zoom;
      if (z === "actual") this.actualSize();
      else if (z === "natural") this.naturalSize();
      else this.zoomToFit();
    });
    this.render();
    return true;
  }

  openDialog = async (): Promise<void> => {
    let chosen: string | string[] | null = null;
    try {
      chosen = await shellOpenDialog({ filters: [{ name: "Images", extensions: this.openableExtensions }] });
    } catch (e) {
      this.flash(errorText(e), true);
      return;
    }
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (path) await this.openPath(path);
  };

  clearImage = (): void => {
    if (!this.doc && !this.busy) return;
    this.clears++;
    this.trimLast = null;
    this.revoke();
    this.doc = null;
    this.stats = null;
    this.busy = false;
    this.status = "";
    this.statusWarning = false;
    getCurrentWindow().setTitle("Ombrisk").catch(() => {});
    invoke("close_image").catch(() => {});
  };

  private moreText(n: number): string {
    return `Opened the first image. Ombrisk works on one image at a time (${n} more not opened).`;
  }

  private async dragDrop(e: DragDropEvent): Promise<void> {
    if (e.type === "enter" || e.type === "over") {
      this.dropHover = true;
      return;
    }
    this.dropHover = false;
    if (e.type !== "drop") return;
    const allowed = new Set([...this.openableExtensions, ...SYSTEM_DECODED]);
    const kept = (e.paths ?? []).filter((p) => allowed.has(extensionOf(p)));
    if (kept.length === 0) {
      this.flash("That file isn’t an image Ombrisk can open.", true);
      return;
    }
    const opened = await this.openPath(kept[0]);
    // A failed open keeps its error toast on show.
    if (opened && kept.length > 1) setTimeout(() => this.flash(this.moreText(kept.length - 1), false), 400);
  }

  // ---- toasts -------------------------------------------------------------------------------

  flash = (text: string, error: boolean): void => {
    this.toast = text;
    this.toastError = error;
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => (this.toast = ""), error ? 6000 : 3000);
    if (error) {
      const entry = { at: clockTime(new Date()), text: scrubPaths(text, this.doc?.path, this.doc?.name) };
      this.problems = [...this.problems, entry].slice(-5);
    }
  };

  // ---- rendering ----------------------------------------------------------------------------

  /** Stores the state and renders now (no delay), after 60 ms (true) or after that many milliseconds. */
  onSettingsChanged = (delay?: boolean | number): void => {
    this.persist();
    if (this.debounce) clearTimeout(this.debounce);
    this.debounce = null;
    if (delay === undefined || delay === false) {
      this.render();
      return;
    }
    this.debounce = setTimeout(() => {
      this.debounce = null;
      this.render();
    }, delay === true ? 60 : delay);
  };

  render(): void {
    const doc = this.doc;
    if (!doc) return;
    const s = this.effectiveSettings(false);
    this.syncOriginal(doc.id, s);
    void this.loop.request({ docId: doc.id, settings: s, output: this.output });
  }

  private syncOriginal(docId: number, s: Record<string, unknown>): void {
    if (this.origKey === `${docId}|${sizeLabel(s)}`) return;
    if (this.fitMode) void this.afterRerender(() => this.fitMode && this.zoomToFit());
    this.fetchOriginal(docId, s).catch(() => {});
  }

  /** Fetches the source at these settings' size; a reply for another document or an older size is dropped. */
  private async fetchOriginal(docId: number, s: Record<string, unknown>): Promise<void> {
    const key = `${docId}|${sizeLabel(s)}`;
    const out = this.output;
    this.origKey = key;
    let bytes: ArrayBuffer;
    try {
      bytes = await invoke<ArrayBuffer>("original_image", { docId, settings: { ...s } });
    } catch (e) {
      if (this.origKey === key) this.origKey = null;
      throw e;
    }
    if (this.doc?.id !== docId || this.origKey !== key) return;
    this.setOriginal(bytes, out);
  }

  private setOriginal(bytes: ArrayBuffer, out: [number, number]): void {
    const previous = this.originalUrl;
    this.originalUrl = URL.createObjectURL(new Blob([bytes]));
    this.originalOut = out;
    this.refreshDisplay();
    // Let a picture still on show finish before its URL goes.
    if (previous) setTimeout(() => URL.revokeObjectURL(previous), 1000);
  }

  private showResult(entry: CacheEntry<HTMLImageElement>): void {
    this.statusWarning = false;
    const previous = this.resultUrl;
    if (previous && previous !== entry.url && !this.cache.holdsUrl(previous)) URL.revokeObjectURL(previous);
    this.resultUrl = entry.url;
    this.stats = entry.stats;
    this.refreshDisplay();
    this.writeStatus();
  }

  private renderFailed(text: string): void {
    if (text === "quality-too-low") {
      const shown = this.resultUrl;
      if (shown && !this.cache.holdsUrl(shown)) URL.revokeObjectURL(shown);
      this.resultUrl = null;
      this.stats = null;
      this.refreshDisplay();
      this.status = `${this.settings.colors} colors can't reach the minimum quality (${this.settings.minQuality}); showing the original. Use more colors or lower the minimum in Advanced.`;
      this.statusWarning = true;
      return;
    }
    this.status = text;
    this.statusWarning = false;
    this.flash(text, true);
  }

  refreshDisplay = (): void => {
    const source = this.showOriginal !== this.spaceHeld || !this.resultUrl;
    this.displayUrl = source ? this.originalUrl : this.resultUrl;
  };

  /** Releases every object URL of the page and empties the cache. */
  revoke(): void {
    const shown = this.resultUrl;
    const held = shown ? this.cache.holdsUrl(shown) : false;
    this.cache.clear();
    if (shown && !held) URL.revokeObjectURL(shown);
    if (this.originalUrl) URL.revokeObjectURL(this.originalUrl);
    this.resultUrl = null;
    this.originalUrl = null;
    this.originalOut = null;
    this.displayUrl = null;
    this.origKey = null;
  }

  /** Writes the result's status line; false when there is no result to describe. */
  writeStatus(): boolean {
    const doc = this.doc;
    const st = this.stats;
    if (!doc || !st) return false;
    const s = this.settings;
    let line = `Image size: ${byteCount(st.bytes)}`;
    line += st.bytes < doc.originalSize
      ? ` (saved ${Math.round(100 - (st.bytes * 100) / doc.originalSize)}% of ${byteCount(doc.originalSize)})`
      : ` (original ${byteCount(doc.originalSize)})`;
    if (s.format !== "png") {
      line += ` · ${formatInfo(s.format).label} ${this.lossyOut ? `lossy, quality ${s.quality}` : "lossless"}`;
    }
    if (st.colors != null && !this.isOriginal && !this.lossyOut) {
      if (s.method === "pngquant") line += ` · ${st.colors} colors`;
      else if (s.method === "lossy") line += st.colors === 0 ? " · lossless" : ` · tolerance ±${st.colors}`;
      else line += ` · ${st.colors} levels per channel`;
    }
    if (st.quality != null) line += ` · quality ${st.quality}`;
    line += ` · ${st.millis} ms`;
    if (s.compression === "best") {
      line += s.format === "png" ? " · Zopfli runs on save (smaller file)" : " · the slowest setting runs on save";
    }
    this.status = line;
    this.statusWarning = false;
    return true;
  }

  previewFailed = (): void => {
    if (this.displayUrl !== this.resultUrl || !this.resultUrl) return;
    this.previewError = true;
    this.status = `This system can’t show ${formatInfo(this.settings.format).label} previews (AVIF needs a WebKitGTK built with AVIF support); the size is right, and saving works.`;
    this.statusWarning = true;
  };

  private async afterRerender(fn: () => void): Promise<void> {
    await tick();
    await new Promise((r) => requestAnimationFrame(() => r(null)));
    fn();
  }

  // ---- inspector changes --------------------------------------------------------------------

  /** Overlays keys on the settings and re-renders with the given delay. */
  change = (set: Partial<InspectorSettings>, delay?: boolean | number): void => {
    this.settings = { ...this.settings, ...set };
    this.onSettingsChanged(delay);
  };

  applyAmount = (c: AmountChange | null, delay?: boolean | number): void => {
    if (!c) return;
    this.isOriginal = c.original;
    this.change(c.set, delay);
  };

  nudge = (dir: 1 | -1): void => {
    this.applyAmount(nudgeChange(dir, this.settings, this.isOriginal, this.cap), true);
  };

  chooseFormat = (c: FormatChoice): void => {
    this.formatMenu = false;
    const same = this.settings.format === c.format && (c.format !== "webp" || this.settings.lossy === c.lossy);
    if (same) return;
    this.previewError = false;
    this.change(c.lossy === undefined ? { format: c.format } : { format: c.format, lossy: c.lossy });
  };

  toggleInspector = (): void => {
    if (this.narrow) this.drawerOpen = !this.drawerOpen;
    else {
      this.inspectorOpen = !this.inspectorOpen;
      this.persist();
    }
    if (this.fitMode) void this.afterRerender(() => this.fitMode && this.zoomToFit());
  };

  inspectorScrolled = (): void => {
    this.inspectorScrolling = true;
    if (this.scrollTimer) clearTimeout(this.scrollTimer);
    this.scrollTimer = setTimeout(() => (this.inspectorScrolling = false), 900);
  };

  // ---- views and zoom -----------------------------------------------------------------------

  setView = (mode: ViewMode): void => {
    this.split = mode === "split";
    this.showOriginal = mode === "original";
    this.refreshDisplay();
    this.persist();
  };

  private clampPanNow(): void {
    const [w, h] = this.viewSize;
    const p = clampPan({ x: this.panX, y: this.panY }, this.zoom, w, h, this.stageW, this.stageH);
    this.panX = p.x;
    this.panY = p.y;
  }

  setZoom(z: number, pointer?: { x: number; y: number }): void {
    const nz = clampZoom(z);
    if (pointer) {
      const p = panAbout({ x: this.panX, y: this.panY }, this.zoom, nz, pointer);
      this.panX = p.x;
      this.panY = p.y;
    }
    this.zoom = nz;
    this.fitMode = false;
    this.clampPanNow();
  }

  zoomBy = (f: number, pointer?: { x: number; y: number }): void => {
    if (!this.doc) return;
    this.setZoom(zoomStep(this.zoom, f, this.dpr), pointer);
  };

  zoomToFit = (): void => {
    if (!this.doc) return;
    const [w, h] = this.viewSize;
    this.zoom = fitZoom(this.stageW, this.stageH, w, h, this.natural);
    this.panX = 0;
    this.panY = 0;
    this.fitMode = true;
  };

  zoomTo = (z: number): void => {
    if (!this.doc) return;
    this.zoom = clampZoom(z);
    this.panX = 0;
    this.panY = 0;
    this.fitMode = false;
    this.clampPanNow();
  };

  actualSize = (): void => this.zoomTo(1 / this.dpr);
  naturalSize = (): void => this.zoomTo(this.natural);

  panBy(dx: number, dy: number): void {
    this.panX += dx;
    this.panY += dy;
    this.fitMode = false;
    this.clampPanNow();
  }

  stageResized(w: number, h: number): void {
    this.stageW = w;
    this.stageH = h;
    if (this.fitMode) this.zoomToFit();
    else this.clampPanNow();
  }

  rotateSplit = (step: number): void => {
    this.splitAngle = nextMultiple(this.splitAngle, step);
    this.persist();
  };

  setBackground = (id: string): void => {
    this.background = id;
    this.persist();
  };

  openPhotoPage(url: string): void {
    openUrl(url).catch(() => {});
  }

  // ---- filename -----------------------------------------------------------------------------

  /** Set by the filename field while it is mounted: inserts a token from the palette. */
  filenameToken: ((p: { target?: string; token?: string }) => void) | null = null;

  emitTemplate(): void {
    emit("filename-template", { target: "main", value: this.settings.filenameTemplate }).catch(() => {});
  }

  // ---- saving -------------------------------------------------------------------------------

  save = async (): Promise<void> => {
    const doc = this.doc;
    if (!doc) return;
    if (this.isLarger && this.stats) {
      const p = Math.round((this.stats.bytes * 100) / doc.originalSize - 100);
      const text =
        `The optimized image is ${formatSize(this.stats.bytes)}, ${p > 0 ? `${p}% larger than` : "the same size as"} ` +
        `the original (${formatSize(doc.originalSize)}). Fewer colors or another method usually helps, or keep the original.` +
        "\n\nSave it anyway?";
      let ok = true;
      try {
        ok = await message(text, {
          title: "The result is no smaller than the original", kind: "warning", buttons: "okCancel",
          okLabel: "Save Anyway", cancelLabel: "Cancel",
        });
      } catch {
        ok = true;
      }
      if (!ok) return;
    }
    const defaultPath = joinPath(dirOf(doc.path), this.fileName);
    let chosen: string | null;
    try {
      chosen = await saveDialog({ defaultPath, filters: saveFilters(this.settings.format) });
    } catch (e) {
      this.flash(errorText(e), true);
      return;
    }
    if (!chosen) return;
    const { path, format: outFormat, appended } = planSave(chosen, this.settings.format);
    // The dialog confirmed only the name it showed; the added extension may name another file.
    if (appended && !(await this.confirmReplace(path))) return;
    const before = { text: this.status, warning: this.statusWarning };
    this.busy = true;
    this.status = "Saving…";
    this.statusWarning = false;
    try {
      const settings = { ...this.effectiveSettings(true), format: outFormat.id };
      const saved = await invoke<{ path: string; bytes: number }>("save_image", { docId: doc.id, settings, path, imageOptim: false });
      const larger = saved.bytes >= doc.originalSize;
      this.flash(`Saved ${baseName(saved.path)} (${formatSize(saved.bytes)}${larger ? ", larger than the original" : ""})`, larger);
    } catch (e) {
      const text = errorText(e);
      this.flash(text === "quality-too-low" ? "Not saved: the result is below the minimum quality (Advanced)." : text, true);
    } finally {
      this.busy = false;
      // Without a result on show (withheld or not rendered yet) the line goes back to what it said.
      if (!this.writeStatus()) {
        this.status = before.text;
        this.statusWarning = before.warning;
      }
    }
  };

  private async confirmReplace(path: string): Promise<boolean> {
    let exists: boolean | null = null;
    try {
      exists = await fileExists(path);
    } catch {
      // unknown: ask rather than overwrite silently
    }
    if (exists === false) return true;
    const name = baseName(path);
    const text = exists
      ? `A file named “${name}” already exists. Replacing it will overwrite its contents.`
      : `Save as “${name}”? The format’s extension was added to the name you chose; a file of that name would be replaced.`;
    try {
      return await message(text, {
        title: exists ? "Replace the existing file?" : "Save with the added extension?", kind: "warning",
        buttons: "okCancel", okLabel: exists ? "Replace" : "Save", cancelLabel: "Cancel",
      });
    } catch {
      return false;
    }
  }

  get resized(): boolean {
    return isResized(this.settings);
  }
}

export const app = new App();
