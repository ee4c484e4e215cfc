// The support window's one state: the form, the screenshots, the details that go along, and
// sending. The components only read it and call its methods.
import { tick } from "svelte";
import { getCurrentWindow, invoke, listen, onDragDrop, openUrl, readDroppedFile } from "../../lib/shell";
import { platformGuess } from "../../lib/platform";
import { addPlatformClass, followPreferences, settled, showWhenPainted } from "../../lib/window-setup";
import {
  type Field,
  type SupportDetails,
  PRIVACY_URL,
  SUPPORT_EMAIL,
  TEXTS,
  errorText,
  fittedSize,
  formProblem,
  heightCap,
  placesFor,
  readContact,
  tooLargeTogether,
  writeContact,
} from "./rules";
import { canvasRaster, mediaTypeOf, prepareScreenshot, toBase64 } from "./screenshot";

export interface Shot {
  id: number;
  name: string;
  type: string;
  data: string;
  preview: string;
  bytes: number;
  width: number;
  height: number;
}

export type NoticeKind = "" | "fix" | "error";
/** What the components can be asked to focus. */
export type FocusTarget = Field | "sent";

function storage(): Storage | undefined {
  try {
    return localStorage;
  } catch {
    return undefined;
  }
}

let nextShotId = 1;

class SupportState {
  name = $state("");
  email = $state("");
  message = $state("");
  details = $state<SupportDetails | null>(null);
  sendDetails = $state(true);
  sendImage = $state(false);
  shots = $state<Shot[]>([]);
  preparing = $state(0);
  sending = $state(false);
  sent = $state(false);
  /** The trimmed address the confirmation names. */
  sentTo = $state("");
  notice = $state("");
  noticeKind = $state<NoticeKind>("");
  invalid = $state<Field | "">("");
  dragging = $state(false);
  /** The content is taller than the window, which scrolls. */
  overflowing = $state(false);
  showingDiagnostics = $state(false);

  readonly supportEmail = SUPPORT_EMAIL;
  readonly pasteKey = platformGuess() === "macos" ? "⌘V" : "Ctrl+V";

  /** Set by the component: moves the keyboard focus. */
  focus: (target: FocusTarget) => void = () => {};

  get image() {
    return this.details?.image ?? null;
  }

  async start(content: HTMLElement): Promise<void> {
    addPlatformClass().catch(() => {});
    followPreferences().catch(() => {});
    const remembered = readContact(storage());
    this.name = remembered.name;
    this.email = remembered.email;
    const details = this.loadDetails();
    listen("support-context", () => void this.loadDetails()).catch(() => {});
    onDragDrop((e) => this.onFileDrag(e.type, e.paths)).catch(() => {});
    await details;
    await this.fitAndShow(content);
  }

  async loadDetails(): Promise<void> {
    try {
      this.details = await invoke<SupportDetails>("support_details");
    } catch (e) {
      this.details = null;
      this.setNotice(TEXTS.detailsFailed + errorText(e), "error");
    }
    if (!this.image || this.image.too_large) this.sendImage = false;
  }

  // ---- window size ----------------------------------------------------------------------------

  private async fitAndShow(content: HTMLElement): Promise<void> {
    await settled(document.fonts.ready);
    // A hidden page gets no animation frames; a task turn is enough for layout.
    await new Promise((resolve) => setTimeout(resolve, 0));
    for (let i = 0; i < 2; i++) await this.fit(content).catch(() => {});
    showWhenPainted(() => this.focus(this.name.trim() && this.email.trim() ? "message" : "name"));
    let pending = false;
    new ResizeObserver(() => {
      this.measureOverflow(content);
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        this.fit(content).catch(() => {});
      });
    }).observe(content);
    window.addEventListener("resize", () => this.measureOverflow(content));
  }

  private measureOverflow(content: HTMLElement): void {
    this.overflowing = content.getBoundingClientRect().height > window.innerHeight + 0.5;
  }

  private async fit(content: HTMLElement): Promise<void> {
    if (this.sent) return;
    const win = getCurrentWindow();
    const frame = await win.frame();
    const scale = frame && frame.scale > 0 ? frame.scale : 1;
    const inner = frame
      ? { width: frame.innerWidth / scale, height: frame.innerHeight / scale }
      : { width: window.innerWidth, height: window.innerHeight };
    const size = fittedSize(content.getBoundingClientRect().height, heightCap(screen.availHeight), inner);
    if (size) await win.setSize(size.width, size.height);
  }

  // ---- notices --------------------------------------------------------------------------------

  setNotice(text: string, kind: NoticeKind, field: Field | "" = ""): void {
    this.notice = text;
    this.noticeKind = kind;
    this.invalid = field;
  }

  clearNotice(): void {
    this.setNotice("", "");
  }

  /** A field was edited: its own "fix" notice goes, and any "error" notice. */
  edited(field: Field): void {
    if (this.noticeKind === "error" || (this.noticeKind === "fix" && this.invalid === field)) this.clearNotice();
  }

  // ---- screenshots ----------------------------------------------------------------------------

  async addShots(files: File[]): Promise<void> {
    this.clearNotice();
    const { take, refused } = placesFor(files.length, this.shots.length, this.preparing);
    if (refused) this.setNotice(TEXTS.tooMany, "fix");
    const taken = files.slice(0, take);
    this.preparing += taken.length;
    for (const file of taken) {
      try {
        const shot = await prepareScreenshot(file, canvasRaster);
        const data = toBase64(new Uint8Array(await shot.blob.arrayBuffer()));
        this.shots.push({
          id: nextShotId++,
          name: shot.name,
          type: shot.type,
          data,
          preview: URL.createObjectURL(shot.blob),
          bytes: shot.blob.size,
          width: shot.width,
          height: shot.height,
        });
      } catch (e) {
        this.setNotice(errorText(e), "fix");
      } finally {
        this.preparing--;
      }
    }
  }

  removeShot(id: number): void {
    const shot = this.shots.find((s) => s.id === id);
    if (shot) URL.revokeObjectURL(shot.preview);
    this.shots = this.shots.filter((s) => s.id !== id);
    this.clearNotice();
  }

  private clearShots(): void {
    for (const shot of this.shots) URL.revokeObjectURL(shot.preview);
    this.shots = [];
  }

  /** Image files from the clipboard; true when there were any (the paste is then taken). */
  paste(items: DataTransferItemList | undefined): boolean {
    if (this.sending || this.sent || !items) return false;
    const files = [...items]
      .filter((item) => item.kind === "file" && item.type.startsWith("image/"))
      .map((item) => item.getAsFile())
      .filter((f): f is File => f !== null);
    if (files.length === 0) return false;
    void this.addShots(files);
    return true;
  }

  /** Files dragged from the desktop: the shell takes the drop and hands over paths. */
  private async onFileDrag(type: string, paths: string[]): Promise<void> {
    this.dragging = type === "enter" || type === "over";
    if (type !== "drop" || this.sending || this.sent) return;
    const files = await Promise.all(paths.map((path) => droppedFile(path)));
    await this.addShots(files);
  }

  // ---- sending --------------------------------------------------------------------------------

  async send(): Promise<void> {
    if (this.sending) return;
    const problem = formProblem(this);
    if (problem) {
      this.setNotice(problem.text, "fix", problem.field);
      this.focus(problem.field);
      return;
    }
    if (this.preparing > 0) return this.setNotice(TEXTS.preparing, "fix");
    const imageBytes = this.sendImage && this.image ? this.image.bytes : null;
    const max = this.details?.max_attached_bytes;
    if (tooLargeTogether(this.shots.map((s) => s.bytes), imageBytes, max)) return this.setNotice(TEXTS.together, "fix");

    this.clearNotice();
    this.sending = true;
    writeContact(storage(), this);
    try {
      await invoke("send_support", {
        request: {
          name: this.name,
          email: this.email,
          message: this.message,
          screenshots: this.shots.map(({ name, type, data }) => ({ name, type, data })),
          details: this.sendDetails,
          image: this.sendImage,
        },
      });
      this.sentTo = this.email.trim();
      this.sent = true;
      tick().then(() => this.focus("sent"));
    } catch (e) {
      this.setNotice(errorText(e), "error");
    } finally {
      this.sending = false;
    }
  }

  sendAnother(): void {
    this.message = "";
    this.clearShots();
    this.sendImage = false;
    this.clearNotice();
    this.sent = false;
    void this.loadDetails();
    tick().then(() => this.focus("message"));
  }

  // ---- window and links -----------------------------------------------------------------------

  close(): void {
    getCurrentWindow().close().catch(() => {});
  }

  /** Escape closes the window, except mid-send; with the diagnostics open it closes those. */
  escape(): void {
    if (this.showingDiagnostics) this.showingDiagnostics = false;
    else if (!this.sending) this.close();
  }

  mailSupport(): void {
    openUrl(`mailto:${SUPPORT_EMAIL}`).catch(() => {});
  }

  openPrivacy(): void {
    openUrl(PRIVACY_URL).catch(() => {});
  }
}

async function droppedFile(path: string): Promise<File> {
  const name = path.split("/").pop() ?? "";
  try {
    return new File([await readDroppedFile(path)], name, { type: mediaTypeOf(name) });
  } catch {
    // An unreadable file fails in preparation, with the usual message.
    return new File([], name, { type: mediaTypeOf(name) });
  }
}

export const support = new SupportState();
